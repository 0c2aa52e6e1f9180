// qmm patch and qmm unpatch as whole processes, change history included, on INI-like files of
// 1, 16, 64 and 256 MiB with one Replace near the end, side by side with their baselines:
//   - a plain crash-safe copy of the same file: cp, sync of the copy, mv over the file;
//   - at 1 MiB, sed -i doing the same first-match case-insensitive replace;
//   - qmm --version, the process start alone, so that what the command itself costs shows too.
// The cases: Patch of the file's first mod and of a mod onto a file another mod is on; UnPatch
// of the file's last mod (it gets its original back) and of a mod while another stays (the
// file is written from the original's pages); each also as a dry run. Memory: peak resident
// memory against the file's size, as a fixed part and a part per byte of the file.
// Like lines: Patch on a file of one line repeated ("Rate = 10") against Patch on the INI-like
// text of the same size.
//
// Every benchmark reports `ratio`: the median over the rounds of its time over its baseline's
// time in the same round (the copy before and after it, averaged). scripts/bench reads it.
// QMM_BENCH_QMM names another qmm to measure (an older build, for before-and-after figures).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

constexpr std::size_t kMiB = 1u << 20;
constexpr int kSizes[] = {1, 16, 64, 256};
// Fewer rounds where one takes seconds; enough for a median everywhere.
int Rounds(int mib) {
    return mib >= 256 ? 5 : mib >= 64 ? 7 : 9;
}
// Bytes per section of the INI-like text (as a 64 MiB file of 100,000 sections has).
constexpr std::size_t kSectionBytes = 671;

std::string Qmm() {
    const char* other = std::getenv("QMM_BENCH_QMM");
    return other && *other ? other : QMM_CLI_PATH;
}

std::string Section(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "[Section_%06d]", n);
    return name;
}

int Sections(std::size_t size) {
    return int(size / kSectionBytes);
}

std::string IniLike(std::size_t size) {
    std::string text;
    text.reserve(size + 64);
    const int sections = Sections(size);
    char line[64];
    for (int s = 0; s < sections; ++s) {
        text += Section(s);
        text += "\r\n";
        for (unsigned i = 0; text.size() < size * std::size_t(s + 1) / std::size_t(sections); ++i) {
            const int n = std::snprintf(line, sizeof line, "Value%u = %u\r\n", i % 97, i);
            text.append(line, std::size_t(n));
        }
    }
    return text;
}

// One line over and over, and the line looked for near the end: every line begins as the
// one looked for does.
std::string LikeLines(std::size_t size) {
    static constexpr std::string_view kLine = "Rate = 10\r\n";
    std::string text;
    text.reserve(size + 64);
    while (text.size() + kLine.size() < size - size / 64) text += kLine;
    text += "Rate = 30\r\n";
    while (text.size() + kLine.size() <= size) text += kLine;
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

// Runs a program to its end, its output thrown away: the wall time and its peak memory. Forked
// rather than spawned: a spawned child counts this process's own peak memory as its own.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Run run;
    int status = 0;
    rusage usage{};
    run.seconds = Seconds([&] {
        const pid_t pid = ::fork();
        if (pid < 0) std::abort();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (wait4(pid, &status, 0, &usage) != pid) std::abort();
    });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const auto& arg : args) line += arg + " ";
        std::fprintf(stderr, "%sfailed\n", line.c_str());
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
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Write(const std::string& path, std::string_view text) {
    if (!WriteTextFile(QString::fromStdString(path), text)) std::abort();
}

// A mod of one Replace, spelt in lower case as a mod may: the file's letter case differs.
std::string ReplaceMod(const std::string& name, std::string find, const std::string& by) {
    std::transform(find.begin(), find.end(), find.begin(), ::tolower);
    return ModBuilder({{"data\\units.ini", "Replace", find, by}}).Name(name).Text();
}

// A game folder with its file, the mods A and B, and the file's text kept aside to reset it.
struct Game {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string target = root + "/data/units.ini";
    std::string pristine = root + "/pristine.ini";

    Game(const std::string& text, const std::string& modA, const std::string& modB) {
        QDir(dir.path()).mkpath("data");
        QDir(dir.path()).mkpath("Mods");
        Write(pristine, text);
        Write(root + "/Mods/A.txt", modA);
        Write(root + "/Mods/B.txt", modB);
        Write(root + "/Mods/!Mods.txt", "A\r\nB");
    }

    // The game's file as installed, no mod patched.
    void Reset() const {
        Spawn({"cp", pristine, target});
        QDir(QString::fromStdString(root + "/Mods/!History")).removeRecursively();
        QFile::remove(QString::fromStdString(root + "/Mods/!Active.txt"));
    }

    Run Qmm(const std::vector<std::string>& args) const {
        std::vector<std::string> all{::Qmm(), "--folder", root};
        all.insert(all.end(), args.begin(), args.end());
        return Spawn(all);
    }

    void Expect(const std::string& hash, const char* what) const {
        if (FileHash(target) != hash) {
            std::fprintf(stderr, "%s did not make the file it should\n", what);
            std::abort();
        }
    }
};

