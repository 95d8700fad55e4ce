// What one engine measured on one catalogue. The struct crosses a pipe from
// the process that ran the engine, so it holds plain values only.
#ifndef TUNEX_BENCH_RESULTS_H_
#define TUNEX_BENCH_RESULTS_H_

#include <cstdint>
#include <vector>

namespace tunex::bench {

// The single operations come last: each is timed kSingleOps times, on a
// different track each time, and its median counts.
enum Phase {
  kAdd,
  kRebuild,
  kUpdate,
  kOpen,
  kFirstLookup,
  kBrowse,
  kRefresh,
  kDelete,
  kRefreshOne,
  kDeleteOne,
  kBookmarkOne,
  kPlaylistEdit,
  kPhaseCount
};
constexpr int kSingleOps = 20;

inline bool single_operation(int phase) {
  return phase >= kRefreshOne;
}

inline const char* phase_name(int phase) {
  static const char* const kNames[kPhaseCount] = {
      "add",     "rebuild", "update",      "open",       "open+first lookup", "browse",
      "refresh", "delete",  "refresh one", "delete one", "bookmark one",      "playlist edit"};
  return kNames[phase];
}

// What a phase handed the file system and what it changed there; -1 where
// the engine cannot tell. A single operation's are those of its first run.
struct PhaseIo {
  int64_t written;      // bytes passed to write calls
  int64_t write_calls;  // the calls
  int64_t flushes;      // of files and of folders (the library's own count)
  int64_t dirtied;      // bytes of page cache dirtied (/proc/self/io write_bytes)
  // Against a copy of the files taken before the phase: the bytes that
  // differ, the records (or descriptors, or headers) holding one, and the
  // bytes of those records.
  int64_t changed_bytes;
  int64_t changed_records;
  int64_t changed_record_bytes;
  // The index file: the bytes of its records holding a changed byte, its
  // bytes from the first that differs to its end, and whether it was
  // written as a new file (1) or in place (0).
  int64_t index_record_bytes;
  int64_t index_tail;
  int32_t index_replaced;
};

struct RunResult {
  bool ok;
  char error[240];
  double seconds[kPhaseCount];  // negative: the engine has no such phase
  PhaseIo io[kPhaseCount];
  uint64_t peak_kib;       // peak resident memory of the engine's process
  uint64_t file_bytes[3];  // the files the engine left after its first write
  uint64_t browsed;        // items the browse phase returned
  uint64_t huge_kib;       // memory on huge pages after the (re)open
};

// One engine's runs on one catalogue taken together: each phase's and the
// peak memory's median, the rest as the first run left it; the first failed
// run when one failed.
RunResult median_of(const std::vector<RunResult>& runs);

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_RESULTS_H_
