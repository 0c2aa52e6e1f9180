#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Wall-clock seconds of one call, for baselines timed outside Google Benchmark's loop.
template <class F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps each run's time so that a benchmark's main can print ratios of its runs at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            m_counters[run.benchmark_name()] = run.counters;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Time of run a over time of run b, or 0 when either did not run.
    double Ratio(const std::string& a, const std::string& b) const {
        const auto x = m_times.find(a), y = m_times.find(b);
        return x != m_times.end() && y != m_times.end() && y->second > 0 ? x->second / y->second
                                                                         : 0.0;
    }

    // The same of a counter of theirs (a median where the mean time misleads).
    double Ratio(const std::string& a, const std::string& b, const std::string& counter) const {
        const auto x = m_counters.find(a), y = m_counters.find(b);
        if (x == m_counters.end() || y == m_counters.end()) return 0.0;
        const auto u = x->second.find(counter), v = y->second.find(counter);
        return u != x->second.end() && v != y->second.end() && v->second > 0 ? u->second / v->second
                                                                             : 0.0;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, benchmark::UserCounters> m_counters;
};
