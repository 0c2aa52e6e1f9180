// qmm patch as a whole process, change history included, on a 64 MiB INI-like file with one
// Replace near its end. Measured side by side in one run against its baselines:
//   - a plain crash-safe copy of the file: cp, sync of the copy, mv over the file;
//   - sed -i doing the same first-match case-insensitive replace;
//   - the file's size, for the peak resident memory of the run and of the dry run.
// qmm unpatch of the same mod (the exact UnPatch, from the history) against the same copy.
// Each figure is the median over the rounds of the ratio within one round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "text/ContentHash.h"

extern char** environ;

using namespace qmm;

namespace {

constexpr std::size_t kSize = 64u << 20;
constexpr int kSections = 100000;
constexpr int kChanged = kSections - 40;  // near the end

std::string Section(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "[Section_%06d]", n);
    return name;
}

std::string IniLike() {
    std::string text;
    text.reserve(kSize + 64);
    const std::size_t step = kSize / kSections;
    char line[64];
    for (int s = 0; s < kSections; ++s) {
        text += Section(s);
        text += "\r\n";
        for (unsigned i = 0; text.size() < step * std::size_t(s + 1); ++i) {
            const int n = std::snprintf(line, sizeof line, "Value%u = %u\r\n", i % 97, i);
            text.append(line, std::size_t(n));
        }
    }
    return text;
}

// The section name as sed looks for it: its brackets are no set of characters.
std::string AsRegex(std::string_view text) {
    std::string regex;
    for (const char c : text) {
        if (c == '[' || c == ']') regex += '\\';
        regex += c;
    }
    return regex;
}

struct Run {
    double seconds = 0;
    double peakBytes = 0;
};

// Runs a program to its end, its output thrown away: the wall time and its peak memory.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    int status = 0;
    rusage usage{};
    run.seconds = Seconds([&] {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        if (wait4(pid, &status, 0, &usage) != pid) std::abort();
    });
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::abort();
    }
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    return run;
}

