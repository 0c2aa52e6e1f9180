// Running a whole program as a benchmark's step: its wall time, its output thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTiming.h"

extern char** environ;

// Runs a program to its end with its output sent to /dev/null; the wall seconds it took. A
// program that fails stops the benchmark: a figure of a failed run means nothing.
inline double SpawnSeconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int status = 0;
    const double seconds = Seconds([&] {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        if (waitpid(pid, &status, 0) != pid) std::abort();
    });
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const auto& arg : args) line += arg + " ";
        std::fprintf(stderr, "failed: %s\n", line.c_str());
        std::abort();
    }
    return seconds;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The rounds of one comparison: each round times the program and its reference one after the
// other, so that both meet the same load of a shared machine; ratio is the median of the
// rounds' ratios.
struct Rounds {
    std::vector<double> ratios, ms, referenceMs;

    void Add(double seconds, double referenceSeconds) {
        ratios.push_back(seconds / referenceSeconds);
        ms.push_back(seconds * 1e3);
        referenceMs.push_back(referenceSeconds * 1e3);
    }
    void Report(benchmark::State& state, const char* name, const char* reference) const {
        state.counters["ratio"] = Median(ratios);
        state.counters[std::string(name) + "_ms"] = Median(ms);
        state.counters[std::string(reference) + "_ms"] = Median(referenceMs);
    }
};
