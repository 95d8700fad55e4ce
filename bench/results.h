// What one engine measured on one catalogue. The struct crosses a pipe from
// the process that ran the engine, so it holds plain values only.
#ifndef TUNEX_BENCH_RESULTS_H_
#define TUNEX_BENCH_RESULTS_H_

#include <cstdint>
#include <vector>

namespace tunex::bench {

enum Phase { kAdd, kRebuild, kUpdate, kOpen, kBrowse, kRefresh, kDelete, kPhaseCount };

inline const char* phase_name(int phase) {
  static const char* const kNames[kPhaseCount] = {"add",    "rebuild", "update", "open",
                                                  "browse", "refresh", "delete"};
  return kNames[phase];
}

struct RunResult {
  bool ok;
  char error[240];
  double seconds[kPhaseCount];  // negative: the engine has no such phase
  uint64_t peak_kib;            // peak resident memory of the engine's process
  uint64_t file_bytes[3];       // the files the engine left after its first write
  uint64_t browsed;             // items the browse phase returned
  uint64_t huge_kib;            // memory on huge pages after the (re)open
};

// One engine's runs on one catalogue taken together: each phase's and the
// peak memory's median, the rest as the first run left it; the first failed
// run when one failed.
RunResult median_of(const std::vector<RunResult>& runs);

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_RESULTS_H_
