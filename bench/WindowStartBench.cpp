// Opening the manager window (and the editor on a mod) with 1 MB texts without a line break,
// against opening the same window on the same mods with short texts. Each run builds the
// window, shows it and draws it once, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>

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
