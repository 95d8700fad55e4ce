// The three things measured on one catalogue: libtunex through its exported
// functions, SQLite doing the same logical work, and the bare file I/O that
// any engine keeping the same bytes durable needs at least. Each works in its
// own folder and fills the phases it has.
#ifndef TUNEX_BENCH_ENGINES_H_
#define TUNEX_BENCH_ENGINES_H_

#include <cstdint>
#include <string>

#include "catalogue.h"
#include "results.h"

namespace tunex::bench {

// Adds every item in batches, rebuilds the index lists, writes back, closes
// and opens (untimed: the open is timed in fresh processes, see below), browses every folder and
// every category value, refreshes 1% of the tracks (added again, then one rebuild and one
// write-back) and deletes another 1% (then one write-back).
RunResult run_libtunex(const Catalogue& catalogue, const std::string& folder);

// The same work in one SQLite database; see sqlite_engine.cpp for the schema
// and settings. Has no rebuild phase: its indexes follow every insert.
RunResult run_sqlite(const Catalogue& catalogue, const std::string& folder);

// Writes files of the given sizes with plain writes and one fsync each (the
// update phase).
RunResult run_raw_io(const uint64_t (&file_bytes)[3], const std::string& folder);

// The open as a player does it when it starts: in a process of its own, the
// files written before and in the page cache, the memory fresh. Each opens
// what its engine left in `folder` and closes it again; the raw read reads
// the files libtunex left there, whole, into memory taken as the library
// takes it. `huge_kib` is the memory on huge pages before the close.
struct OpenResult {
  double seconds;  // negative: the open failed
  uint64_t huge_kib;
};
OpenResult open_libtunex(const std::string& folder);
OpenResult open_sqlite(const std::string& folder);
OpenResult open_raw(const std::string& folder);

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_ENGINES_H_
