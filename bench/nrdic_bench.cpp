// The benchmarks of look-ups and index builds, each measured side by side
// with its floor in the same process.
//
//   nrdic_bench --data DIR [benchmark options]   run the benchmarks
//   nrdic_bench --check DIR                      optimised against plain path
//   nrdic_bench --build-memory DICT TYPE INDEX   peak memory of one build
//   nrdic_bench --spawn WORDS ROUNDS -- CMD...   whole processes (spawn_timer.cpp)
//
// DIR holds what bench/make_data.py makes, with every dictionary indexed.
// Look-ups: every word of a list, inflection on, index cache warm; the floor
// of each word is the file work its look-up cannot avoid (bench_support.h),
// timed right after it.  Builds: the whole DICMAKEINDEX worker against
// reading the same file and finding its line ends.
#include "bench_support.h"

#include "build_dialog.h"
#include "driver.h"
#include "index_build.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

std::string gData;
QuietMessages gMessages;

struct Percentiles {
    double p50, p99, mean;
};

Percentiles percentiles(std::vector<double> v)
{
    Percentiles p{0, 0, 0};
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    p.p50 = v[v.size() / 2];
    p.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    double sum = 0;
    for (double x : v) sum += x;
    p.mean = sum / (double)v.size();
    return p;
}

double median(std::vector<double> v) { return percentiles(std::move(v)).p50; }

std::string dataPath(const std::string &name) { return gData + "/" + name; }

int64_t fileSize(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? (int64_t)sb.st_size : -1;
}

// A state of its own for every benchmark, on the heap (it holds the block
// and line buffers).
struct StateHolder {
    std::unique_ptr<DicState> st{new DicState};
    StateHolder() { initDicState(st.get()); }
    ~StateHolder() { freeDicState(st.get()); }
};

std::vector<std::string> dictPaths(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const std::string &n : names) out.push_back(dataPath(n));
    return out;
}

// The look-ups of a word list in the given dictionaries, each word timed
// and followed by its two floors.
void lookupBenchmark(benchmark::State &state, std::vector<std::string> dicts, std::string wordFile)
{
    std::vector<BenchWord> words = readWords(dataPath(wordFile));
    std::vector<std::string> paths = dictPaths(dicts);
    if (words.empty()) {
        state.SkipWithError("no words");
        return;
    }
    StateHolder h;
    DicState *st = h.st.get();
    DicSettings settings;
    benchSettings(&settings, paths);
    static char result[NRDIC_RESULT_SIZE];

    // Warm the index cache and the page cache, then record each word's file
    // work once.
    FileRecorder rec;
    initFileRecorder(&rec, &gMessages);
    st->platform = rec.platform;
    for (const BenchWord &w : words)
        dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, 100, result, sizeof result, &settings);
    std::vector<FileWork> work;
    int found = 0;
    for (const BenchWord &w : words) {
        rec.work = FileWork{};
        rec.recording = true;
        dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, 100, result, sizeof result, &settings);
        rec.recording = false;
        if (result[0] != '\0') ++found;
        work.push_back(rec.work);
    }
    // The timed look-ups run on a state of their own: the recording one
    // keeps files open through the recorder's handles.
    StateHolder timed;
    st = timed.st.get();
    st->platform = benchPlatform(&gMessages);
    int before = gMessages.count;
    for (const BenchWord &w : words)
        dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, 100, result, sizeof result, &settings);

    std::vector<double> lookNs, floorNs, bareNs;
    double blocks = 0, reads = 0, opens = 0, stats = 0;
    size_t i = 0;
    uint64_t sink = 0;
    for (auto _ : state) {
        size_t k = i++ % words.size();
        const BenchWord &w = words[k];
        int64_t t0 = nowNs();
        int16_t r = dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, 100, result, sizeof result,
                             &settings);
        int64_t t1 = nowNs();
        sink += lookupFloor(work[k]);
        int64_t t2 = nowNs();
        sink += lookupBareFloor(work[k], paths);
        int64_t t3 = nowNs();
        benchmark::DoNotOptimize(r);
        state.SetIterationTime((double)(t1 - t0) * 1e-9);
        lookNs.push_back((double)(t1 - t0));
        floorNs.push_back((double)(t2 - t1));
        bareNs.push_back((double)(t3 - t2));
        blocks += (double)work[k].blocks.size();
        reads += (double)work[k].blockReads;
        opens += (double)work[k].opens.size();
        stats += (double)work[k].infos.size();
    }
    benchmark::DoNotOptimize(sink);
    if (gMessages.count != before) state.SkipWithError("a look-up showed a message");
    Percentiles l = percentiles(lookNs), f = percentiles(floorNs), bare = percentiles(bareNs);
    double n = (double)lookNs.size();
    state.counters["p50_us"] = l.p50 / 1e3;
    state.counters["p99_us"] = l.p99 / 1e3;
    state.counters["mean_us"] = l.mean / 1e3;
    state.counters["floor_p50_us"] = f.p50 / 1e3;
    state.counters["floor_p99_us"] = f.p99 / 1e3;
    state.counters["floor_mean_us"] = f.mean / 1e3;
    state.counters["ratio_p50"] = f.p50 > 0 ? l.p50 / f.p50 : 0;
    state.counters["bare_p50_us"] = bare.p50 / 1e3;
    state.counters["bare_p99_us"] = bare.p99 / 1e3;
    state.counters["opens_per_word"] = opens / n;
    state.counters["stats_per_word"] = stats / n;
    state.counters["blocks_per_word"] = blocks / n;
    state.counters["reads_per_word"] = reads / n;
    state.counters["found_share"] = (double)found / (double)words.size();
    state.counters["words"] = (double)words.size();
}

