#pragma once

#include <chrono>

// Wall-clock seconds of one call, for baselines timed outside Google Benchmark's loop.
template <class F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
