// Case-insensitive first-occurrence search over 64 MiB, as ratios measured in the same run:
// to memchr over the same buffer, and repetitive text to the near-miss case.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchTiming.h"
#include "text/NoCaseSearch.h"

using namespace qmm;

namespace {

constexpr std::size_t kSize = 64u << 20;

// Ini-like lines that share the needle's start and end: every tenth line passes both probes.
const std::string& NearMissText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(kSize + 64);
        char line[64];
        for (unsigned i = 0; t.size() < kSize - 4096; ++i) {
            const int n = std::snprintf(line, sizeof line, "[Unit%u]\r\nPrimaryDamage = 1%03u\r\n",
                                        i, (i * 7) % 1000 == 500 ? 501 : (i * 7) % 1000);
            t.append(line, static_cast<std::size_t>(n));
        }
        t += "[Last]\r\nPRIMARYDAMAGE = 1500\r\n";
        t.resize(kSize, ' ');
        return t;
    }();
    return text;
}

constexpr std::string_view kNeedle = "primarydamage = 1500";

template <std::size_t (*Find)(std::string_view, std::string_view, std::size_t)>
void NearMiss(benchmark::State& state) {
    const auto& text = NearMissText();
    double ours = 0, memchrTime = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        const double t = Seconds([&] { at = Find(text, kNeedle, 0); });
        benchmark::DoNotOptimize(at);
        const void* hit = nullptr;
        memchrTime += Seconds([&] { hit = std::memchr(text.data(), '\x01', text.size()); });
        benchmark::DoNotOptimize(hit);
        ours += t;
        state.SetIterationTime(t);
        if (at == std::string::npos || at < kSize - 8192) state.SkipWithError("wrong match");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["GB/s"] = static_cast<double>(state.iterations() * kSize) / ours / 1e9;
    state.counters["memchr_GB/s"] =
        static_cast<double>(state.iterations() * kSize) / memchrTime / 1e9;
    state.counters["ratio_to_memchr"] = memchrTime / ours;
}

std::size_t Dispatched(std::string_view h, std::string_view n, std::size_t from) {
    return FindNoCase(h, n, from);
}
std::size_t Portable(std::string_view h, std::string_view n, std::size_t from) {
    return FindNoCasePortable(h, n, from);
}

// 0: 'a' x 1000 + 'b' over 64 MiB of 'a'. 1: a 'b' in the middle instead. 2: "ab" repeated
// with a needle that passes both probes at every other byte and fails only in its middle, so
// checking candidates would be quadratic; the probe moves to where they fail. 3: like lines,
// "Rate = 10" over and over and "rate = 30" looked for, which passes the first probes on every
// line.
std::string RepetitiveText(std::int64_t shape) {
    if (shape < 2) return std::string(kSize, 'a');
    if (shape == 3) {
        std::string text;
        text.reserve(kSize + 16);
        while (text.size() < kSize - 64) text += "Rate = 10\r\n";
        return text + "Rate = 30\r\n";
    }
    std::string text;
    text.reserve(kSize);
    while (text.size() < kSize) text += "ab";
    return text;
}

std::string RepetitiveNeedle(std::int64_t shape) {
    if (shape == 0) return std::string(1000, 'a') + "b";
    if (shape == 1) return std::string(500, 'a') + "b" + std::string(499, 'a');
    if (shape == 3) return "rate = 30";
    std::string needle;
    for (int i = 0; i < 250; ++i) needle += "ab";
    needle += "bb";
    for (int i = 0; i < 249; ++i) needle += "ab";
    return needle;
}

void Repetitive(benchmark::State& state) {
    const std::string text = RepetitiveText(state.range(0));
    const std::string needle = RepetitiveNeedle(state.range(0));
    const auto& near = NearMissText();
    double repetitive = 0, nearMiss = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        const double t = Seconds([&] { at = FindNoCase(text, needle); });
        benchmark::DoNotOptimize(at);
        nearMiss += Seconds([&] { at = FindNoCase(near, kNeedle); });
        benchmark::DoNotOptimize(at);
        repetitive += t;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["ratio_to_near_miss"] = repetitive / nearMiss;
}

}  // namespace

BENCHMARK_TEMPLATE(NearMiss, Dispatched)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(NearMiss, Portable)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Repetitive)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