// Builds of one dictionary's index, each followed by the floor on the same
// file.
void buildBenchmark(benchmark::State &state, std::string dict, char type)
{
    std::string path = dataPath(dict);
    std::string out = dataPath("bench-build.NRI");
    int64_t size = fileSize(path);
    StateHolder h;
    DicState *st = h.st.get();
    st->platform = benchPlatform(&gMessages);
    buildFloor(path); // into the page cache
    std::vector<double> buildS, floorS;
    for (auto _ : state) {
        DicBuildOutcome outcome;
        int64_t t0 = nowNs();
        dicMakeIndex(st, 0, path.c_str(), out.c_str(), type, &outcome);
        int64_t t1 = nowNs();
        uint64_t lines = buildFloor(path);
        int64_t t2 = nowNs();
        benchmark::DoNotOptimize(lines);
        if (outcome.status != DIC_BUILD_MADE || outcome.errorCount != 0) {
            state.SkipWithError("the build failed or logged problems");
            break;
        }
        state.SetIterationTime((double)(t1 - t0) * 1e-9);
        buildS.push_back((double)(t1 - t0) * 1e-9);
        floorS.push_back((double)(t2 - t1) * 1e-9);
    }
    std::remove(out.c_str());
    double mb = (double)size / 1e6;
    double b = median(buildS), f = median(floorS);
    state.counters["MB"] = mb;
    state.counters["build_ms"] = b * 1e3;
    state.counters["floor_ms"] = f * 1e3;
    state.counters["build_MBps"] = b > 0 ? mb / b : 0;
    state.counters["floor_MBps"] = f > 0 ? mb / f : 0;
    state.counters["ratio"] = b > 0 ? f / b : 0; // build throughput / floor throughput
}

// The real dictionaries that bench/real_data.py made (with their indexes),
// and their types.
const std::vector<std::pair<std::string, char>> kReal = {
    {"real/edict-ej.dic", 'E'}, {"real/freedict-ej.dic", 'E'}, {"real/edict-je.dic", 'T'}};