// The cases measured, each a benchmark of its own.
enum Case {
    kPatchFirst,
    kPatchFirstDry,
    kPatchOnto,
    kPatchOntoDry,
    kUnPatchLast,
    kUnPatchLastDry,
    kUnPatchStays,
    kUnPatchStaysDry,
    kCases
};
constexpr const char* kCaseNames[kCases] = {
    "Patch/first_mod",       "Patch/first_mod_dry_run",
    "Patch/onto_another",    "Patch/onto_another_dry_run",
    "UnPatch/last_mod",      "UnPatch/last_mod_dry_run",
    "UnPatch/another_stays", "UnPatch/another_stays_dry_run"};

// Per round: each case's time and peak memory, the copy around it, sed's time, the start's.
struct SizeRuns {
    std::vector<double> seconds[kCases], copy[kCases], peak[kCases];
    std::vector<double> sed, sedCopy, start;
};

// All the cases of one size, measured once for all of its benchmarks: the games are set up
// together and left to age together (a file changed within a second of being read is read
// whole instead of mapped), so a round waits for the clock once.
const SizeRuns& Measure(int mib) {
    static std::map<int, std::unique_ptr<SizeRuns>> measured;
    auto& slot = measured[mib];
    if (slot) return *slot;
    slot = std::make_unique<SizeRuns>();
    SizeRuns& out = *slot;

    // The texts are dropped once written and hashed: a spawned program's peak memory counts
    // this process's own until it starts the program.
    const std::size_t size = std::size_t(mib) * kMiB;
    const int sections = Sections(size);
    const std::string findA = Section(sections - 40), findB = Section(sections - 80);
    const std::string modA = ReplaceMod("A", findA, "[Replaced]");
    const std::string modB = ReplaceMod("B", findB, "[Other]");
    std::string hashText, hashA, hashB, hashAB;
    std::unique_ptr<Game> first, onto, last, stays, sed, copy;
    {
        std::string text = IniLike(size);
        hashText = ContentHash(text);
        for (auto* game : {&first, &onto, &last, &stays, &sed, &copy})
            *game = std::make_unique<Game>(text, modA, modB);
        const BuiltFunction a{"", "Replace", findA, "[Replaced]"},
            b{"", "Replace", findB, "[Other]"};
        ReferencePatch(text, a);
        hashA = ContentHash(text);
        ReferencePatch(text, b);
        hashAB = ContentHash(text);
        text = IniLike(size);
        ReferencePatch(text, b);
        hashB = ContentHash(text);
    }
    const std::string tmp = copy->target + ".tmp";
    const auto Copy = [&] {
        return Spawn({"cp", copy->target, tmp}).seconds + Spawn({"sync", tmp}).seconds +
               Spawn({"mv", tmp, copy->target}).seconds;
    };
    const bool verbose = std::getenv("QMM_BENCH_VERBOSE") != nullptr;

    for (int round = 0; round < Rounds(mib); ++round) {
        for (const auto* game : {&first, &onto, &last, &stays, &sed, &copy}) (*game)->Reset();
        onto->Qmm({"patch", "A"});
        last->Qmm({"patch", "A"});
        stays->Qmm({"patch", "A"});
        stays->Qmm({"patch", "B"});
        Spawn({"sync"});
        // A game file was written long before it is patched; the wait lets its times say so.
        ::usleep(1'200'000);

        const auto Measured = [&](Case c, double before, const Game& game,
                                  const std::vector<std::string>& args) {
            const Run run = game.Qmm(args);
            const double after = Copy();
            out.seconds[c].push_back(run.seconds);
            out.copy[c].push_back((before + after) / 2);
            out.peak[c].push_back(run.peakBytes);
            if (verbose)
                std::fprintf(stderr, "%d MiB %-30s %8.1f ms, copy %8.1f ms, %6.1f MB\n", mib,
                             kCaseNames[c], run.seconds * 1e3, (before + after) / 2 * 1e3,
                             run.peakBytes / 1e6);
            return after;
        };
        double copied = Copy();
        copied = Measured(kPatchFirstDry, copied, *first, {"patch", "A", "--dry-run"});
        copied = Measured(kPatchFirst, copied, *first, {"patch", "A"});
        first->Expect(hashA, "patch");
        copied = Measured(kPatchOntoDry, copied, *onto, {"patch", "B", "--dry-run"});
        copied = Measured(kPatchOnto, copied, *onto, {"patch", "B"});
        onto->Expect(hashAB, "patch onto another");
        copied = Measured(kUnPatchLastDry, copied, *last, {"unpatch", "A", "--dry-run"});
        copied = Measured(kUnPatchLast, copied, *last, {"unpatch", "A"});
        last->Expect(hashText, "unpatch of the last mod");
        copied = Measured(kUnPatchStaysDry, copied, *stays, {"unpatch", "A", "--dry-run"});
        copied = Measured(kUnPatchStays, copied, *stays, {"unpatch", "A"});
        stays->Expect(hashB, "unpatch with another staying");

        out.start.push_back(Spawn({Qmm(), "--version"}).seconds);
        if (mib == 1) {
            const Run run =
                Spawn({"sed", "-i", "0,/" + AsRegex(findA) + "/Is//[Replaced]/", sed->target});
            sed->Expect(hashA, "sed");
            out.sed.push_back(run.seconds);
            out.sedCopy.push_back(copied);
        }
    }
    return out;
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
    return ratios;
}

