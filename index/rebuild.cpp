// The rebuild walks the list table in order. A list's new entries are
// collected from the records of its source list, in global-index order, and
// then ordered by its flags: by one key over the whole list, and by finer
// keys within the runs of equal values that the coarser sort left.
#include "index/rebuild.h"

#include "attributes/attributes.h"
#include "catalogue/detail_record.h"
#include "index/comb_sort.h"
#include "index/lists.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

constexpr uint16_t kFolderListKind = 1;
constexpr uint16_t kTrackListKind = 11;
constexpr uint16_t kOrderKeys = LIST_ORDER_NAME | LIST_ORDER_KEY32 | LIST_ORDER_KEY16;
constexpr uint16_t kGroupKeys = LIST_GROUP_TOP | LIST_GROUP_MID | LIST_GROUP_LOW |
                                LIST_GROUP_PLAYLIST | LIST_GROUP_TOP_MID | LIST_GROUP_MID_LOW |
                                LIST_GROUP_TOP_MID_LOW;

// The record maps of one rebuild. Lists of one kind stand together in the
// table, so the map of the last kind serves the next list of that kind.
class MapStorage {
 public:
  MapStorage() = default;
  MapStorage(const MapStorage&) = delete;
  MapStorage& operator=(const MapStorage&) = delete;
  ~MapStorage() { release(); }

  // A map of the source records of `kind` with keys for `entries`; null
  // when memory runs out.
  const RecordMap* for_kind(DbSlot& slot, uint16_t kind, uint32_t entries) {
    if (map_.records != nullptr && kind_ == kind && key_room_ >= entries) return &map_;
    release();
    const uint32_t records = count_list_records(slot, kind);
    map_.records = platform::allocate_array<const uint8_t*>(records);
    map_.keys = platform::allocate_array<SortKey>(entries);
    if (map_.records == nullptr || map_.keys == nullptr) {
      release();
      return nullptr;
    }
    map_.size = records;
    kind_ = kind;
    key_room_ = entries;
    return &map_;
  }

 private:
  void release() {
    platform::release(map_.records);
    platform::release(map_.keys);
    map_ = RecordMap{};
  }

  RecordMap map_{};
  uint16_t kind_ = 0;
  uint32_t key_room_ = 0;
};

// Stores every record of `list` in the map, in global-index order, and hands
// each to `visit` with its index, as far as the map reaches.
template <typename Visit>
void map_records(TableFile& table, int list, const RecordMap& map, Visit visit) {
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    if (c.chunk->records == nullptr) return;
    for (uint32_t position = 0; position < c.count(); ++position) {
      const int64_t g = int64_t{c.base} + position;
      if (g >= map.size) return;
      map.records[g] = c.record(position);
      visit(static_cast<int32_t>(g), c.record(position));
    }
  }
}

ItemId track_group_key(const DetailRecord& track, uint16_t flags) {
  if (flags & LIST_GROUP_LOW) return track.low_id;
  if (flags & LIST_GROUP_MID_LOW) return track.mid_low_id;
  if (flags & LIST_GROUP_TOP_MID_LOW) return track.top_mid_low_id;
  if (flags & LIST_GROUP_MID) return track.mid_id;
  if (flags & LIST_GROUP_TOP_MID) return track.top_mid_id;
  if (flags & LIST_GROUP_TOP) return track.top_id;
  return track.parent;
}

// Fills the map with the source records of `kind` and entries[0..) with the
// entries of those the list holds, at most n. Returns the entries written.
uint32_t collect_entries(DbSlot& slot, IndexEntry* entries, uint32_t n, const RecordMap& map,
                         uint16_t kind, uint16_t flags) {
  uint32_t written = 0;
  auto add = [&](const IndexEntry& entry) {
    if (written < n) entries[written++] = entry;
  };
  if (kind == kFolderListKind || kind == kTrackListKind) {
    map_records(slot.details, kDetailList, map, [&](int32_t g, const uint8_t* bytes) {
      const auto& record = *reinterpret_cast<const DetailRecord*>(bytes);
      if (kind == kTrackListKind) {
        if (record.kind == kTrackWord) {
          add({2, track_group_key(record, flags), make_id(KIND_TRACK, g)});
        }
      } else if (record.kind == kFolderWord || record.kind == kTrackWord) {
        add({record.depth, record.parent, make_id(record.kind >> 24, g)});
      }
    });
  } else if (kind >= KIND_TOP && kind <= KIND_TOP_MID_LOW) {
    map_records(slot.attributes, attribute_list_of(kind), map,
                [&](int32_t g, const uint8_t* bytes) {
                  const auto& record = *reinterpret_cast<const AttributeRecord*>(bytes);
                  add({record.level, record.parent_id, make_id(kind, g)});
                });
  }
  return written;
}

// Orders entries by one key, reading it from the records of the list's family.
struct ListSorter {
  const RecordMap& map;
  bool attribute_records;