std::vector<std::pair<std::string, char>> realDictionaries()
{
    std::vector<std::pair<std::string, char>> out;
    for (const auto &d : kReal) {
        std::string index = d.first.substr(0, d.first.size() - 4) + ".NRI";
        if (fileSize(dataPath(d.first)) > 0 && fileSize(dataPath(index)) > 0) out.push_back(d);
    }
    return out;
}

bool haveReal(const std::string &name)
{
    for (const auto &d : realDictionaries())
        if (d.first == name) return true;
    return false;
}

// Five slots for the real look-ups: the real dictionaries, then the large
// synthetic ones.
std::vector<std::string> realFive()
{
    std::vector<std::string> out;
    for (const auto &d : realDictionaries()) out.push_back(d.first);
    for (const char *s : {"e50.dic", "t50.dic", "p50.dic"})
        if (out.size() < NRDIC_SLOTS) out.push_back(s);
    return out;
}

void registerAll()
{
    const std::vector<std::string> one = {"e50.dic"};
    const std::vector<std::string> five = {"e50.dic", "t50.dic", "p50.dic", "e20.dic", "e5.dic"};
    size_t words = readWords(dataPath("words.txt")).size();
    size_t ja = readWords(dataPath("words_ja.txt")).size();
    auto lookup = [&](const std::string &name, std::vector<std::string> dicts, const std::string &file,
                      size_t count, int rounds) {
        benchmark::RegisterBenchmark(name.c_str(), lookupBenchmark, dicts, file)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations((benchmark::IterationCount)(count * rounds));
    };
    lookup("lookup/text/1dict", one, "words.txt", words, 3);
    lookup("lookup/text/5dicts", five, "words.txt", words, 2);
    lookup("lookup/japanese/1dict", one, "words_ja.txt", ja, 3);
    for (const char *t : {"t50.dic", "p50.dic"}) lookup(std::string("lookup/text/") + t, {t}, "words.txt", words, 1);
    for (const char *d : {"e1.dic", "e5.dic", "e20.dic", "e50.dic"})
        lookup(std::string("growth/lookup/") + d, {d}, "words.txt", words, 1);
    for (const char *d : {"e1.dic", "e5.dic", "e20.dic", "e50.dic"})
        benchmark::RegisterBenchmark((std::string("growth/build/") + d).c_str(), buildBenchmark, std::string(d), 'E')
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(15);
    benchmark::RegisterBenchmark("build/t50.dic", buildBenchmark, std::string("t50.dic"), 'T')
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("build/p50.dic", buildBenchmark, std::string("p50.dic"), 'P')
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

    if (haveReal("real/edict-ej.dic")) lookup("real/lookup/edict-ej", {"real/edict-ej.dic"}, "words.txt", words, 3);
    if (haveReal("real/freedict-ej.dic"))
        lookup("real/lookup/freedict-ej", {"real/freedict-ej.dic"}, "words.txt", words, 2);
    size_t realJa = readWords(dataPath("real/words_ja.txt")).size();
    if (haveReal("real/edict-je.dic") && realJa > 0)
        lookup("real/lookup/edict-je", {"real/edict-je.dic"}, "real/words_ja.txt", realJa, 3);
    if (haveReal("real/edict-ej.dic")) lookup("real/lookup/5dicts", realFive(), "words.txt", words, 2);
    for (const auto &[dict, type] : realDictionaries()) {
        std::string name = dict.substr(5, dict.size() - 9);
        benchmark::RegisterBenchmark(("real/build/" + name).c_str(), buildBenchmark, dict, type)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(7);
    }
}

