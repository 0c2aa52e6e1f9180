// ApplyMod with its write phase, as ratios measured in the same run: to a naive patcher
// written here, to copying the files, and its peak memory to the target's size.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "patching/ChangeCommit.h"
#include "patching/PatchEngine.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"

using namespace qmm;

namespace {

// Ini-like filler with a section marker every size / markers bytes.
std::string Target(std::size_t size, int markers, int fileIndex) {
    std::string text;
    text.reserve(size + 64);
    char line[64];
    // Integer division, so the text may end a few bytes short of size: 16 MiB over 254 markers
    // gives steps of 66052 bytes and at least 16777208 of the 16777216. The last line can run past
    // that end by less than its own length, which the 64 spare bytes cover.
    const std::size_t step = size / static_cast<std::size_t>(markers);
    for (int m = 0; m < markers; ++m) {
        // The capital S differs from the "[section" that both patchers are given to find, so a
        // match needs a search that ignores case. File index and section number make each marker
        // unique.
        const int n = std::snprintf(line, sizeof line, "[Section%d_%03d]\r\n", fileIndex, m);
        text.append(line, static_cast<std::size_t>(n));
        // The bound counts from the start of the text, so what one section runs over is taken off
        // the next.
        for (unsigned i = 0; text.size() < step * static_cast<std::size_t>(m + 1); ++i) {
            const int k = std::snprintf(line, sizeof line, "Value%u = %u\r\n", i % 97, i);
            text.append(line, static_cast<std::size_t>(k));
        }
    }
    return text;
}

struct Setup {
    QTemporaryDir dir;
    GameFolder folder{dir.path()};
    std::vector<std::pair<QString, std::string>> targets;
    QString modPath;

    Setup(int files, std::size_t size, int functionsPerFile) {
        ModBuilder mod;
        for (int f = 0; f < files; ++f) {
            const auto name = "data" + std::to_string(f) + ".ini";
            targets.emplace_back(dir.path() + "/" + QString::fromStdString(name),
                                 Target(size, functionsPerFile, f));
            for (int m = 0; m < functionsPerFile; ++m) {
                char marker[32];
                std::snprintf(marker, sizeof marker, "[section%d_%03d]", f, m);
                mod.Function({name, "AddAfter", marker, "Added = " + std::to_string(m)});
            }
        }
        modPath = dir.path() + "/Mods/M.txt";
        QDir(dir.path()).mkpath("Mods");
        (void)WriteTextFile(modPath, mod.Text());
        Reset();
    }

    // Puts back the targets alone, from the texts kept in memory; anything else a run leaves in
    // the folder stays there for the next one.
    void Reset() const {
        for (const auto& [path, text] : targets) (void)WriteTextFile(path, text);
    }

