// The console report of a benchmark program that prints ratios of its runs at the end: it keeps
// each run's real time per iteration by name (runs that failed are left out, so that no ratio is
// made of them).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    bool Has(const std::string& name) const { return times.count(name) && times.at(name) > 0.0; }
    // Prints "what  slow / fast" when both ran.
    void Ratio(const char* what, const std::string& slow, const std::string& fast) const {
        if (Has(slow) && Has(fast)) std::printf("%-52s %6.2fx\n", what, times.at(slow) / times.at(fast));
    }
    std::map<std::string, double> times;
};
