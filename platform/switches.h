// Switches that turn single speed-ups off. Each speed-up gives the results
// and the files the plain way gives, only sooner; with its switch off the
// plain way runs, so that tests can compare the two. All are on by default.
#ifndef TUNEX_PLATFORM_SWITCHES_H_
#define TUNEX_PLATFORM_SWITCHES_H_

#include <cstdint>

namespace tunex::platform {

enum Speedup : uint32_t {
  // Entries of deleted and refreshed items leave the derived index lists
  // when a list is next read, once per list, instead of at every call.
  kDeferredRemovals = 1u << 0,
  // Deletions reuse the grouping of records by parent while no record has
  // taken a new parent, instead of grouping all records at every call.
  kKeptChildren = 1u << 1,
  // Views find their run through an index of each list's runs, and rows
  // copy only the fields a page returns.
  kIndexedViews = 1u << 2,
  // The rebuild builds independent lists on worker threads.
  kRebuildThreads = 1u << 3,
  // The rebuild sorts the coarse order shared by the lists of one group
  // family once.
  kSharedCoarseOrder = 1u << 4,
  // Records are found by global index without walking the chunk chain.
  kDirectChunks = 1u << 5,
  // The lists of a loaded file are read into one block on huge pages.
  kHugePages = 1u << 6,
  // The lists of a group family after the first are sorted by tasks of
  // their own once the first has given them their coarse order.
  kFamilyTasks = 1u << 7,
  // A long run is sorted by name on the ranks of its names, which a quicker
  // sort finds and which compare as the names do.
  kNameRanks = 1u << 8,
  // A track of a batch takes the category records of the track before it
  // where it has the same values, without looking them up.
  kBatchCategories = 1u << 9,
  // The rebuild reads the keys of the detail records once for all its
  // lists, names as their ranks, instead of each list reading its keys from
  // the records.
  kDetailKeys = 1u << 10,
  // Comb sorts on word keys make a few steps of a pass at once, on an array
  // of the keys and one of their positions.
  kWordPasses = 1u << 11,
  // An addition of a batch works out the lookup keys of the next record's
  // name and changed category values and starts fetching their buckets, and
  // the host's record after that, while it runs.
  kKeyLookahead = 1u << 12,
  // A path of a batch is walked on from the folders the path before it went
  // through, as far as the two share their first components.
  kFolderTrail = 1u << 13,
  // An update gathers its journal in memory and writes it a block at a time,
  // and writes changed records that lie close together in one write.
  kGatheredWrites = 1u << 14,
  // An update sums the new index on a second thread while writing it, lets
  // the cache give the pages of the index it replaces to the new one, and has
  // the device start on a large file while it is still being written, so
  // that the flush after it waits less.
  kOverlappedWrites = 1u << 15,
  // A long write goes to the system in pieces of kWritePieceBytes, which the
  // page cache takes in small folios.
  kWritePieces = 1u << 17,
  // The pages of a new chunk of records and of a grown key table are set up
  // in one call before they are written.
  kProvidedPages = 1u << 18,
};
constexpr uint32_t kAllSpeedups = ((1u << 12) - 1) | kKeyLookahead | kFolderTrail |
                                  kGatheredWrites | kOverlappedWrites | kWritePieces |
                                  kProvidedPages;

// Turns on exactly the speed-ups in `mask`.
void set_speedups(uint32_t mask);
uint32_t speedups();
inline bool speedup_on(Speedup which) {
  return (speedups() & which) != 0;
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_SWITCHES_H_
