// Soak run: one host process makes many DICSTART calls over five
// dictionaries of real words while another process rewrites one of them
// and rebuilds its index every period.
//
//   nrdic_soak [--calls N] [--seconds S] [--period-ms P] [--layout shifted|same]
//              [--no-memory-check] DIR
//
// DIR is made if needed and filled with the dictionaries.  The rewriter (a
// child process) replaces dictionary 3 with its next version the way an
// editor that saves safely does (a new file renamed over the old one, each
// version with its own time stamp) and rebuilds its index with DICMAKEINDEX.
// The two versions differ in every body, and the second has one more line
// at the top, so that every offset moves (--layout same leaves the offsets
// as they are).
//
// Every answer must be the right one for one of the two versions, or a
// loader message about dictionary 3 or its index (result 0, loadOk 0, only
// the entries of slots 1 and 2 in the result text).  The run ends after N
// calls or S seconds, whichever comes first, and prints the calls, the
// duration, the answers of each kind and the resident memory after the
// warm-up and at the end.  Exit status 0 when every answer was sound and
// the memory stayed flat (not judged with --no-memory-check, for runs under
// a tool such as valgrind whose own memory grows).
#include "nrdic16.h"
#include "quiet_backend.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Real English words, sorted, lower case (so that every type accepts the
// order), with the irregular past tenses the look-up follows.
const char *const kWords[] = {
    "able", "about", "above", "accept", "across", "act", "add", "after", "again", "against", "age", "agree",
    "air", "allow", "almost", "alone", "along", "answer", "apple", "arrive", "ask", "back", "bad", "bank",
    "bear", "beat", "become", "begin", "bird", "black", "blow", "blue", "boat", "body", "book", "box", "break",
    "bring", "build", "buy", "call", "carry", "catch", "change", "child", "choose", "city", "clean", "close",
    "cold", "come", "compute", "computer", "cook", "count", "cry", "cut", "dance", "dark", "day", "die", "do",
    "door", "draw", "dream", "drink", "drive", "eat", "end", "fall", "feel", "fight", "find", "fly", "follow",
    "forget", "get", "give", "go", "green", "grow", "hand", "hang", "have", "hear", "help", "hide", "hold",
    "hope", "house", "keep", "kill", "kind", "knife", "know", "lay", "lead", "learn", "leave", "lie", "light",
    "live", "look", "lose", "make", "man", "meet", "move", "night", "open", "pay", "play", "put", "read", "ride",
    "ring", "rise", "run", "say", "see", "sell", "send", "set", "shake", "shine", "shoot", "show", "sing", "sit",
    "sleep", "speak", "spend", "stand", "steal", "stop", "strike", "swim", "take", "teach", "tear", "tell",
    "think", "throw", "took", "try", "understand", "wake", "walk", "wear", "went", "win", "write",
};

const char kPast[] = "\x82\xcc\x89\xdf\x8b\x8e"; // の過去
const char kNihon[] = "\x93\xfa\x96{";           // 日本
const char kNihongo[] = "\x93\xfa\x96{\x8c\xea"; // 日本語

std::string bodyOf(const std::string &w, const std::string &tag)
{
    if (w == "went") return std::string("go") + kPast;
    if (w == "took") return std::string("take") + kPast;
    return tag + " " + w;
}

// Dictionary of one slot, type letter and text.  Slot 3 has two versions.
std::string dictionaryText(int slot, int version, bool shifted)
{
    const char type = "FPEST"[slot - 1];
    std::string tag = std::string(1, type) + std::to_string(slot) + (slot == 3 ? (version ? "vB" : "vA") : "");
    std::string out;
    if (slot == 3 && version == 1 && shifted) out += "\x81\xa1" "aaa : shifted\r\n";
    for (const char *w : kWords) {
        std::string body = bodyOf(w, tag);
        switch (type) {
        case 'E':
        case 'F':
            out += std::string("\x81\xa1") + w + " : " + body + "\r\n";
            if (type == 'E' && (std::strcmp(w, "take") == 0 || std::strcmp(w, "go") == 0))
                out += std::string("\x81\xa1") + w + " off : " + tag + " phrase\r\n";
            break;
        case 'P': out += std::string(w) + "\r\n" + body + "\r\n"; break;
        case 'S': out += std::string(w) + " " + body + "\r\n"; break;
        case 'T': out += std::string(w) + "\t" + body + "\r\n"; break;
        }
    }
    if (type == 'E' || type == 'F') {
        out += std::string("\x81\xa1") + kNihon + " : " + tag + " nihon\r\n";
        out += std::string("\x81\xa1") + kNihongo + " : " + tag + " nihongo\r\n";
    }
    if (type == 'T') out += std::string(kNihon) + "\t" + tag + " nihon\r\n";
    return out;
}

