// Each engine runs in a process of its own, so that its peak memory is its
// own and one engine's heap does not carry over into the next.
#ifndef TUNEX_BENCH_PROCESS_H_
#define TUNEX_BENCH_PROCESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "results.h"

namespace tunex::bench {

// Runs `body` in a child process and returns what it produced; a child that
// dies reports ok = false with the reason.
RunResult run_isolated(const std::function<RunResult()>& body);

// Runs this program again, with `args`, in a fresh process and returns what
// it printed on its standard output; false when it could not run or failed.
bool run_fresh(const std::vector<std::string>& args, std::string* output);

// Peak resident memory of this process in KiB.
uint64_t peak_memory_kib();

// Memory of this process on huge pages in KiB (0 where there are none).
uint64_t huge_page_kib();

// Seconds on a steady clock.
double now_seconds();

// The seconds `body` took.
template <typename Body>
double timed(Body body) {
  const double start = now_seconds();
  body();
  return now_seconds() - start;
}

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_PROCESS_H_
