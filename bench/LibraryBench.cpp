// The mod library on a game folder of 2,000 mods (200 installed, each file changed by 100 of
// them, 40 pairs in conflict): opening it (the rows built from the disk and the table's model
// filled, with and without the conflicts) and one keystroke of the filter, each against a plain
// baseline of the same run: reading the mod list file, reading every definition file, and a plain
// search of the names.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "BenchTiming.h"
#include "commands/LibraryRows.h"
#include "commands/Loadout.h"
#include "library/LibraryModel.h"
#include "library/LibraryWindow.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "platform/TextFile.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"

using namespace qmm;

namespace {

constexpr int kMods = 2000;
// Mod i has its line in file i % 20, which makes 2000 / 20 = 100 lines a file.
constexpr int kFiles = 20;
constexpr int kInstalledEvery = 10;

// Four digits with leading zeros make the order of the names the order of the numbers, and let
// "mod 12" fit the hundred names from Mod 1200 to Mod 1299.
std::string ModName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Mod %04d", i);
    return name;
}

struct Fixture {
    QTemporaryDir dir;
    GameFolder folder{dir.path()};

    Fixture() {
        QDir(dir.path()).mkpath(QStringLiteral("Mods"));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        std::vector<std::string> files(kFiles);
        std::string list;
        for (int i = 0; i < kMods; ++i) {
            const std::string own = "key_" + std::to_string(i);
            // Each mod gets a line of its own, also a rival that changes another one; the line of
            // a rival is then left for no mod to replace.
            files[std::size_t(i % kFiles)] += own + " = 1\r\n";
            // One mod in fifty replaces the line of the one before it: a conflict.
            const bool rival = i % 50 == 1;
            // True for i = 1, 51, 101 up to 1951, so 40 mods. Mod 51 replaces key_50 and must name
            // the file of that line, file10, where its own line is in file11.
            const std::string key = rival ? "key_" + std::to_string(i - 1) : own;
            const int file = rival ? i - 1 : i;
            const std::string target = "data\\file" + std::to_string(file % kFiles) + ".ini";
            const std::string text = ModBuilder({{target, "Replace", key + " = 1", key + " = 2"}})
                                         .Name(ModName(i))
                                         .Desc("Changes " + key + " of " + target)
                                         .Text();
            if (!WriteTextFile(*folder.ModsFile(ModName(i) + ".txt"), text)) std::abort();
            list += ModName(i) + "\r\n";
        }
        for (int f = 0; f < kFiles; ++f)
            if (!WriteTextFile(QDir(dir.path()).filePath(QStringLiteral("data/file%1.ini").arg(f)),
                               files[std::size_t(f)]))
                std::abort();
        if (!WriteTextFile(folder.ModListPath(), list)) std::abort();
        std::vector<std::string> installed;
        // Takes 0, 10, 20 and so on, 200 mods, whose lines all lie in file0 and file10, 100 in
        // each. No rival is among them, as their numbers end in 1, so each conflict is between an
        // installed mod and one that is not.
        for (int i = 0; i < kMods; i += kInstalledEvery) installed.push_back(ModName(i));
        // The definitions, the data files and the list have to be on disk by now, since this
        // patches the folder for real. A failure prints its message and aborts, so that nothing is
        // measured on a half-built folder.
        const auto patched = PatchMods(folder, installed, true, {false, "Patch", "bench"});
        if (patched.result != CommandResult::Done) {
            std::fprintf(stderr, "%s\n", patched.message.c_str());
            std::abort();
        }
    }
};

// Built at the first call and shared by the benchmarks, which take it before their loops so that
// building it is not timed. They must leave the folder as it is, or the later ones would measure
// something else.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadModList(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    for (auto _ : state) {
        auto text = ReadManagerFile(fixture.folder.ModListPath());
        benchmark::DoNotOptimize(ModNames(*text));
    }
}
BENCHMARK(BM_ReadModList)->Unit(benchmark::kMillisecond);

void BM_ReadEveryDefinition(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    for (auto _ : state)
        for (int i = 0; i < kMods; ++i)
            benchmark::DoNotOptimize(
                ReadManagerFile(*fixture.folder.ModsFile(ModName(i) + ".txt")));
}
BENCHMARK(BM_ReadEveryDefinition)->Unit(benchmark::kMillisecond);

