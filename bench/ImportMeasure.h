// ImportMeasure: times an import of one file and reports the heap peak it reached and the
// triangles it made, as the import benchmarks count them. Include it after HeapAccounting.h,
// in the one source file of a benchmark executable that includes that.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "HeapAccounting.h"

namespace QOR::Bench {

// Runs the import once per iteration; an import that makes no triangles failed and ends
// the benchmark with an error.
inline void MeasureImport(benchmark::State& state, const std::string& path,
                          const std::function<int64_t(const std::string&)>& import) {
    double peak = 0;
    int64_t triangles = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        triangles = import(path);
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
        if (triangles == 0) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["peak_MB"] = peak;
    if (triangles > 0) state.counters["triangles"] = double(triangles);
}

}  // namespace QOR::Bench
