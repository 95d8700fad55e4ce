/*
 * Condenses repeated runs of one engine into a single result; each median is taken on its own, so
 * the figures may stem from different runs.
 */
#include "results.h"

#include <algorithm>

namespace tunex::bench {
namespace {

template <typename Value>
Value median(std::vector<Value> values) {
  std::sort(values.begin(), values.end());
  // An even count gives the upper middle value: 1, 2, 3, 4 yields 3.
  return values[values.size() / 2];
}

}  // namespace

RunResult median_of(const std::vector<RunResult>& runs) {
  for (const RunResult& run : runs) {
    if (!run.ok) return run;
  }
  // Needs at least one run.
  RunResult result = runs.front();
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    std::vector<double> seconds;
    for (const RunResult& run : runs) seconds.push_back(run.seconds[phase]);
    result.seconds[phase] = median(seconds);
  }
  std::vector<uint64_t> peaks;
  for (const RunResult& run : runs) peaks.push_back(run.peak_kib);
  result.peak_kib = median(peaks);
  return result;
}

}  // namespace tunex::bench
