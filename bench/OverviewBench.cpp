// The overview rebuild against one that asks FindRecord for every name.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTiming.h"
#include "mods/ModListReader.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"

using namespace qmm;

namespace {

// A mod list and a registry in a temporary folder, both written by the constructor and removed
// with the fixture.
struct Fixture {
    QTemporaryDir dir;
    // Built from dir.path(), so dir has to stay declared before it.
    GameFolder folder{dir.path()};

    Fixture(int names, int registryLines) {
        std::string list;
        std::string registry;
        for (int i = 0; i < names; ++i) {
            if (i > 0) list += "\r\n";
            // 7919 shares no factor with 2 * names for the sizes used here, so the names are
            // distinct and out of order. With 2000 names, i = 1 gives 3919 and i = 2 gives 3838.
            list += "Mod number " + std::to_string(i * 7919 % (2 * names));
        }
        // Even numbers only: with as many lines as names, every second name is enabled (3838 is,
        // 3919 is not), so hits and misses both get timed.
        for (int i = 0; i < registryLines; ++i)
            registry += "<Name='Mod number " + std::to_string(i * 2) + "'><Data>Enabled</Data>\r\n";
        QDir(dir.path()).mkpath("Mods");
        (void)WriteTextFile(folder.ModListPath(), list);
        (void)WriteTextFile(folder.RegistryPath(), registry);
    }
};

// The literal rebuild: the registry asked once per name with a full scan.
void NaiveRebuild(const GameFolder& folder, std::string& overview) {
    // The caller reuses the string, so the round before has to go first.
    overview.clear();
    const auto list = *ReadTextFile(folder.ModListPath());
    const auto registry = *ReadTextFile(folder.RegistryPath());
    const auto names = ModNames(list);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) overview += "\r\n";
        overview += names[i] + " = " + (FindRecord(names[i], registry).empty() ? "Off" : "On");
    }
}

void BM_OverviewNaive(benchmark::State& state) {
    Fixture fixture(int(state.range(0)), int(state.range(0)));
    std::string overview;
    for (auto _ : state) {
        NaiveRebuild(fixture.folder, overview);
        benchmark::DoNotOptimize(overview.data());
    }
}

void BM_OverviewFast(benchmark::State& state) {
    Fixture fixture(int(state.range(0)), int(state.range(0)));
    // Kept across iterations, so only the first call starts with fresh state.
    Veriables vars;
    ModListState list;
    for (auto _ : state) {
        (void)RefreshModOverview(fixture.folder, vars, list);
        benchmark::DoNotOptimize(list.Overview.data());
    }
}

// The naive cost grows with names times registry lines, so it runs only at the smallest size.
BENCHMARK(BM_OverviewNaive)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewFast)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratio looks results up by registered name: a renamed function or changed Arg must be changed
    // here too.
    std::printf("naive / fast at 2000 x 2000: %.1fx (target: at least 100x)\n",
                reporter.Ratio("BM_OverviewNaive/2000", "BM_OverviewFast/2000"));
    // Twice the input: linear work gives about 2x, quadratic about 4x.
    std::printf("fast 20000 / fast 10000: %.2fx (target: at most 2.5x)\n",
                reporter.Ratio("BM_OverviewFast/20000", "BM_OverviewFast/10000"));
    benchmark::Shutdown();
    return 0;
}
