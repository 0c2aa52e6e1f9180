// Reading a journal at recovery, as ratios measured in the same run: to the previous version's
// reading (FindRecord of each record), and of four times the entries to the entries, so that a
// damaged or huge journal costs linear time.
// The journals are damaged in their last record, so recovery reads all of them and refuses.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "BenchTiming.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "platform/journal/Recovery.h"
#include "records/SaveSystem.h"

using namespace qmm;

namespace {

struct Fixture {
    QTemporaryDir dir;
    GameFolder folder{dir.path()};

    explicit Fixture(int entries) {
        QDir(dir.path()).mkpath(QStringLiteral("Mods"));
        std::string text = "### Pending change of Quorrin's Mod Manager ###";
        AppendRecord(text, "State", "committed");
        AppendRecord(text, "Count", std::to_string(entries));
        for (int i = 1; i <= entries; ++i) {
            const auto n = std::to_string(i);
            const auto path =
                QFile::encodeName(dir.path() + "/data/file" + QString::number(i) + ".ini");
            AppendRecord(text, "Staged" + n, (path + ".qmm-staged").toHex().toStdString());
            AppendRecord(text, "Target" + n, path.toHex().toStdString());
            AppendRecord(
                text, "Name" + n,
                QByteArray("data/file" + QByteArray::number(i) + ".ini").toHex().toStdString());
            AppendRecord(text, "Hash" + n, i == entries ? "bad" : std::string(64, 'a'));
        }
        QFile file(JournalPath(folder));
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), qint64(text.size()));
    }
};

// The reading of the previous version, as a baseline: FindRecord of each record over the whole
// text, quadratic in the entries.
void BM_FindRecordPerEntry(benchmark::State& state) {
    const int entries = int(state.range(0));
    Fixture fixture(entries);
    const auto text = *ReadTextFile(JournalPath(fixture.folder));
    for (auto _ : state) {
        std::size_t found = FindRecord("State", text).size() + FindRecord("Count", text).size();
        for (int i = 1; i <= entries; ++i) {
            const auto n = std::to_string(i);
            found += FindRecord("Staged" + n, text).size() + FindRecord("Target" + n, text).size();
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_RecoverDamagedJournal(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    const auto lock = FolderLock::Take(fixture.folder);
    for (auto _ : state) {
        auto recovered = RecoverJournal(fixture.folder, *lock);
        if (recovered) state.SkipWithError("a damaged journal was not refused");
        benchmark::DoNotOptimize(recovered.error().message.data());
    }
}

BENCHMARK(BM_FindRecordPerEntry)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoverDamagedJournal)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("FindRecord per entry / recovery at 2000 files: %.1fx (target: at least 10x)\n",
                reporter.Ratio("BM_FindRecordPerEntry/2000", "BM_RecoverDamagedJournal/2000"));
    std::printf("recovery 40000 / 10000 files: %.2fx (target: at most 6x; linear is 4x)\n",
                reporter.Ratio("BM_RecoverDamagedJournal/40000", "BM_RecoverDamagedJournal/10000"));
    benchmark::Shutdown();
    return 0;
}