struct Query {
    std::string word, following;
    int16_t phrase, fallback;
};

std::vector<Query> queries()
{
    std::vector<Query> q;
    int i = 0;
    for (const char *w : kWords) {
        std::string s = w;
        std::string cap = s;
        cap[0] = (char)(cap[0] - 32);
        for (const std::string &form : {s, s + "s", s + "ed", s + "ing", cap, s.substr(0, 3)}) {
            q.push_back({form, i % 3 ? "" : "off", (int16_t)(i % 2), (int16_t)((i / 2) % 2)});
            ++i;
        }
    }
    q.push_back({std::string(kNihongo) + "\x8aw", "", 0, 0});
    q.push_back({"zzzq", "", 0, 1});
    return q;
}

bool writeAll(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            close(fd);
            return false;
        }
        done += (size_t)w;
    }
    return close(fd) == 0;
}

void setTime(const std::string &path, time_t t)
{
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Quiet backend: message boxes are counted and the last one kept.
QuietMessages messages;

void quietBackend()
{
    NrdicPlatform t = quietPlatform(&messages);
    DICSETPLATFORM(&t);
}

std::string dicPath(const std::string &dir, int slot) { return dir + "/dict" + std::to_string(slot) + ".dic"; }
std::string indexPath(const std::string &dir, int slot) { return dir + "/dict" + std::to_string(slot) + ".NRI"; }

const time_t kBaseTime = 1600000000;

// Writes the five dictionaries (slot 3 in the given version) into dir and
// builds their indexes.
bool prepare(const std::string &dir, int version, bool shifted)
{
    mkdir(dir.c_str(), 0755);
    for (int slot = 1; slot <= 5; ++slot) {
        std::string dic = dicPath(dir, slot);
        if (!writeAll(dic, dictionaryText(slot, version, shifted))) return false;
        setTime(dic, kBaseTime + 2 * slot + (slot == 3 ? 2 * version : 0));
        if (DICMAKEINDEX(0, dic.c_str(), indexPath(dir, slot).c_str(), "FPEST"[slot - 1]) != 1) return false;
    }
    return true;
}

struct Settings {
    DicSettings s{};
    std::vector<std::string> paths;
    explicit Settings(const std::string &dir, int enabledSlots)
    {
        for (int slot = 1; slot <= 5; ++slot) paths.push_back(dicPath(dir, slot));
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            s.dicPath[i] = paths[(size_t)i].c_str();
            s.enabled[i] = i < enabledSlots;
            s.useInflection[i] = 1;
        }
    }
};

std::vector<char> resultBuffer(NRDIC_RESULT_SIZE);

std::string ask(DicSettings &s, const Query &q, int16_t *r)
{
    s.phraseMatch = q.phrase;
    s.fallbackSearch = q.fallback;
    *r = DICSTART(q.word.c_str(), q.following.c_str(), 0, 0, 0, 100, resultBuffer.data(), &s);
    return std::string(resultBuffer.data());
}

long residentKb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

volatile sig_atomic_t stopRewriter = 0;
void onTerm(int) { stopRewriter = 1; }