std::string FileHash(const std::string& path) {
    auto hash = FileContentHash(QString::fromStdString(path));
    if (!hash) std::abort();
    return *hash;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Game {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string target = root + "/data/units.ini";
    std::string pristine = root + "/pristine.ini";

    Game() {
        QDir(dir.path()).mkpath("data");
        QDir(dir.path()).mkpath("Mods");
        const std::string text = IniLike();
        if (!WriteTextFile(QString::fromStdString(pristine), text)) std::abort();
        // As a mod spells it: letter case need not match the file's.
        std::string find = Section(kChanged);
        std::transform(find.begin(), find.end(), find.begin(), ::tolower);
        const auto mod =
            ModBuilder({{"data\\units.ini", "Replace", find, "[Replaced]"}}).Name("Big").Text();
        if (!WriteTextFile(dir.path() + "/Mods/Big.txt", mod) ||
            !WriteTextFile(dir.path() + "/Mods/!Mods.txt", "Big"))
            std::abort();
    }

    // The game's file as installed, the mod not patched, nothing of either waiting to be
    // written to the disk. A game file was written long before it is patched; the wait lets
    // its times say so.
    void Reset(bool settle) const {
        Spawn({"cp", pristine, target});
        QDir(QString::fromStdString(root + "/Mods/!History")).removeRecursively();
        QFile::remove(QString::fromStdString(root + "/Mods/!Active.txt"));
        Spawn({"sync"});
        if (settle) ::usleep(1'200'000);
    }
};

void BM_QmmPatch(benchmark::State& state) {
    const Game game;
    const std::string qmm = QMM_CLI_PATH;
    const std::string tmp = game.target + ".tmp";
    std::vector<double> toCopy, toSed, memory, dryMemory, patchMs, copyMs, sedMs;
    for (auto _ : state) {
        game.Reset(true);
        const Run patch = Spawn({qmm, "--folder", game.root, "patch", "Big"});
        state.SetIterationTime(patch.seconds);
        const auto patched = FileHash(game.target);

        game.Reset(false);
        const Run copy = Spawn({"cp", game.target, tmp});
        const Run sync = Spawn({"sync", tmp});
        const Run move = Spawn({"mv", tmp, game.target});

        game.Reset(false);
        const Run sed = Spawn(
            {"sed", "-i", "0,/" + AsRegex(Section(kChanged)) + "/Is//[Replaced]/", game.target});
        if (FileHash(game.target) != patched) {
            std::fprintf(stderr, "sed and qmm made different files\n");
            std::abort();
        }

        game.Reset(true);
        const Run dry = Spawn({qmm, "--folder", game.root, "patch", "Big", "--dry-run"});

        const double copied = copy.seconds + sync.seconds + move.seconds;
        patchMs.push_back(patch.seconds * 1e3);
        copyMs.push_back(copied * 1e3);
        sedMs.push_back(sed.seconds * 1e3);
        if (std::getenv("QMM_BENCH_VERBOSE"))
            std::fprintf(stderr, "qmm %.1f ms, cp %.1f + sync %.1f + mv %.1f ms, sed %.1f ms\n",
                         patch.seconds * 1e3, copy.seconds * 1e3, sync.seconds * 1e3,
                         move.seconds * 1e3, sed.seconds * 1e3);
        toCopy.push_back(patch.seconds / copied);
        toSed.push_back(patch.seconds / sed.seconds);
        memory.push_back(patch.peakBytes / double(kSize));
        dryMemory.push_back(dry.peakBytes / double(kSize));
    }
    // The times themselves, to read the ratios by.
    state.counters["qmm_ms"] = Median(patchMs);
    state.counters["cp_sync_mv_ms"] = Median(copyMs);
    state.counters["sed_i_ms"] = Median(sedMs);
    state.counters["x_time_of_cp_sync_mv"] = Median(toCopy);
    state.counters["x_time_of_sed_i"] = Median(toSed);
    state.counters["peak_rss_to_file_size"] = Median(memory);
    state.counters["dry_run_peak_rss_to_file_size"] = Median(dryMemory);
}
BENCHMARK(BM_QmmPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The file patched long enough before (as a player unpatches a mod), then unpatched: its
// original with no mod, byte for byte.
void BM_QmmUnPatch(benchmark::State& state) {
    const Game game;
    const std::string qmm = QMM_CLI_PATH;
    const std::string tmp = game.target + ".tmp";
    const auto pristine = FileHash(game.pristine);
    std::vector<double> toCopy, memory, dryMemory, unpatchMs, copyMs;
    for (auto _ : state) {
        game.Reset(true);
        Spawn({qmm, "--folder", game.root, "patch", "Big"});
        Spawn({"sync"});
        ::usleep(1'200'000);
        const Run dry = Spawn({qmm, "--folder", game.root, "unpatch", "Big", "--dry-run"});
        const Run unpatch = Spawn({qmm, "--folder", game.root, "unpatch", "Big"});
        state.SetIterationTime(unpatch.seconds);
        if (FileHash(game.target) != pristine) {
            std::fprintf(stderr, "unpatch did not give the original back\n");
            std::abort();
        }

        game.Reset(false);
        const Run copy = Spawn({"cp", game.target, tmp});
        const Run sync = Spawn({"sync", tmp});
        const Run move = Spawn({"mv", tmp, game.target});

        const double copied = copy.seconds + sync.seconds + move.seconds;
        unpatchMs.push_back(unpatch.seconds * 1e3);
        copyMs.push_back(copied * 1e3);
        if (std::getenv("QMM_BENCH_VERBOSE"))
            std::fprintf(stderr, "unpatch %.1f ms, cp %.1f + sync %.1f + mv %.1f ms\n",
                         unpatch.seconds * 1e3, copy.seconds * 1e3, sync.seconds * 1e3,
                         move.seconds * 1e3);
        toCopy.push_back(unpatch.seconds / copied);
        memory.push_back(unpatch.peakBytes / double(kSize));
        dryMemory.push_back(dry.peakBytes / double(kSize));
    }
    state.counters["qmm_ms"] = Median(unpatchMs);
    state.counters["cp_sync_mv_ms"] = Median(copyMs);
    state.counters["x_time_of_cp_sync_mv"] = Median(toCopy);
    state.counters["peak_rss_to_file_size"] = Median(memory);
    state.counters["dry_run_peak_rss_to_file_size"] = Median(dryMemory);
}
BENCHMARK(BM_QmmUnPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