// Hands the rounds' times to the benchmark's loop, which runs once per round.
void Report(benchmark::State& state, const std::vector<double>& seconds) {
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++ % seconds.size()]);
}

void BM_Case(benchmark::State& state, Case c, int mib) {
    const SizeRuns& r = Measure(mib);
    Report(state, r.seconds[c]);
    std::vector<double> less;
    for (std::size_t i = 0; i < r.seconds[c].size(); ++i)
        less.push_back(std::max(0.0, r.seconds[c][i] - r.start[i]) / r.copy[c][i]);
    state.counters["ratio"] = Median(Ratios(r.seconds[c], r.copy[c]));
    // Less the process start, which every command pays alike.
    state.counters["ratio_less_start"] = Median(less);
    state.counters["qmm_ms"] = Median(r.seconds[c]) * 1e3;
    state.counters["cp_sync_mv_ms"] = Median(r.copy[c]) * 1e3;
    state.counters["start_ms"] = Median(r.start) * 1e3;
    state.counters["peak_mb"] = Median(r.peak[c]) / 1e6;
}

// Patch of the file's first mod against sed -i making the same file.
void BM_PatchToSed(benchmark::State& state) {
    const SizeRuns& r = Measure(1);
    Report(state, r.seconds[kPatchFirst]);
    state.counters["ratio"] = Median(Ratios(r.seconds[kPatchFirst], r.sed));
    state.counters["qmm_ms"] = Median(r.seconds[kPatchFirst]) * 1e3;
    state.counters["sed_i_ms"] = Median(r.sed) * 1e3;
    state.counters["start_ms"] = Median(r.start) * 1e3;
}

// Peak resident memory as a fixed part and a part per byte of the file (ratio), from the
// smallest and the largest file.
void BM_Memory(benchmark::State& state, Case c) {
    const int small = kSizes[0], large = kSizes[std::size(kSizes) - 1];
    const double a = Median(Measure(small).peak[c]), b = Median(Measure(large).peak[c]);
    const double perByte = (b - a) / (double(large - small) * kMiB);
    for (auto _ : state) state.SetIterationTime(1e-3);
    state.counters["ratio"] = perByte;
    state.counters["fixed_mb"] = (a - perByte * small * kMiB) / 1e6;
    state.counters["peak_mb_smallest"] = a / 1e6;
    state.counters["peak_mb_largest"] = b / 1e6;
}

// Patch on like lines against Patch on the INI-like text of the same size, each the file's
// first mod, alternating within a round.
void BM_LikeLines(benchmark::State& state) {
    const int mib = int(state.range(0));
    const std::size_t size = std::size_t(mib) * kMiB;
    const Game likeGame(LikeLines(size), ReplaceMod("A", "Rate = 30", "Rate = 31"), "");
    const std::string find = Section(Sections(size) - 40);
    const Game iniGame(IniLike(size), ReplaceMod("A", find, "[Replaced]"), "");
    std::vector<double> likeTimes, iniTimes;
    for (auto _ : state) {
        likeGame.Reset();
        iniGame.Reset();
        Spawn({"sync"});
        ::usleep(1'200'000);
        const Run a = likeGame.Qmm({"patch", "A"});
        const Run b = iniGame.Qmm({"patch", "A"});
        state.SetIterationTime(a.seconds);
        likeTimes.push_back(a.seconds);
        iniTimes.push_back(b.seconds);
    }
    state.counters["ratio"] = Median(Ratios(likeTimes, iniTimes));
    state.counters["like_lines_ms"] = Median(likeTimes) * 1e3;
    state.counters["ini_like_ms"] = Median(iniTimes) * 1e3;
}

void RegisterAll() {
    for (const int mib : kSizes)
        for (int c = 0; c < kCases; ++c)
            benchmark::RegisterBenchmark(
                (std::string(kCaseNames[c]) + "/mib:" + std::to_string(mib)).c_str(),
                [c, mib](benchmark::State& state) { BM_Case(state, Case(c), mib); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(Rounds(mib));
    benchmark::RegisterBenchmark("ToSed/Patch/first_mod/mib:1", BM_PatchToSed)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Rounds(1));
    for (int c = 0; c < kCases; ++c)
        benchmark::RegisterBenchmark((std::string("Memory/") + kCaseNames[c]).c_str(),
                                     [c](benchmark::State& state) { BM_Memory(state, Case(c)); })
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("LikeLines/patch", BM_LikeLines)
        ->ArgName("mib")
        ->Arg(64)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
