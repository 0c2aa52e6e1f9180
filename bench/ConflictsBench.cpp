// The conflicts of 200 mods on one 16 MiB file (about 20,000 pairs), as a ratio measured in the
// same run to the least any answer costs: each mod's text to find searched for once in the file.
// Three loads: one-line Replace mods on consecutive lines (no pair), AddAfter mods on one anchor
// (every pair), and Replace mods of one line (every pair: each takes the others' text away).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "patching/OrderConflicts.h"
#include "text/NoCaseSearch.h"

using namespace qmm;

namespace {

constexpr std::size_t kSize = 16u << 20;
constexpr int kMods = 200;

std::string Key(int i) {
    char key[32];
    std::snprintf(key, sizeof key, "Strength%05d = 1", i);
    return key;
}

// INI-like lines; the mods' lines sit in the middle.
const std::string& Ini() {
    static const std::string text = [] {
        std::string t;
        t.reserve(kSize + 64);
        char line[64];
        for (int i = 0; t.size() < kSize; ++i) {
            const int n = std::snprintf(line, sizeof line, "[Unit%d]\r\nSpeed = %d\r\n", i, i % 9);
            t.append(line, static_cast<std::size_t>(n));
            if (t.size() > kSize / 2 && t.size() < kSize / 2 + 64)
                for (int k = 0; k < kMods; ++k) t += Key(k) + "\r\n";
        }
        return t;
    }();
    return text;
}

enum Load { ConsecutiveLines, OneAnchor, OneLine };

std::vector<ModOnText> Mods(Load load) {
    std::vector<ModOnText> mods;
    for (int k = 0; k < kMods; ++k) {
        ModFunction function;
        if (load == OneLine) {
            function.type = "Replace";
            function.find = Key(0);
            function.replace = "Replaced" + std::to_string(k) + " = 1";
        } else if (load == OneAnchor) {
            function.type = "AddAfter";
            function.find = Key(0);
            function.add = "Added" + std::to_string(k) + " = 1";
        } else {
            function.type = "Replace";
            function.find = Key(k);
            function.replace = Key(k) + "0";
        }
        mods.push_back({{function}, true});
    }
    return mods;
}

void Conflicts(benchmark::State& state) {
    const auto load = Load(state.range(0));
    const PieceText text(Ini());
    const auto mods = Mods(load);
    double ours = 0, searches = 0;
    std::size_t pairs = 0;
    for (auto _ : state) {
        const double t = Seconds([&] { pairs = FindOrderConflicts(text, "\r\n", mods).size(); });
        searches += Seconds([&] {
            for (const auto& mod : mods)
                benchmark::DoNotOptimize(FindNoCase(Ini(), mod.functions[0].find));
        });
        ours += t;
        state.SetIterationTime(t);
    }
    const std::size_t expected =
        load != ConsecutiveLines ? std::size_t(kMods) * (kMods - 1) / 2 : 0;
    if (pairs != expected) state.SkipWithError("wrong pairs");
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["ratio_to_searches"] = ours / searches;
}

}  // namespace

BENCHMARK(Conflicts)
    ->Arg(ConsecutiveLines)
    ->Arg(OneAnchor)
    ->Arg(OneLine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
