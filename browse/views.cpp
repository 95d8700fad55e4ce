#include "browse/views.h"

#include "browse/speedups.h"
#include "index/lists.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

struct Run {
  uint32_t first;
  uint32_t count;
};

// The first run of entries that `matches`; none, at 0, when no entry does.
template <typename Match>
Run first_run(const ListEntries& list, Match matches) {
  uint32_t begin = 0;
  while (begin < list.count && !matches(list.entries[begin])) ++begin;
  uint32_t end = begin;
  while (end < list.count && matches(list.entries[end])) ++end;
  return {begin == list.count ? 0 : begin, end - begin};
}

bool at_top_level(const IndexEntry& entry) {
  return entry.group_key == ROOT_ID;
}

// The first run of every group key of one version of a list: where a view
// of the key starts and how long it is, the same run the scan above keeps,
// on a sorted list or on one a foreign file left unsorted. Made on the first
// view of a version and known by the list's serial, which no later version
// of the list shares; freed with the slot's image. Its memory is spare, and
// without it views scan.
class RunIndex {
 public:
  ~RunIndex() { platform::release(buckets_); }

  bool describes(uint64_t serial) const { return serial_ == serial && serial != 0; }

  void release() {
    platform::release(buckets_);
    buckets_ = nullptr;
    serial_ = 0;
  }

  bool build(const ListEntries& list, uint64_t serial) {
    release();
    uint32_t runs = 0;
    for_each_run(list, [&](uint32_t, uint32_t) { ++runs; });
    uint32_t capacity = 16;
    while (capacity < runs * 2ull) capacity *= 2;
    buckets_ = platform::allocate_spare_array<Bucket>(capacity);
    if (buckets_ == nullptr) return false;
    mask_ = capacity - 1;
    for_each_run(list, [&](uint32_t first, uint32_t count) {
      Bucket& bucket = *probe(list.entries[first].group_key);
      if (bucket.run.count == 0) bucket = {list.entries[first].group_key, {first, count}};
    });
    top_ = first_run(list, at_top_level);
    serial_ = serial;
    return true;
  }

  Run of_key(uint32_t key) const {
    const Bucket& bucket = *probe(key);
    return bucket.run.count != 0 ? bucket.run : Run{0, 0};
  }
  Run top() const { return top_; }

 private:
  struct Bucket {
    uint32_t key;
    Run run;  // count 0 for an unused bucket: a run holds an entry at least
  };

  // Calls each(first, count) for every run of entries with level not 0 and
  // one group key, in list order.
  template <typename Each>
  static void for_each_run(const ListEntries& list, Each each) {
    for (uint32_t i = 0; i < list.count;) {
      if (list.entries[i].level == 0) {
        ++i;
        continue;
      }
      uint32_t end = i + 1;
      while (end < list.count && list.entries[end].level != 0 &&
             list.entries[end].group_key == list.entries[i].group_key) {
        ++end;
      }
      each(i, end - i);
      i = end;
    }
  }

  Bucket* probe(uint32_t key) const {
    for (uint32_t at = (key * 0x9E3779B1u) & mask_;; at = (at + 1) & mask_) {
      if (buckets_[at].run.count == 0 || buckets_[at].key == key) return &buckets_[at];
    }
  }

  uint64_t serial_ = 0;
  Bucket* buckets_ = nullptr;
  uint32_t mask_ = 0;
  Run top_{0, 0};
};

}  // namespace

struct RunIndexes {
  RunIndex of_list[kIndexListCount];
};

namespace {

// The run index of the list's current version, made when it is missing;
// null when views are to scan.
const RunIndex* runs_of(DbSlot& slot, int list, const ListEntries& entries) {
  if (!platform::speedup_on(kIndexedViews)) return nullptr;
  if (slot.run_indexes == nullptr) slot.run_indexes = platform::make_spare<RunIndexes>();
  if (slot.run_indexes == nullptr) return nullptr;
  RunIndex& runs = slot.run_indexes->of_list[list];
  const uint64_t serial = list_serial(slot, list);
  return runs.describes(serial) || runs.build(entries, serial) ? &runs : nullptr;
}

}  // namespace

void release_views(DbSlot& slot) {
  platform::destroy(slot.run_indexes);
}

int open_list_view(DbSlot& slot, FolderCursor& cursor) {
  const int list = find_list(slot, cursor.list_kind, cursor.list_flags);
  if (list < 0) return TUNEX_E_NO_LIST;
  const ListEntries entries = list_entries(slot, list);
  cursor.list = list;
  cursor.serial = list_serial(slot, list);
  cursor.entries = entries.entries;

  const ItemId key = cursor.key;
  const bool by_key = index_of(key) >= 0;
  const bool top_level = !by_key && cursor.list_kind == KIND_FOLDER;
  const RunIndex* runs = by_key || top_level ? runs_of(slot, list, entries) : nullptr;
  Run run{0, entries.count};
  if (by_key && runs != nullptr) {
    run = runs->of_key(key);
  } else if (by_key) {
    run = first_run(entries, [key](const IndexEntry& entry) {
      return entry.level != 0 && entry.group_key == key;
    });
  } else if (top_level) {
    run = runs != nullptr ? runs->top() : first_run(entries, at_top_level);
  }
  cursor.first = cursor.position = run.first;
  cursor.count = run.count;
  return 0;
}

}  // namespace tunex
