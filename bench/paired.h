#pragma once
// The benchmarks of one program as rows against a baseline: every benchmark runs several times,
// the repetitions of all of them interleaved, and each row then prints its median, its
// baseline's median and the ratio of the two repetition by repetition (min, median, max), so that
// a row stands against its baseline measured at the same moment on a shared machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace paired {

struct Row {
    const char* row;      // "BM_Name" or "BM_Name/arg", as the benchmark is registered
    const char* baseline; // the same, of the benchmark it is measured against
    double work = 1;      // how many times the baseline's work the row does (per-scan cost rows)
    const char* goal = "-";
};

class Collector : public benchmark::ConsoleReporter {
public:
    // Every repetition is kept; the console shows only their aggregates when there are some.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
                continue;
            }
            if (run.error_occurred)
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            times[key].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)); // seconds
        }
        ConsoleReporter::ReportRuns(aggregates.empty() ? runs : aggregates);
    }
    std::map<std::string, std::vector<double>> times;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the benchmarks (five interleaved repetitions each unless the command line says otherwise)
// and prints the rows.
inline int Run(int argc, char** argv, const std::vector<Row>& rows)
{
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(interleaved);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\n%-58s %11s %11s   %-17s   goal\n", "row  vs baseline", "row median", "base median",
                "row/base min median max");
    for (const Row& row : rows) {
        const auto a = collector.times.find(row.row);
        const auto b = collector.times.find(row.baseline);
        if (a == collector.times.end() || b == collector.times.end())
            continue; // filtered out, or skipped
        std::vector<double> ratios;
        for (size_t i = 0; i < a->second.size() && i < b->second.size(); ++i)
            ratios.push_back(a->second[i] / b->second[i] / row.work);
        if (ratios.empty())
            continue;
        const std::string name = std::string(row.row) + "  vs " + row.baseline
            + (row.work != 1 ? " (per unit of work)" : "");
        std::printf("%-58s %8.2f ms %8.2f ms   %5.2f %5.2f %5.2f   %s\n", name.c_str(), median(a->second) * 1e3,
                    median(b->second) * 1e3, *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()), row.goal);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace paired
