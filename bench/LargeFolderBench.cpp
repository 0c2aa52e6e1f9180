// qmm on large game folders as a whole process, each against its reference in the same round:
//   - list and status with 20,000 mods (each with its definition in Mods, every second one
//     installed) against cat of the mod list;
//   - patch of a small mod with 1,000 files tracked by the change history against the same
//     patch with 10 tracked, each on a fresh copy of its folder;
//   - verify with 4,000 tracked files against verify with 1,000: ratio is the time per file
//     of the first over that of the second, so that 1 is linear and more grows faster.
// Each ratio is the median of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessRun.h"
#include "support/ModBuilder.h"

using namespace qmm;

namespace {

const std::string kQmm = QMM_CLI_PATH;

// Setting up is no part of a figure: plain writes, without the manager's syncs.
void Put(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        std::abort();
}

std::string ModName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Mod %05d", i);
    return name;
}

// A game folder of count mods, each with its definition, every second one installed.
struct ManyMods {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string list = root + "/Mods/!Mods.txt";

    explicit ManyMods(int count) {
        QDir(dir.path()).mkpath(QStringLiteral("Mods"));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        Put(dir.path() + "/data/a.ini", "A = 1\r\n");
        std::string names, registry;
        for (int i = 0; i < count; ++i) {
            const auto name = ModName(i);
            if (!names.empty()) names += "\r\n";
            names += name;
            if (i % 2 == 0) registry += "<Name='" + name + "'><Data>Enabled</Data>\r\n";
            Put(dir.path() + "/Mods/" + QString::fromStdString(name) + ".txt",
                ModBuilder({{"data\\a.ini", "Replace", "A = 1", "A = 2"}}).Name(name).Text());
        }
        Put(QString::fromStdString(list), names);
        Put(dir.path() + "/Mods/!Active.txt", registry);
    }
};

const ManyMods& TwentyThousand() {
    static const ManyMods mods(20000);
    return mods;
}

void BM_List20000Mods(benchmark::State& state) {
    const auto& mods = TwentyThousand();
    Rounds rounds;
    for (auto _ : state) {
        const double qmm = SpawnSeconds({kQmm, "--folder", mods.root, "list"});
        const double cat = SpawnSeconds({"cat", mods.list});
        state.SetIterationTime(qmm);
        rounds.Add(qmm, cat);
    }
    rounds.Report(state, "qmm", "cat");
}
BENCHMARK(BM_List20000Mods)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);

void BM_Status20000Mods(benchmark::State& state) {
    const auto& mods = TwentyThousand();
    Rounds rounds;
    for (auto _ : state) {
        // The last name of the list, installed: the registry is read to its end.
        const double qmm = SpawnSeconds({kQmm, "--folder", mods.root, "status", ModName(19998)});
        const double cat = SpawnSeconds({"cat", mods.list});
        state.SetIterationTime(qmm);
        rounds.Add(qmm, cat);
    }
    rounds.Report(state, "qmm", "cat");
}
BENCHMARK(BM_Status20000Mods)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);

// A game folder whose mod Many changed count files, each of its own text, so that the history
// tracks count originals; mod One, not installed, changes one of them again.
struct Tracked {
    QTemporaryDir dir;
    std::string base = dir.path().toStdString() + "/base";
    std::string work = dir.path().toStdString() + "/work";

    explicit Tracked(int count) {
        const QString root = QString::fromStdString(base);
        QDir().mkpath(root + "/Mods");
        QDir().mkpath(root + "/data");
        std::vector<BuiltFunction> functions;
        for (int i = 1; i <= count; ++i) {
            const std::string file = "f" + std::to_string(i) + ".ini";
            Put(root + "/data/" + QString::fromStdString(file),
                "Value = 1\r\nOther = 2\r\nId = " + std::to_string(i) + "\r\n");
            functions.push_back({"data\\" + file, "Replace", "Value = 1", "Value = 5"});
        }
        Put(root + "/Mods/Many.txt", ModBuilder(functions).Name("Many").Text());
        Put(root + "/Mods/One.txt",
            ModBuilder({{"data\\f1.ini", "Replace", "Other = 2", "Other = 3"}}).Name("One").Text());
        Put(root + "/Mods/!Mods.txt", "Many\r\nOne");
        SpawnSeconds({kQmm, "--folder", base, "patch", "Many"});
    }

    // The folder as set up, to patch One on: a copy, its writes settled before the patch.
    void Fresh() const {
        SpawnSeconds({"rm", "-rf", work});
        SpawnSeconds({"cp", "-a", base, work});
        SpawnSeconds({"sync"});
    }
};

void BM_Patch1000Tracked(benchmark::State& state) {
    static const Tracked few(10), many(1000);
    Rounds rounds;
    for (auto _ : state) {
        many.Fresh();
        const double large = SpawnSeconds({kQmm, "--folder", many.work, "patch", "One"});
        few.Fresh();
        const double small = SpawnSeconds({kQmm, "--folder", few.work, "patch", "One"});
        state.SetIterationTime(large);
        rounds.Add(large, small);
    }
    rounds.Report(state, "tracked_1000", "tracked_10");
}
BENCHMARK(BM_Patch1000Tracked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

// The same in the folder itself, as a player's is: its originals kept more than a second
// before and checked once by a change since, so that a change takes them as checked by their
// stamps (Checked.txt) instead of reading them. Each round puts One back.
void BM_Patch1000TrackedSettled(benchmark::State& state) {
    static const Tracked few(10), many(1000);
    static const bool settled = [] {
        ::usleep(1'100'000);
        for (const Tracked* tracked : {&few, &many}) {
            SpawnSeconds({kQmm, "--folder", tracked->base, "patch", "One"});
            SpawnSeconds({kQmm, "--folder", tracked->base, "unpatch", "One"});
        }
        return true;
    }();
    (void)settled;
    Rounds rounds;
    for (auto _ : state) {
        const double large = SpawnSeconds({kQmm, "--folder", many.base, "patch", "One"});
        const double small = SpawnSeconds({kQmm, "--folder", few.base, "patch", "One"});
        SpawnSeconds({kQmm, "--folder", many.base, "unpatch", "One"});
        SpawnSeconds({kQmm, "--folder", few.base, "unpatch", "One"});
        state.SetIterationTime(large);
        rounds.Add(large, small);
    }
    rounds.Report(state, "tracked_1000", "tracked_10");
}
BENCHMARK(BM_Patch1000TrackedSettled)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

void BM_VerifyTracked(benchmark::State& state) {
    static const Tracked few(1000), many(4000);
    Rounds rounds;
    for (auto _ : state) {
        const double large = SpawnSeconds({kQmm, "--folder", many.base, "verify"});
        const double small = SpawnSeconds({kQmm, "--folder", few.base, "verify"});
        state.SetIterationTime(large);
        // Per file: linear growth gives 1.
        rounds.Add(large / 4, small);
    }
    rounds.Report(state, "tracked_4000_per_quarter", "tracked_1000");
}
BENCHMARK(BM_VerifyTracked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