    // The real thing: plan in memory, then write the changed files crash-safely.
    void Apply() const {
        Veriables vars;
        auto outcome = ApplyMod(folder, vars, modPath, "Patch");
        const auto lock = FolderLock::Take(folder);
        // The lock is tested before *lock is used, and a refused plan is not committed. Aborting
        // keeps a failed run from passing as a fast one.
        if (outcome.refused || !lock ||
            !CommitChanges(folder, *lock, outcome.writes, {RegistryChange::Kind::Append, "M"}))
            std::abort();
    }
};

// Binary mode keeps "\r\n" as it is. A file that can't be opened gives an empty string, which
// NaiveApply then meets as a marker not found.
std::string ReadPlain(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WritePlain(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The baseline: every function reads, searches with a tolower loop, splices and writes.
void NaiveApply(const Setup& setup, int files, int functionsPerFile) {
    for (int f = 0; f < files; ++f) {
        const auto path = setup.targets[static_cast<std::size_t>(f)].first.toStdString();
        for (int m = 0; m < functionsPerFile; ++m) {
            char marker[32];
            std::snprintf(marker, sizeof marker, "[section%d_%03d]", f, m);
            const std::string find = marker;
            // Read anew for each function: 254 functions on 16 MiB make about 4 GiB read and as
            // much written.
            std::string text = ReadPlain(path);
            std::size_t at = std::string::npos;
            // Adding find.size() to i, instead of subtracting it from text.size(), avoids an
            // unsigned underflow when the text is shorter than the marker. The test of at stops at
            // the first match.
            for (std::size_t i = 0; i + find.size() <= text.size() && at == std::string::npos;
                 ++i) {
                std::size_t j = 0;
                while (j < find.size() && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                                              std::tolower(static_cast<unsigned char>(find[j])))
                    ++j;
                if (j == find.size()) at = i;
            }
            if (at == std::string::npos) std::abort();
            // The match is replaced by find itself, in lower case but of the same length:
            // "[Section0_007]" becomes "[section0_007]" and "\r\nAdded = 7", with the line's own
            // "\r\n" after that.
            text = text.substr(0, at) + find + "\r\nAdded = " + std::to_string(m) +
                   text.substr(at + find.size());
            WritePlain(path, text);
        }
    }
}

void ManyFunctionsOneLargeFile(benchmark::State& state) {
    const Setup setup(1, 16u << 20, 254);
    double ours = 0, naive = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset();
        state.ResumeTiming();
        const double t = Seconds([&] { setup.Apply(); });
        state.PauseTiming();
        // Apply has changed the file, so the original text is put back and both patchers work on
        // the same input.
        setup.Reset();
        naive += Seconds([&] { NaiveApply(setup, 1, 254); });
        state.ResumeTiming();
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["naive_s"] = naive / static_cast<double>(state.iterations());
    state.counters["speedup_vs_naive"] = naive / ours;
}

void FewFunctionsFiveFiles(benchmark::State& state) {
    const Setup setup(5, 1u << 20, 4);
    double ours = 0, copy = 0, safeCopy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset();
        state.ResumeTiming();
        const double t = Seconds([&] { setup.Apply(); });
        state.PauseTiming();
        // Copying each file once: plainly, and with the same crash-safe replace.
        copy += Seconds([&] {
            for (const auto& [path, text] : setup.targets) {
                const auto name = path.toStdString();
                WritePlain(name + ".copy", ReadPlain(name));
            }
        });
        safeCopy += Seconds([&] {
            for (const auto& [path, text] : setup.targets)
                (void)WriteTextFile(path + ".copy", *ReadTextFile(path));
        });
        state.ResumeTiming();
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio_to_copy"] = ours / copy;
    state.counters["ratio_to_crash_safe_copy"] = ours / safeCopy;
}

// A line such as "VmRSS:   12345 kB" gives 12345: stol skips the blanks after the key and stops at
// the unit. Without the key, or where /proc is missing, the result is -1.
long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

void PeakMemoryOneFunction(benchmark::State& state) {
    constexpr std::size_t kSize = 64u << 20;
    const Setup setup(1, kSize, 1);
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset();
        // The fixture keeps one copy of the target for Reset; the baseline includes it.
        const long base = StatusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak at the current size
        state.ResumeTiming();
        setup.Apply();
        state.PauseTiming();
        const long peak = StatusKiB("VmHWM:");
        // The status values are in KiB, hence the 1024: 131072 KiB over the baseline on the 64 MiB
        // target gives 2.0. Each iteration overwrites the ratio, so the last one is reported.
        ratio = static_cast<double>(peak - base) * 1024.0 / static_cast<double>(kSize);
        state.ResumeTiming();
    }
    state.counters["peak_over_baseline_to_file_size"] = ratio;
}

}  // namespace

BENCHMARK(ManyFunctionsOneLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FewFunctionsFiveFiles)->UseManualTime()->Unit(benchmark::kMillisecond);
// No manual time here: PauseTiming and ResumeTiming keep the reset and the readings of /proc out
// of the figure.
BENCHMARK(PeakMemoryOneFunction)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
