// Building the lists of a rebuild: a list's entries collected and sorted
// by its plan into the array made for it, and a family of lists that share
// a coarse stage given their entries as that stage left them, each then
// sorted by its own order key.
#ifndef TUNEX_INDEX_REBUILD_SORT_H_
#define TUNEX_INDEX_REBUILD_SORT_H_

#include <atomic>
#include <cstdint>

#include "index/comb_sort.h"
#include "index/detail_keys.h"
#include "index/index_entry.h"
#include "index/rebuild_collect.h"
#include "index/sorting.h"
#include "slots/slots.h"

namespace tunex {

// Room for the keys of one list being sorted and for ranking them.
struct SortRoom {
  EntryKeys* keys;
  RankRoom ranked;
};

// One selected list: its new array, allocated before any list is built, the
// map and excerpts of its kind, and the list whose coarse stage it shares
// (-1 for none).
struct ListJob {
  int list;
  uint16_t kind;
  uint16_t flags;
  uint32_t count;
  IndexEntry* entries;
  MapStorage* maps;
  const RecordMap* map;
  int shares_with;
  uint32_t collected;
  const DetailKeys* words;
};

// The fine stage of `job`, a list that took its entries from the head of its
// family as their shared coarse stage left them, with its own order keys
// read from the records.
void build_member(ListJob* job, const SortRoom& room);

// Collects and sorts the list of `head` into its array, and gives the jobs
// after it that share its coarse stage their entries as that stage left
// them. With `given` their fine stages are left to tasks of their own, told
// by `given` that their entries are there; else they follow here.
void build_family(DbSlot& slot, ListJob* head, ListJob* end, const SortRoom& room,
                  std::atomic<bool>* given);

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_SORT_H_