// The rewriter: every period, the next version of dictionary 3 with a time
// stamp of its own, renamed into place, then its index rebuilt.
int rewriter(const std::string &dir, long periodMs, bool shifted)
{
    signal(SIGTERM, onTerm);
    const std::string texts[2] = {dictionaryText(3, 0, shifted), dictionaryText(3, 1, shifted)};
    std::string dic = dicPath(dir, 3), tmp = dic + ".new", index = indexPath(dir, 3);
    long rebuilds = 0;
    for (long k = 2; !stopRewriter; ++k) {
        usleep((useconds_t)(periodMs * 1000));
        if (stopRewriter) break;
        if (!writeAll(tmp, texts[k % 2])) return 3;
        setTime(tmp, kBaseTime + 100 + 2 * k);
        if (rename(tmp.c_str(), dic.c_str()) != 0) return 3;
        if (DICMAKEINDEX(0, dic.c_str(), index.c_str(), 'E') != 1) return 4;
        ++rebuilds;
    }
    std::printf("rewriter: %ld rewrites and rebuilds\n", rebuilds);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: nrdic_soak [--calls N] [--seconds S] [--period-ms P] [--layout shifted|same]\n"
                         "                  [--no-memory-check] DIR\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long calls = 1000000, seconds = 900, periodMs = 1000;
    bool shifted = true, memoryCheck = true;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--calls" && i + 1 < argc) calls = std::atol(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atol(argv[++i]);
        else if (a == "--period-ms" && i + 1 < argc) periodMs = std::atol(argv[++i]);
        else if (a == "--layout" && i + 1 < argc) shifted = std::string(argv[++i]) != "same";
        else if (a == "--no-memory-check") memoryCheck = false;
        else if (a[0] != '-' && dir.empty()) dir = a;
        else return usage();
    }
    if (dir.empty() || calls <= 0 || seconds <= 0 || periodMs <= 0) return usage();
    mkdir(dir.c_str(), 0755);
    // Messages name full paths: work with the directory's full path.
    char full[4096];
    if (realpath(dir.c_str(), full) == nullptr) {
        std::perror(dir.c_str());
        return 1;
    }
    dir = full;
    quietBackend();

    // The right answers for each version, and the answer of a look-up that
    // stops at slot 3 (only slots 1 and 2 searched).
    const std::vector<Query> qs = queries();
    std::vector<std::string> answer[2], failed;
    for (int version = 0; version < 2; ++version) {
        std::string ref = dir + "/ref" + std::to_string(version);
        if (!prepare(ref, version, shifted)) {
            std::fprintf(stderr, "soak: cannot prepare %s\n", ref.c_str());
            return 1;
        }
        Settings all(ref, 5), two(ref, 2);
        for (const Query &q : qs) {
            int16_t r;
            answer[version].push_back(ask(all.s, q, &r));
            if (version == 0) failed.push_back(ask(two.s, q, &r));
        }
        ENDDICTIONARY();
    }
    std::string live = dir + "/live";
    if (!prepare(live, 0, shifted)) {
        std::fprintf(stderr, "soak: cannot prepare %s\n", live.c_str());
        return 1;
    }
    const std::string dic3 = dicPath(live, 3), index3 = indexPath(live, 3);
    messages = QuietMessages();

    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        int rc = rewriter(live, periodMs, shifted);
        std::fflush(stdout);
        _exit(rc);
    }

    Settings host(live, 5);
    long kinds[3] = {0, 0, 0}; // version A, version B, loader message
    long bad = 0, rssWarm = -1, rssEnd = -1, made = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    for (long i = 0; i < calls; ++i) {
        const size_t w = (size_t)(i % (long)qs.size());
        long before = messages.count;
        int16_t r = 0;
        std::string text = ask(host.s, qs[w], &r);
        ++made;
        if (r == 1 && host.s.loadOk == 1 && messages.count == before && text == answer[0][w]) {
            ++kinds[0];
        } else if (r == 1 && host.s.loadOk == 1 && messages.count == before && text == answer[1][w]) {
            ++kinds[1];
        } else if (r == 0 && host.s.loadOk == 0 && messages.count == before + 1 && text == failed[w] &&
                   (messages.last.compare(0, dic3.size() + 1, dic3 + " ") == 0 ||
                    messages.last.compare(0, index3.size() + 1, index3 + " ") == 0)) {
            ++kinds[2];
        } else {
            if (++bad <= 5)
                std::fprintf(stderr, "soak: call %ld, word \"%s\": result %d, loadOk %d, message \"%s\", text:\n%s\n", i,
                             qs[w].word.c_str(), r, host.s.loadOk, messages.last.c_str(), text.c_str());
        }
        if (i == 20000 || (rssWarm < 0 && i == calls / 10)) rssWarm = residentKb();
        if ((i & 1023) == 0) {
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= (double)seconds) break;
        }
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rssEnd = residentKb();
    ENDDICTIONARY();
    kill(child, SIGTERM);
    int ws = 0;
    waitpid(child, &ws, 0);
    bool rewriterOk = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;

    std::printf("soak: %ld calls in %.1f s (%.0f calls/s), %zu distinct look-ups\n", made, elapsed,
                elapsed > 0 ? (double)made / elapsed : 0.0, qs.size());
    std::printf("soak: answers: %ld of the old version, %ld of the new, %ld loader messages, %ld wrong\n", kinds[0],
                kinds[1], kinds[2], bad);
    std::printf("soak: resident memory after warm-up %ld kB, at the end %ld kB\n", rssWarm, rssEnd);
    // Under AddressSanitizer freed memory waits in quarantine, so the
    // resident size grows by design; LeakSanitizer judges leaks at exit.
#if defined(__SANITIZE_ADDRESS__)
    const bool judgeMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const bool judgeMemory = false;
#else
    const bool judgeMemory = true;
#endif
#else
    const bool judgeMemory = true;
#endif
    bool flat = !judgeMemory || !memoryCheck || rssWarm < 0 || rssEnd <= rssWarm + 1024;
    if (!flat) std::printf("soak: memory grew by %ld kB\n", rssEnd - rssWarm);
    if (!rewriterOk) std::printf("soak: the rewriter failed (status %d)\n", ws);
    return bad == 0 && flat && rewriterOk ? 0 : 1;
}
