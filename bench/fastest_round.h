// Timing a piece of work by its fastest of a few rounds, for work short enough that one
// round is disturbed by the rest of the machine. The benchmark using it is registered with
// UseManualTime().
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tessary::bench {

inline constexpr int kRoundsPerIteration = 5;

// Runs work kRoundsPerIteration times per iteration and reports the fastest round.
template <typename Work>
void timeFastestRound(benchmark::State& state, Work work) {
  for (auto _ : state) {
    double fastest = 0;
    for (int round = 0; round < kRoundsPerIteration; ++round) {
      const auto start = std::chrono::steady_clock::now();
      work();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (round == 0 || took.count() < fastest) fastest = took.count();
    }
    state.SetIterationTime(fastest);
  }
}

}  // namespace tessary::bench