  void sort(IndexEntry* entries, uint32_t n, uint16_t key) const {
    if (n < 2) return;
    if (attribute_records) {
      comb_sort_attributes(entries, n, map, key);
    } else {
      comb_sort_details(entries, n, map, key);
    }
  }
};

// Calls each(first, length) for the runs of entries[0..n): a run begins at an
// entry and goes on while the next entry's value is not greater than the
// first's. In entries sorted by the value these are the runs of equal values.
template <typename Value, typename Each>
void for_each_run(IndexEntry* entries, uint32_t n, Value value, Each each) {
  uint32_t start = 0;
  while (start < n) {
    uint32_t end = start + 1;
    while (end < n && !(value(entries[end]) > value(entries[start]))) ++end;
    each(entries + start, end - start);
    start = end;
  }
}

uint32_t level_value(const IndexEntry& entry) {
  return static_cast<uint32_t>(entry.level);
}
int32_t group_value(const IndexEntry& entry) {
  return static_cast<int32_t>(entry.group_key);
}

// Collects list `list` into entries[0..n) and orders it by its flags.
// Returns the entries collected.
uint32_t build_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t n, const RecordMap& map) {
  const uint16_t kind = list_kind(slot, list);
  const uint16_t flags = list_flags(slot, list);
  n = collect_entries(slot, entries, n, map, kind, flags);
  // Kinds 2 to 10 are ordered by attribute records, the others by detail
  // records, whatever key a list asks for.
  const ListSorter sorter{map, kind >= KIND_TOP && kind <= KIND_RECYCLE};
  const uint16_t order = flags & kOrderKeys;
  auto sort_groups = [&](IndexEntry* run, uint32_t length) {
    if (order == 0) return;
    for_each_run(run, length, group_value,
                 [&](IndexEntry* group, uint32_t size) { sorter.sort(group, size, order); });
  };

  if (flags & LIST_ORDER_LEVEL) {
    sorter.sort(entries, n, LIST_ORDER_LEVEL);
    if (flags & LIST_ORDER_PARENT) {
      for_each_run(entries, n, level_value, [&](IndexEntry* run, uint32_t length) {
        sorter.sort(run, length, LIST_ORDER_PARENT);
        sort_groups(run, length);
      });
    }
  } else if (flags & kGroupKeys) {
    sorter.sort(entries, n, flags & kGroupKeys);
    sort_groups(entries, n);
  } else if (flags & LIST_ORDER_NAME) {
    sorter.sort(entries, n, LIST_ORDER_NAME);
  } else if (flags & LIST_ORDER_KEY32) {
    sorter.sort(entries, n, LIST_ORDER_KEY32);
  } else if (flags & LIST_ORDER_KEY16) {
    sorter.sort(entries, n, LIST_ORDER_KEY16);
  }
  return n;
}

// Gives `list` its new array. Out of memory leaves the list empty, with no
// array, rather than holding entries that were never collected.
int rebuild_list(DbSlot& slot, int list, MapStorage& maps) {
  const uint32_t count = count_list_entries(slot, list_kind(slot, list));
  IndexEntry* entries = nullptr;
  uint32_t collected = 0;
  if (count > 0) {
    entries = platform::allocate_array<IndexEntry>(count);
    const RecordMap* map =
        entries != nullptr ? maps.for_kind(slot, list_kind(slot, list), count) : nullptr;
    if (map == nullptr) {
      platform::release(entries);
      install_list(slot, list, nullptr, 0);
      return TUNEX_E_NO_MEMORY;
    }
    collected = build_list(slot, list, entries, count, *map);
  }
  if (collected == 0) {
    platform::release(entries);
    entries = nullptr;
  }
  install_list(slot, list, entries, collected);
  return 0;
}

// Which lists a rebuild replaces; the membership lists never.
struct Selection {
  bool every_derived;
  uint16_t kind;
  uint16_t mask;

  bool selects(uint16_t candidate, uint16_t flags) const {
    if (every_derived) return is_derived_list(candidate, flags);
    return (flags & LIST_GROUP_PLAYLIST) == 0 && candidate == kind && (flags & mask) != 0;
  }
};

int rebuild_selected(DbSlot& slot, const Selection& selection) {
  // The next write-back rewrites the index file even when nothing is selected.
  slot.index.first.dirty = true;
  slot.index.chunks[0].dirty = true;
  MapStorage maps;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (!selection.selects(list_kind(slot, list), list_flags(slot, list))) continue;
    if (const int result = rebuild_list(slot, list, maps)) return result;
  }
  return 0;
}

}  // namespace

int rebuild_all_lists(DbSlot& slot) {
  return rebuild_selected(slot, {true, 0, 0});
}

int rebuild_lists_of_kind(DbSlot& slot, uint16_t kind, uint16_t mask) {
  return rebuild_selected(slot, {false, kind, mask});
}

}  // namespace tunex
