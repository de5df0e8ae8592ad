// A measured piece and its floor run by turns in each iteration, so that
// both meet the same load of a shared machine.
#pragma once

#include <benchmark/benchmark.h>

namespace byturns {

// Each of floor and measured returns the seconds it took, or a negative
// number when it failed, having skipped the benchmark. The iteration's time
// is the measured one's; the counter "ratio" is the sum of its times over
// the floor's.
template <typename Floor, typename Measured>
void Run(benchmark::State& state, Floor floor, Measured measured) {
    double floorSum = 0, measuredSum = 0;
    for (auto _ : state) {
        const double floorSeconds = floor();
        const double seconds = floorSeconds < 0 ? -1 : measured();
        if (floorSeconds < 0 || seconds < 0) break;
        floorSum += floorSeconds;
        measuredSum += seconds;
        state.SetIterationTime(seconds);
    }
    if (floorSum > 0) state.counters["ratio"] = measuredSum / floorSum;
}

}  // namespace byturns
