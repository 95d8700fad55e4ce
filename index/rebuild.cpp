// The rebuild walks the list table in order. A list's new entries are
// collected from the records of its source list, in global-index order, and
// then ordered by its flags: by one key over the whole list, and by finer
// keys within the runs of equal values that the coarser sort left. The
// parts: collecting the entries (rebuild_collect.h), the plan of their
// sorts (rebuild_plan.h), building a list or a family of lists
// (rebuild_sort.h), the threads that build them (rebuild_tasks.h), and
// what a rebuild leaves as it stands (rebuild_kept.h).
#include "index/rebuild.h"

#include "attributes/attributes.h"
#include "index/detail_keys.h"
#include "index/lists.h"
#include "index/rebuild_collect.h"
#include "index/rebuild_kept.h"
#include "index/rebuild_plan.h"
#include "index/rebuild_sort.h"
#include "index/rebuild_tasks.h"
#include "index/speedups.h"
#include "platform/memory.h"

namespace tunex {
namespace {

// Gives `list` its new array. Out of memory leaves the list empty, with no
// array, rather than holding entries that were never collected.
int rebuild_list(DbSlot& slot, int list, MapStorage& maps, DetailKeys& keys, bool& keys_tried) {
  if (keeps_sorted_list(slot, list)) {
    keep_list(slot, list, nullptr);
    return 0;
  }
  ListJob job{
      list,   list_kind(slot, list), list_flags(slot, list), 0, nullptr, &maps, nullptr, -1, 0,
      nullptr};
  job.count = maps.entries_of(slot, job.kind);
  if (job.count > 0) {
    job.words =
        detail_keys(slot, job.kind, count_list_records(slot, job.kind), keys, keys_tried, 1);
    job.entries = platform::allocate_array<IndexEntry>(job.count);
    job.map = job.entries != nullptr
                  ? maps.for_kind(slot, job.kind, job.count, job.words != nullptr)
                  : nullptr;
    if (job.map == nullptr) {
      platform::release(job.entries);
      install_list(slot, list, nullptr, 0);
      return TUNEX_E_NO_MEMORY;
    }
    if (lists_details(job.kind) && job.words == nullptr) {
      collect_excerpts(slot, *job.map, maps, job.kind, job.count);
    }
    const KeyRoom room = maps.room();
    build_family(slot, &job, &job + 1, {room.keys, room.ranked}, nullptr);
  }
  if (job.collected == 0) {
    platform::release(job.entries);
    job.entries = nullptr;
  }
  install_rebuilt_list(slot, list, job.entries, job.collected);
  return 0;
}

// The plain rebuild: each list built and installed before the next.
int rebuild_one_by_one(DbSlot& slot, const Selection& selection) {
  MapStorage maps;
  DetailKeys keys;
  bool keys_tried = false;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (!selection.selects(list_kind(slot, list), list_flags(slot, list))) continue;
    if (const int result = rebuild_list(slot, list, maps, keys, keys_tried)) return result;
  }
  return 0;
}

int rebuild_selected(DbSlot& slot, const Selection& selection) {
  const int result =
      !platform::speedup_on(kRebuildThreads) && !platform::speedup_on(kSharedCoarseOrder)
          ? rebuild_one_by_one(slot, selection)
          : rebuild_on_tasks(slot, selection);
  settle_index(slot);
  return result;
}

}  // namespace

int rebuild_all_lists(DbSlot& slot) {
  return rebuild_selected(slot, {true, 0, 0});
}

int rebuild_lists_of_kind(DbSlot& slot, uint16_t kind, uint16_t mask) {
  return rebuild_selected(slot, {false, kind, mask});
}

}  // namespace tunex
