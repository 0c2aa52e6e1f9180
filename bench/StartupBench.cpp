// qmm's start as a whole process, against a program linked with Qt Core alone (QtCoreOnly)
// run the same way in the same round: qmm --version, and qmm status on a small game folder.
// libgit2 and libarchive are loaded only by the commands that need them, so neither run pays
// for them. Each ratio is the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "ProcessRun.h"

namespace {

const std::string kQmm = QMM_CLI_PATH;
const std::string kQtCoreOnly = QMM_QT_CORE_ONLY_PATH;

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
}

void BM_Version(benchmark::State& state) {
    Rounds rounds;
    for (auto _ : state) {
        const double qmm = SpawnSeconds({kQmm, "--version"});
        const double floor = SpawnSeconds({kQtCoreOnly});
        state.SetIterationTime(qmm);
        rounds.Add(qmm, floor);
    }
    rounds.Report(state, "qmm", "qt_core_only");
}
BENCHMARK(BM_Version)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

void BM_StatusSmallFolder(benchmark::State& state) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Mods"));
    Put(dir.path() + "/Mods/!Mods.txt", "Longer Bows\r\nStronger Walls");
    Put(dir.path() + "/Mods/!Active.txt", "<Name='Longer Bows'><Data>Enabled</Data>\r\n");
    const std::string folder = dir.path().toStdString();
    Rounds rounds;
    for (auto _ : state) {
        const double qmm = SpawnSeconds({kQmm, "--folder", folder, "status", "Longer Bows"});
        const double floor = SpawnSeconds({kQtCoreOnly});
        state.SetIterationTime(qmm);
        rounds.Add(qmm, floor);
    }
    rounds.Report(state, "qmm", "qt_core_only");
}
BENCHMARK(BM_StatusSmallFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

}  // namespace

BENCHMARK_MAIN();
