// LoadModFile and SaveModFile of a mod with 254 functions whose Find and custom texts are
// values of many lines. Baselines: a literal load that runs FindRecord over the whole text for
// every record (about 4 N + 3 scans), and for the save a plain write of the same bytes, taking
// turns with it (the ratio of the medians).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "BenchTiming.h"
#include "editing/EditorModel.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "support/ModBuilder.h"

using namespace qmm;

namespace {

constexpr int kFunctions = 254;

// Joins numbered lines with "\r\n" until there are enough bytes, then cuts to exactly that many.
// The seed is in each line, so values of different seeds differ. bytes must be above 0, since
// back() needs a last character.
std::string Value(std::size_t bytes, int seed) {
    std::string value;
    for (int line = 0; value.size() < bytes; ++line) {
        if (!value.empty()) value += "\r\n";
        value += "Line " + std::to_string(line) + " of value " + std::to_string(seed) +
                 ": Speed = 1, Armour = 2, Range = 3, Name = \"unit\"";
    }
    value.resize(bytes);
    // The cut can fall inside a "\r\n"; a lone "\r" at the end would no longer be a whole line
    // break.
    if (value.back() == '\r') value.back() = '.';
    return value;
}

// Holds 2 * 254 + 1 = 509 values, so 4096 bytes a value make a text of about 2 MiB. The seeds n,
// -n and 0 keep the values apart, and even functions are AddAfter, odd ones Replace.
std::string ModText(std::size_t valueBytes) {
    ModBuilder mod;
    for (int n = 1; n <= kFunctions; ++n)
        mod.Function({"data\\units\\file" + std::to_string(n) + ".ini",
                      n % 2 == 0 ? "AddAfter" : "Replace", Value(valueBytes, n),
                      Value(valueBytes, -n)});
    return mod.Name("Benchmark").Desc(Value(valueBytes, 0)).Text();
}

struct Fixture {
    // Declared before path, which is initialised from it. Destroying the fixture removes the
    // folder, so a path taken from it is good just as long as the fixture lives.
    QTemporaryDir dir;
    QString path;
    explicit Fixture(std::size_t valueBytes) : path(dir.filePath(QStringLiteral("mod.txt"))) {
        if (!WriteTextFile(path, ModText(valueBytes))) std::abort();
    }
};

// Builds the mod file of a size at its first use and keeps it until the process ends, so all
// benchmarks of that size load the same file and the returned reference stays valid.
Fixture& FixtureFor(std::size_t valueBytes) {
    static std::map<std::size_t, std::unique_ptr<Fixture>> fixtures;
    auto& fixture = fixtures[valueBytes];
    if (!fixture) fixture = std::make_unique<Fixture>(valueBytes);
    return *fixture;
}

// The load as written out record by record: every value is its own scan of the whole text.
void LiteralLoad(Veriables& vars, const QString& path) {
    vars.WorkText = *ReadTextFile(path);
    const std::string& text = vars.WorkText;
    vars.ModNameText = FindRecord("ModName", text);
    vars.ModDescText = FindRecord("ModDesc", text);
    vars.FuncAmount = FindRecord("Amount", text);
    const int count = std::stoi(vars.FuncAmount);
    for (int n = 1; n <= count; ++n) {
        const auto number = std::to_string(n);
        vars.FuncFile[n] = FindRecord("File" + number, text);
        vars.FuncType[n] = FindRecord("Type" + number, text);
        // The type has to be read first, as it picks the key of the custom text: function 1 is a
        // Replace and has Replace1, function 2 is an AddAfter and has Add2.
        const bool add = vars.FuncType[n] != "Replace";
        vars.FuncOrig[n] = FindRecord("Find" + number, text);
        vars.FuncCustom[n] = FindRecord((add ? "Add" : "Replace") + number, text);
    }
}

// The least time is the one least disturbed by other work on the machine. runs must be at least 1,
// or the starting value 1e300 comes back.
double BestOf(int runs, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(run));
    return best;
}

double LiteralLoadSeconds(std::size_t valueBytes) {
    static std::map<std::size_t, double> cache;
    // The library may call a benchmark function several times while it settles the number of
    // iterations; the slow baseline is measured once for each size.
    if (!cache.count(valueBytes)) {
        Veriables vars;
        const auto& path = FixtureFor(valueBytes).path;
        cache[valueBytes] = BestOf(3, [&] { LiteralLoad(vars, path); });
    }
    return cache[valueBytes];
}

double LoadSeconds(std::size_t valueBytes) {
    Veriables vars;
    EditorModel model(vars, GameFolder(FixtureFor(valueBytes).dir.path()));
    model.SetModFileLoc(FixtureFor(valueBytes).path);
    return BestOf(10, [&] {
        if (!model.LoadModFile()) std::abort();
    });
}

void BM_LoadModFile(benchmark::State& state) {
    const auto valueBytes = std::size_t(state.range(0));
    Veriables vars;
    EditorModel model(vars, GameFolder(FixtureFor(valueBytes).dir.path()));
    model.SetModFileLoc(FixtureFor(valueBytes).path);
    double total = 0;
    for (auto _ : state) {
        total += Seconds([&] {
            if (!model.LoadModFile()) std::abort();
        });
    }
    const double each = total / double(state.iterations());
    // Worked out after the loop, so the baseline is not in the benchmark's own time. It sets the
    // best of three literal loads against the mean of these loads.
    state.counters["x_faster_than_literal"] = LiteralLoadSeconds(valueBytes) / each;
    // Doubling the value size: the best time of this load over that of half the size.
    if (valueBytes >= 2 * 1024)
        state.counters["time_vs_half_size"] = LoadSeconds(valueBytes) / LoadSeconds(valueBytes / 2);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(vars.WorkText.size()));
}
BENCHMARK(BM_LoadModFile)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_LiteralLoad(benchmark::State& state) {
    const auto valueBytes = std::size_t(state.range(0));
    Veriables vars;
    for (auto _ : state) LiteralLoad(vars, FixtureFor(valueBytes).path);
}
BENCHMARK(BM_LiteralLoad)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(2);

// Save and the plain write of the same bytes take turns, so that both meet the same disk.
void BM_SaveModFile(benchmark::State& state) {
    const auto valueBytes = std::size_t(state.range(0));
    Veriables vars;
    EditorModel model(vars, GameFolder(FixtureFor(valueBytes).dir.path()));
    model.SetModFileLoc(FixtureFor(valueBytes).path);
    if (!model.LoadModFile()) std::abort();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("saved.txt"));
    const std::string bytes = vars.WorkText;
    std::vector<double> saves, writes;
    for (auto _ : state) {
        const double save = Seconds([&] {
            if (!model.SaveModFile(target)) std::abort();
        });
        state.SetIterationTime(save);
        saves.push_back(save);
        writes.push_back(Seconds([&] {
            if (!WriteTextFile(target, bytes)) std::abort();
        }));
    }
    // The ratio holds for equal bytes, so the run stops if saving has changed the loaded text that
    // the plain write used.
    if (vars.WorkText != bytes) std::abort();
    std::sort(saves.begin(), saves.end());
    std::sort(writes.begin(), writes.end());
    // After sorting, index size / 2 is the median, or the upper of the two middle values for an
    // even count: the third of four.
    state.counters["x_time_of_plain_write"] = saves[saves.size() / 2] / writes[writes.size() / 2];
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
// Manual time, because the loop also does the plain write, which must not count as saving.
BENCHMARK(BM_SaveModFile)->Arg(4096)->Arg(8192)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
