// The measurements of a run, printed as a table for people or as JSON for
// scripts.
#ifndef TUNEX_BENCH_REPORT_H_
#define TUNEX_BENCH_REPORT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "results.h"

namespace tunex::bench {

struct SizeReport {
  uint32_t tracks, albums, artists, genres;
  RunResult libtunex, sqlite, raw;  // the medians of `runs` runs
  std::vector<RunResult> libtunex_runs, sqlite_runs;
  int runs;
  double wall_seconds;  // all runs of the three engines together, catalogue made
};

struct Machine {
  unsigned cpus;
  std::string cpu;
  std::string date;
  std::string sqlite;
};

Machine describe_machine();

void print_table(std::FILE* out, const Machine& machine, const std::vector<SizeReport>& sizes);
void print_json(std::FILE* out, const Machine& machine, const std::vector<SizeReport>& sizes);

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_REPORT_H_