// The rows from the disk and the sorted model filled; range(0): with the conflicts.
void BM_OpenRows(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    for (auto _ : state) {
        // Model and proxy are made inside the loop, so each iteration starts empty, and making and
        // destroying them is part of the time.
        LibraryModel model;
        QSortFilterProxyModel shown;
        shown.setSourceModel(&model);
        shown.setSortRole(LibraryModel::kSortRole);
        auto library = ReadLibrary(fixture.folder, state.range(0) != 0);
        model.SetLibrary(std::move(*library));
        shown.sort(LibraryModel::Order);
        // Reading the first cell makes the proxy have its sorted rows ready, so no work is put off
        // past the measurement.
        benchmark::DoNotOptimize(shown.index(0, 0).data());
    }
}
BENCHMARK(BM_OpenRows)->ArgName("conflicts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole window, built, shown and drawn once; range(0): until its conflicts, worked out beside
// it, are in the table too. Closing it (waiting for them) is not counted.
void BM_OpenWindow(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    FakePrompts prompts;
    for (auto _ : state) {
        auto window = std::make_unique<LibraryWindow>(nullptr, fixture.folder, prompts);
        window->show();
        // grab draws the window into a pixmap, so the painting is counted even where no screen
        // shows it.
        benchmark::DoNotOptimize(window->grab());
        if (state.range(0) != 0) {
            const LibraryModel* model = window->Model();
            // One row with a conflict is enough to end the wait. The fixture has 40 such pairs, so
            // a correct run gets there.
            const auto has = [model] {
                for (const auto& row : model->Rows().rows)
                    if (!row.conflicts.empty()) return true;
                return false;
            };
            QElapsedTimer waited;
            waited.start();
            // The conflicts reach the model through the event loop, so events must be handled
            // here; a plain sleep would wait for nothing. After 30 seconds the benchmark is given
            // up with an error.
            while (!has()) {
                if (waited.elapsed() > 30'000) return state.SkipWithError("no conflicts came");
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->ArgName("conflicts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A keystroke: the filter goes from "Mod 12" to "Mod 123" and back.
void BM_FilterKeystroke(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    LibraryModel model;
    QSortFilterProxyModel shown;
    shown.setSourceModel(&model);
    shown.setSortRole(LibraryModel::kSortRole);
    shown.setFilterRole(LibraryModel::kFilterRole);
    shown.setFilterKeyColumn(LibraryModel::Name);
    shown.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Loaded and sorted before the loop, so an iteration pays for the change of filter alone.
    model.SetLibrary(std::move(*ReadLibrary(fixture.folder)));
    shown.sort(LibraryModel::Order);
    bool longer = false;
    for (auto _ : state) {
        // The first iteration goes from no filter to the longer text. After that narrowing and
        // widening take turns, so the time is a mean of both.
        longer = !longer;
        shown.setFilterFixedString(longer ? QStringLiteral("mod 123") : QStringLiteral("mod 12"));
        benchmark::DoNotOptimize(shown.rowCount());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The plain search the keystroke stands on: every name and description searched once.
void BM_PlainSearch(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    const auto library = ReadLibrary(fixture.folder, false);
    QStringList texts;
    // The texts are turned into QString before the loop, so the search alone is timed. The "\n"
    // keeps a match from running from the name into the description.
    for (const auto& row : library->rows)
        texts << QString::fromStdString(row.name + "\n" + row.description);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        const QString typed = longer ? QStringLiteral("mod 123") : QStringLiteral("mod 12");
        int found = 0;
        for (const auto& text : texts) found += text.contains(typed, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform when it is built. A value set by
    // the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Keeps the time of each run under its full name. The names asked for below must match it,
    // with the "conflicts:" part that ArgName adds; a benchmark left out by a filter makes its
    // ratios 0.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("rows + model, no conflicts / reading the mod list: %.1fx\n",
                reporter.Ratio("BM_OpenRows/conflicts:0", "BM_ReadModList"));
    std::printf("rows + model, no conflicts / reading every definition: %.2fx\n",
                reporter.Ratio("BM_OpenRows/conflicts:0", "BM_ReadEveryDefinition"));
    std::printf("rows + model, with conflicts / reading every definition: %.2fx\n",
                reporter.Ratio("BM_OpenRows/conflicts:1", "BM_ReadEveryDefinition"));
    std::printf("the whole window shown / reading every definition: %.2fx\n",
                reporter.Ratio("BM_OpenWindow/conflicts:0", "BM_ReadEveryDefinition"));
    std::printf("the whole window with its conflicts / reading every definition: %.2fx\n",
                reporter.Ratio("BM_OpenWindow/conflicts:1", "BM_ReadEveryDefinition"));
    std::printf("a filter keystroke / a plain search of the same texts: %.1fx\n",
                reporter.Ratio("BM_FilterKeystroke", "BM_PlainSearch"));
    benchmark::Shutdown();
    return 0;
}
