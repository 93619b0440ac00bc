// --spawn: the time of whole processes, start-up included, one per word.
//
//   nrdic_bench --spawn WORDS ROUNDS [--stdin-word] -- CMD ARG... [-- CMD ARG...]
//
// Runs each command once per word of WORDS (the part of each line before a
// TAB) and round, "{}" in each argument replaced by the word; with
// --stdin-word the word is written to its standard input instead; leading
// NAME=VALUE arguments of a command are set in its environment.  Output goes to /dev/null.  Each run is timed from posix_spawn
// to the end of waitpid, which costs far less than a shell or Python loop,
// so that the figures are the programs' own.  The first round only warms
// the caches and is not counted.  Prints a JSON list, one object per
// command: runs, p50_us, p99_us, mean_us and how many runs failed (did not
// start, or exited with a status above 1).
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string substitute(const std::string &arg, const std::string &word)
{
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg.compare(i, 2, "{}") == 0) {
            out += word;
            ++i;
        } else {
            out.push_back(arg[i]);
        }
    }
    return out;
}

// One run; the wall time in nanoseconds, or -1 when it could not start.
// Leading NAME=VALUE arguments are set in the program's environment.
int64_t runOnce(const std::vector<std::string> &args, const std::string *stdinWord, int *status)
{
    std::vector<std::string> settings;
    size_t first = 0;
    while (first < args.size() && args[first].find('=') != std::string::npos && args[first][0] != '/')
        settings.push_back(args[first++]);
    std::vector<char *> envp;
    for (const std::string &v : settings) envp.push_back(const_cast<char *>(v.c_str()));
    for (char **e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string &v : settings)
            replaced = replaced || std::strncmp(*e, v.c_str(), v.find('=') + 1) == 0;
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (size_t i = first; i < args.size(); ++i) argv.push_back(const_cast<char *>(args[i].c_str()));
    argv.push_back(nullptr);
    if (argv[0] == nullptr) return -1;
    int in[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (stdinWord != nullptr) {
        if (pipe(in) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_addclose(&fa, in[0]);
        posix_spawn_file_actions_addclose(&fa, in[1]);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    }
    int64_t t0 = nowNs();
    pid_t pid;
    int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (stdinWord != nullptr) {
        close(in[0]);
        std::string line = *stdinWord + "\n";
        if (r == 0 && write(in[1], line.data(), line.size()) != (ssize_t)line.size()) r = -1;
        close(in[1]);
    }
    if (r != 0) return -1;
    waitpid(pid, status, 0);
    return nowNs() - t0;
}

} // namespace

int spawnTimes(int argc, char **argv)
{
    // argv: --spawn WORDS ROUNDS [--stdin-word] -- CMD ARG... [-- CMD ARG...]
    std::vector<BenchWord> words = argc > 2 ? readWords(argv[2]) : std::vector<BenchWord>{};
    int rounds = argc > 3 ? std::atoi(argv[3]) : 0;
    int i = 4;
    bool stdinWord = i < argc && std::strcmp(argv[i], "--stdin-word") == 0;
    if (stdinWord) ++i;
    std::vector<std::vector<std::string>> commands;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
    }
    bool ok = !words.empty() && rounds >= 1 && !commands.empty();
    for (const auto &c : commands) ok = ok && !c.empty();
    if (!ok) {
        std::fprintf(stderr, "usage: nrdic_bench --spawn WORDS ROUNDS [--stdin-word] -- CMD ARG... [-- CMD ARG...]\n");
        return 2;
    }
    // The commands take turns word by word, so that a change in the
    // machine's load falls on all of them alike.
    std::vector<std::vector<double>> us(commands.size());
    std::vector<int> failures(commands.size(), 0);
    for (int round = 0; round <= rounds; ++round)
        for (const BenchWord &w : words)
            for (size_t c = 0; c < commands.size(); ++c) {
                std::vector<std::string> args;
                for (const std::string &a : commands[c]) args.push_back(stdinWord ? a : substitute(a, w.word));
                int status = 0;
                int64_t ns = runOnce(args, stdinWord ? &w.word : nullptr, &status);
                if (ns < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) ++failures[c];
                if (round > 0 && ns >= 0) us[c].push_back((double)ns / 1e3);
            }
    std::printf("[");
    for (size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> &v = us[c];
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        size_t n = v.size();
        std::printf("%s{\"runs\": %zu, \"p50_us\": %.1f, \"p99_us\": %.1f, \"mean_us\": %.1f, \"failures\": %d}",
                    c ? ", " : "", n, n ? v[n / 2] : 0.0, n ? v[std::min(n - 1, n * 99 / 100)] : 0.0,
                    n ? sum / (double)n : 0.0, failures[c]);
    }
    std::printf("]\n");
    return 0;
}
