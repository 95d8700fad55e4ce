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

// The items a host's browser asks for at once.
constexpr uint32_t kPage = 64;

// Adds every item in batches, rebuilds the index lists, writes back, closes
// and opens (untimed: the open is timed in fresh processes, see below),
// browses every folder and every category value, refreshes 1% of the tracks
// (added again, then one rebuild and one write-back) and deletes another 1%
// (then one write-back). Then the single operations, each followed by a
// write-back: one track refreshed (added again with a newer time and size,
// then a rebuild), one deleted, one bookmarked, one added to a playlist made
// before.
RunResult run_libtunex(const Catalogue& catalogue, const std::string& folder);

// The same work in one SQLite database; see sqlite_engine.cpp for the schema
// and settings. Has no rebuild phase: its indexes follow every insert.
RunResult run_sqlite(const Catalogue& catalogue, const std::string& folder);

// Writes the bytes of the files libtunex left, as the library writes them
// (the update phase), and the index file's bytes from the first that the
// deletion of one track changed to its end, in place (the delete one phase).
RunResult run_raw_io(const RunResult& libtunex, const std::string& folder);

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

// The first answer after a start, in a process of its own as the open: the
// open, the id of a track four levels deep, and the first page of the
// folder that holds it, each engine with what it left in `folder`; the raw
// read with the reads a minimal reader of the files libtunex left needs
// (see raw_io.cpp). The close is not counted.
OpenResult first_lookup_libtunex(const std::string& folder, const std::u16string& track_folder,
                                 const std::u16string& track_name);
OpenResult first_lookup_sqlite(const std::string& folder, const std::u16string& track_folder,
                               const std::u16string& track_name);
OpenResult first_lookup_raw(const std::string& folder, const std::u16string& track_folder,
                            const std::u16string& track_name);

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_ENGINES_H_
