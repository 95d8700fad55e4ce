// How a phase is measured in an engine's process: its seconds, what it
// handed the file system (the library's own counts, or those of the whole
// process from /proc/self/io for an engine that does not go through the
// library), the page cache it dirtied, and what it changed in the files.
// Copying and comparing the files happen outside the time.
#ifndef TUNEX_BENCH_MEASURE_H_
#define TUNEX_BENCH_MEASURE_H_

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "file_changes.h"
#include "process.h"
#include "results.h"

namespace tunex::bench {

// Whose write calls count: the library's file front, or every write call of
// the process.
enum class Counting { kLibrary, kProcess };

class Meter {
 public:
  // Sets every phase's I/O unknown. `files` are the table files compared
  // before and after each phase (none: nothing compared).
  Meter(RunResult& result, Counting counting, std::vector<std::string> files);

  // Runs `body` as the whole of `phase`.
  template <typename Body>
  void phase(int phase, Body body) {
    result_.seconds[phase] = measured(phase, body);
  }

  // Runs op(0) .. op(kSingleOps - 1) as `phase`: its seconds are their
  // median, its I/O that of op(0).
  template <typename Op>
  void single_operations(int phase, Op op) {
    std::vector<double> seconds{measured(phase, [&] { op(0); })};
    for (int i = 1; i < kSingleOps; ++i) seconds.push_back(timed([&] { op(i); }));
    std::sort(seconds.begin(), seconds.end());
    result_.seconds[phase] = seconds[seconds.size() / 2];
  }

 private:
  struct Counts {
    int64_t written, calls, flushes, dirtied;
  };
  Counts counts() const;
  void record(int phase, const Counts& start, const Counts& end);

  template <typename Body>
  double measured(int phase, Body body) {
    std::optional<FileCopies> before;
    if (!files_.empty()) before.emplace(files_);
    const Counts start = counts();
    const double seconds = timed(body);
    record(phase, start, counts());
    if (before) before->compare(&result_.io[phase]);
    return seconds;
  }

  RunResult& result_;
  Counting counting_;
  std::vector<std::string> files_;
};

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_MEASURE_H_
