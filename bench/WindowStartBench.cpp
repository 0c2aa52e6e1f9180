// Opening the manager window (and the editor on a mod) with 1 MB texts without a line break,
// against opening the same window on the same mods with short texts. Each run builds the
// window, shows it and draws it once, offscreen.
// BM_OpenManagerMods: the manager's start on 20,000 mods (every second one installed, each
// with its definition in Mods) against its start on 20 mods, both in each round; ratio is the
// median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "editor/ModMaker.h"
#include "manager/Main.h"
#include "platform/TextFile.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"

using namespace qmm;

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

enum class Texts { Short, LongDescription, LongListLine };

// A game folder whose first mod has the description, and whose list has a second name.
struct Fixture {
    QTemporaryDir dir;
    GameFolder folder{dir.path()};

    explicit Fixture(Texts texts) {
        QDir(dir.path()).mkpath(QStringLiteral("Mods"));
        const std::string other = texts == Texts::LongListLine ? std::string(kMegabyte, 'n') : "B";
        const std::string mod =
            ModBuilder()
                .Name("A mod")
                .Desc(texts == Texts::LongDescription ? std::string(kMegabyte, 'd')
                                                      : "A short description")
                .Text();
        if (!WriteTextFile(folder.ModListPath(), "A\r\n" + other) ||
            !WriteTextFile(*folder.ModsFile("A.txt"), mod))
            std::abort();
    }
    QString ModPath() const { return *folder.ModsFile("A.txt"); }
};

Fixture& FixtureFor(Texts texts) {
    static std::map<Texts, std::unique_ptr<Fixture>> fixtures;
    auto& fixture = fixtures[texts];
    if (!fixture) fixture = std::make_unique<Fixture>(texts);
    return *fixture;
}

void BM_OpenManager(benchmark::State& state) {
    const Fixture& fixture = FixtureFor(Texts(state.range(0)));
    FakePrompts prompts;
    for (auto _ : state) {
        Veriables vars;
        Main window(vars, fixture.folder, prompts);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_OpenManager)
    ->ArgName("texts")
    ->Arg(int(Texts::Short))
    ->Arg(int(Texts::LongDescription))
    ->Arg(int(Texts::LongListLine))
    ->Unit(benchmark::kMillisecond);

void BM_OpenEditor(benchmark::State& state) {
    const Fixture& fixture = FixtureFor(Texts(state.range(0)));
    FakePrompts prompts;
    for (auto _ : state) {
        Veriables vars;
        vars.EditExisting = true;
        vars.EditPath = fixture.ModPath();
        ModMaker window(vars, fixture.folder, prompts);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_OpenEditor)
    ->ArgName("texts")
    ->Arg(int(Texts::Short))
    ->Arg(int(Texts::LongDescription))
    ->Unit(benchmark::kMillisecond);

// A game folder of count mods, each with a short definition, every second one installed.
struct ManyMods {
    QTemporaryDir dir;
    GameFolder folder{dir.path()};

    explicit ManyMods(int count) {
        QDir(dir.path()).mkpath(QStringLiteral("Mods"));
        std::string list, registry;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Mod %05d", i);
            if (!list.empty()) list += "\r\n";
            list += name;
            if (i % 2 == 0) registry += "<Name='" + std::string(name) + "'><Data>Enabled</Data>\r\n";
            const auto mod = ModBuilder({{"data\\a.ini", "Replace", "A = 1", "A = 2"}})
                                 .Name(name)
                                 .Desc("A short description")
                                 .Text();
            Put(dir.path() + "/Mods/" + QString::fromLatin1(name) + ".txt", mod);
        }
        Put(dir.path() + "/Mods/!Mods.txt", list);
        Put(dir.path() + "/Mods/!Active.txt", registry);
    }

    // Setting up is no part of a figure: plain writes, without the manager's syncs.
    static void Put(const QString& path, const std::string& bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            std::abort();
    }
};

double OpenSeconds(const GameFolder& folder, FakePrompts& prompts) {
    return Seconds([&] {
        Veriables vars;
        Main window(vars, folder, prompts);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    });
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_OpenManagerMods(benchmark::State& state) {
    static const ManyMods few(20), many(20000);
    FakePrompts prompts;
    std::vector<double> ratios, fewMs, manyMs;
    for (auto _ : state) {
        const double small = OpenSeconds(few.folder, prompts);
        const double large = OpenSeconds(many.folder, prompts);
        state.SetIterationTime(large);
        fewMs.push_back(small * 1e3);
        manyMs.push_back(large * 1e3);
        ratios.push_back(large / small);
    }
    state.counters["mods_20_ms"] = Median(fewMs);
    state.counters["mods_20000_ms"] = Median(manyMs);
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_OpenManagerMods)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("manager, 1 MB description / short texts: %.1fx\n",
                reporter.Ratio("BM_OpenManager/texts:1", "BM_OpenManager/texts:0"));
    std::printf("manager, 1 MB mod list line / short texts: %.1fx\n",
                reporter.Ratio("BM_OpenManager/texts:2", "BM_OpenManager/texts:0"));
    std::printf("editor, 1 MB description / short texts: %.1fx\n",
                reporter.Ratio("BM_OpenEditor/texts:1", "BM_OpenEditor/texts:0"));
    benchmark::Shutdown();
    return 0;
}