// --build-memory: the peak resident set of one build above the process's
// baseline, in KiB, in a process that has done nothing else.
int buildMemory(const char *dict, char type, const char *index)
{
    StateHolder h;
    DicState *st = h.st.get();
    st->platform = benchPlatform(&gMessages);
    long baseline = peakRssKib();
    DicBuildOutcome outcome;
    dicMakeIndex(st, 0, dict, index, type, &outcome);
    long peak = peakRssKib();
    std::printf("{\"baseline_kib\": %ld, \"peak_kib\": %ld, \"made\": %s}\n", baseline, peak,
                outcome.status == DIC_BUILD_MADE ? "true" : "false");
    return outcome.status == DIC_BUILD_MADE ? 0 : 1;
}

// --check: every answer and every message must be the same on the
// optimised and the plain path, the optimised path reads only files and
// blocks that the plain one reads, and each of them once per slot's search
// (the forms that walk a block again take the copy it kept).
int checkPaths()
{
    struct Config {
        std::vector<std::string> dicts;
        std::string words;
    };
    const std::vector<Config> configs = {
        {{"e50.dic", "t50.dic", "p50.dic", "e20.dic", "e5.dic"}, "words.txt"},
        {{"e50.dic", "t50.dic", "p50.dic", "e20.dic", "e5.dic"}, "words_ja.txt"},
        {{"e1.dic"}, "words.txt"},
    };
    std::vector<Config> all = configs;
    if (!realDictionaries().empty()) {
        all.push_back({realFive(), "words.txt"});
        if (fileSize(dataPath("real/words_ja.txt")) > 0) all.push_back({realFive(), "real/words_ja.txt"});
    }
    int differences = 0, compared = 0, lessWork = 0, fewerReads = 0;
    static char fast[NRDIC_RESULT_SIZE], plain[NRDIC_RESULT_SIZE];
    for (const Config &c : all) {
        std::vector<BenchWord> words = readWords(dataPath(c.words));
        std::vector<std::string> paths = dictPaths(c.dicts);
        for (int16_t phrase = 0; phrase < 2; ++phrase)
            for (int16_t fallback = 0; fallback < 2; ++fallback) {
                StateHolder h;
                DicState *st = h.st.get();
                FileRecorder rec;
                initFileRecorder(&rec, &gMessages);
                st->platform = rec.platform;
                DicSettings settings;
                benchSettings(&settings, paths);
                settings.phraseMatch = phrase;
                settings.fallbackSearch = fallback;
                // The first look-up loads the indexes; the comparison is of
                // look-ups with the cache warm.
                dicStart(st, "", "", 0, 0, 0, 100, fast, sizeof fast, &settings);
                for (const BenchWord &w : words) {
                    FileWork seen[2];
                    int16_t res[2];
                    int messages[2];
                    for (int plainPath = 0; plainPath < 2; ++plainPath) {
                        st->plainSearch = plainPath;
                        rec.work = FileWork{};
                        rec.recording = true;
                        int before = gMessages.count;
                        res[plainPath] = dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, 100,
                                                  plainPath ? plain : fast, sizeof fast, &settings);
                        messages[plainPath] = gMessages.count - before;
                        rec.recording = false;
                        seen[plainPath] = rec.work;
                    }
                    ++compared;
                    // The optimised path may open and read less often (blocks it
                    // knows cannot answer are not read); what it reads must
                    // be read by the plain path too.
                    if (seen[0].opens != seen[1].opens || seen[0].blockReads != seen[1].blockReads ||
                        seen[0].infos != seen[1].infos)
                        ++lessWork;
                    // The optimised path reads a block once per slot's search,
                    // as long as the blocks of the look-up fit where it keeps
                    // them.
                    bool readOnce = seen[0].blocks.size() > (size_t)DIC_CACHED_BLOCKS ||
                                    seen[0].blockReads == (int)seen[0].blocks.size();
                    if (seen[0].blockReads < seen[1].blockReads) ++fewerReads;
                    bool blocksWithin = seen[0].blockReads <= seen[1].blockReads;
                    for (const BlockRead &b : seen[0].blocks)
                        if (std::find(seen[1].blocks.begin(), seen[1].blocks.end(), b) == seen[1].blocks.end())
                            blocksWithin = false;
                    std::vector<std::string> fastFiles = filesRead(seen[0]), plainFiles = filesRead(seen[1]);
                    bool filesWithin = std::includes(plainFiles.begin(), plainFiles.end(), fastFiles.begin(),
                                                     fastFiles.end());
                    if (res[0] != res[1] || std::strcmp(fast, plain) != 0 || messages[0] != messages[1] ||
                        !filesWithin || !blocksWithin || !readOnce) {
                        if (differences < 10)
                            std::fprintf(stderr, "differs: word [%s] in %s (phrase %d, fallback %d): %s\n",
                                         w.word.c_str(), c.words.c_str(), phrase, fallback,
                                         res[0] != res[1] || std::strcmp(fast, plain) != 0 ? "the answer"
                                         : messages[0] != messages[1]                       ? "the messages"
                                         : !blocksWithin ? "a block only the optimised path reads"
                                         : !readOnce     ? "a block the optimised path reads twice"
                                                         : "a file only the optimised path reads");
                        ++differences;
                    }
                }
            }
    }
    // Builds: the same outcome, index bytes and log bytes on both paths;
    // the real dictionaries also read as the other types and the T copy,
    // so that problems are logged.
    std::vector<std::pair<std::string, char>> builds = {{"e50.dic", 'E'}, {"t50.dic", 'T'}, {"p50.dic", 'P'}};
    for (const auto &d : realDictionaries()) {
        builds.push_back(d);
        for (char other : {'E', 'F', 'P', 'S', 'T'})
            if (other != d.second) builds.push_back({d.first, other});
    }
    if (fileSize(dataPath("real/edict-ej.T.dic")) > 0) builds.push_back({"real/edict-ej.T.dic", 'T'});
    auto slurp = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const auto &[dict, type] : builds) {
        std::string made[2];
        size_t slash = dict.rfind('/');
        std::string logPath = dataPath((slash == std::string::npos ? "" : dict.substr(0, slash + 1)) + "NMKDIC.LOG");
        for (int plainPath = 0; plainPath < 2; ++plainPath) {
            StateHolder h;
            DicState *st = h.st.get();
            st->platform = benchPlatform(&gMessages);
            st->plainSearch = plainPath;
            std::string out = dataPath("check-build.NRI");
            DicBuildOutcome outcome;
            std::remove(logPath.c_str());
            dicMakeIndex(st, 0, dataPath(dict).c_str(), out.c_str(), type, &outcome);
            made[plainPath] = std::to_string(outcome.status) + " " + std::to_string(outcome.errorCount) + "\n" +
                              slurp(out) + "\n" + slurp(logPath);
            std::remove(out.c_str());
            std::remove(logPath.c_str());
        }
        ++compared;
        // Either an index or a log: the build read something.
        if (made[0].size() < 1024 || made[0] != made[1]) {
            std::fprintf(stderr, "differs: the build of %s as type %c\n", dict.c_str(), type);
            ++differences;
        }
    }
    std::printf("{\"compared\": %d, \"differences\": %d, \"less_file_work\": %d, \"fewer_block_reads\": %d}\n",
                compared, differences, lessWork, fewerReads);
    return differences == 0 ? 0 : 1;
}

} // namespace

int spawnTimes(int argc, char **argv);

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--spawn") == 0) return spawnTimes(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "--build-memory") == 0) return buildMemory(argv[2], argv[3][0], argv[4]);
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) {
        gData = argv[2];
        return checkPaths();
    }
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            gData = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (gData.empty()) {
        std::fprintf(stderr, "usage: nrdic_bench --data DIR [benchmark options]\n"
                             "       nrdic_bench --check DIR\n"
                             "       nrdic_bench --build-memory DICT TYPE INDEX\n");
        return 2;
    }
    registerAll();
    int n = (int)rest.size();
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
