// The rebuild walks the list table in order. A list's new entries are
// collected from the records of its source list, in global-index order, and
// then ordered by its flags: by one key over the whole list, and by finer
// keys within the runs of equal values that the coarser sort left.
#include "index/rebuild.h"

#include "attributes/attributes.h"
#include "details/detail_record.h"
#include "index/lists.h"
#include "index/sorting.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

constexpr uint16_t kOrderKeys = LIST_ORDER_NAME | LIST_ORDER_KEY32 | LIST_ORDER_KEY16;
constexpr uint16_t kGroupKeys = LIST_GROUP_TOP | LIST_GROUP_MID | LIST_GROUP_LOW |
                                LIST_GROUP_PLAYLIST | LIST_GROUP_TOP_MID | LIST_GROUP_MID_LOW |
                                LIST_GROUP_TOP_MID_LOW;

// What the lists of a detail kind read of a record they collect: taken by
// the first list of the kind and read again by the others, so that the
// detail records are passed over once for all the lists of a kind.
struct DetailExcerpt {
  int32_t index;
  uint32_t kind;
  int32_t depth;
  ItemId parent;
  uint32_t key32;
  uint16_t key16;
  ItemId top_id, mid_id, low_id, top_mid_id, mid_low_id, top_mid_low_id;
  SortKey name;
};

// Room for the keys of a list's entries, for ranking them, and for the
// excerpts of their records.
struct KeyRoom {
  EntryKeys* keys;
  RankRoom ranked;
  DetailExcerpt* excerpts;
};
constexpr size_t kKeyRoomBytes =
    sizeof(EntryKeys) + sizeof(Ranked<SortKey>) + sizeof(DetailExcerpt) + sizeof(Ranked<uint32_t>);

// The record maps of one rebuild, with room for the entries' keys. Lists of
// one kind stand together in the table, so the map of the last kind serves
// the next list of that kind.
class MapStorage {
 public:
  MapStorage() = default;
  MapStorage(const MapStorage&) = delete;
  MapStorage& operator=(const MapStorage&) = delete;
  ~MapStorage() { release(); }

  // The entries a list of `kind` collects. The records do not change during
  // a rebuild, so each kind is counted once.
  uint32_t entries_of(DbSlot& slot, uint16_t kind) {
    if (counted_kind_ != kind) {
      counted_kind_ = kind;
      counted_ = count_list_entries(slot, kind);
    }
    return counted_;
  }

  // A map of the source records of `kind` with keys for `entries`; null
  // when memory runs out.
  const RecordMap* for_kind(DbSlot& slot, uint16_t kind, uint32_t entries) {
    if (map_.records != nullptr && kind_ == kind && key_room_ >= entries) return &map_;
    release();
    const uint32_t records = count_list_records(slot, kind);
    map_.records = platform::allocate_array<const uint8_t*>(records);
    room_bytes_ = uint64_t{entries} <= SIZE_MAX / kKeyRoomBytes
                      ? platform::allocate_array<uint8_t>(size_t{entries} * kKeyRoomBytes)
                      : nullptr;
    if (map_.records == nullptr || room_bytes_ == nullptr) {
      release();
      return nullptr;
    }
    map_.size = records;
    kind_ = kind;
    key_room_ = entries;
    return &map_;
  }
  KeyRoom room() const {
    auto* ranked_keys =
        reinterpret_cast<Ranked<SortKey>*>(room_bytes_ + size_t{key_room_} * sizeof(EntryKeys));
    auto* excerpts = reinterpret_cast<DetailExcerpt*>(ranked_keys + key_room_);
    return {reinterpret_cast<EntryKeys*>(room_bytes_),
            {ranked_keys, reinterpret_cast<Ranked<uint32_t>*>(excerpts + key_room_)},
            excerpts};
  }
  // How many excerpts the first list of the current kind took; -1 before.
  int64_t& excerpt_count() { return excerpt_count_; }

 private:
  void release() {
    platform::release(map_.records);
    platform::release(room_bytes_);
    map_ = RecordMap{};
    room_bytes_ = nullptr;
    excerpt_count_ = -1;
  }

  RecordMap map_{};
  uint8_t* room_bytes_ = nullptr;
  int64_t excerpt_count_ = -1;
  uint16_t kind_ = 0;
  uint32_t key_room_ = 0;
  uint16_t counted_kind_ = 0;
  uint32_t counted_ = 0;
};

// Stores every record of `list` in the map, in global-index order, and hands
// each to `visit` with its index, as far as the map reaches.
template <typename Visit>
void map_records(TableFile& table, int list, const RecordMap& map, Visit visit) {
  for_each_record<const uint8_t>(table, list,
                                 [&](const uint8_t& record, const ChunkRef& c, uint32_t position) {
                                   const int32_t g = c.index(position);
                                   if (int64_t{g} >= map.size) return false;
                                   map.records[g] = &record;
                                   visit(g, &record);
                                   return true;
                                 });
}

ItemId track_group_key(const DetailExcerpt& track, uint16_t flags) {
  if (flags & LIST_GROUP_LOW) return track.low_id;
  if (flags & LIST_GROUP_MID_LOW) return track.mid_low_id;
  if (flags & LIST_GROUP_TOP_MID_LOW) return track.top_mid_low_id;
  if (flags & LIST_GROUP_MID) return track.mid_id;
  if (flags & LIST_GROUP_TOP_MID) return track.top_mid_id;
  if (flags & LIST_GROUP_TOP) return track.top_id;
  return track.parent;
}

// The keys the sorts of a list read, by its flags; each is read from the
// records of the list's family: attribute records for kinds 2 to 10, detail
// records for the others, whatever key a list asks for.
struct SortPlan {
  KeyField coarse[2];
  KeyField order;
  uint16_t coarse_key[2] = {};
  uint16_t order_key = 0;

  SortPlan(uint16_t kind, uint16_t flags) : coarse{kNoField, kNoField}, order(kNoField) {
    const bool attribute_records = names_attribute(kind);
    auto field = [&](uint16_t key) {
      return attribute_records ? attribute_field(key) : detail_field(key);
    };
    auto use = [&](KeyField* slot, uint16_t* slot_key, uint16_t key) {
      *slot = field(key);
      *slot_key = key;
    };
    const uint16_t orders = flags & kOrderKeys;
    if (flags & LIST_ORDER_LEVEL) {
      use(&coarse[0], &coarse_key[0], LIST_ORDER_LEVEL);
      if (flags & LIST_ORDER_PARENT) {
        use(&coarse[1], &coarse_key[1], LIST_ORDER_PARENT);
        use(&order, &order_key, orders);
      }
    } else if (flags & kGroupKeys) {
      use(&coarse[0], &coarse_key[0], flags & kGroupKeys);
      use(&order, &order_key, orders);
    } else if (flags & LIST_ORDER_NAME) {
      use(&order, &order_key, LIST_ORDER_NAME);
    } else if (flags & LIST_ORDER_KEY32) {
      use(&order, &order_key, LIST_ORDER_KEY32);
    } else if (flags & LIST_ORDER_KEY16) {
      use(&order, &order_key, LIST_ORDER_KEY16);
    }
  }

  // The keys of an attribute record.
  EntryKeys read(const uint8_t* record) const {
    return {{static_cast<uint32_t>(coarse[0].read(record).head[0]),
             static_cast<uint32_t>(coarse[1].read(record).head[0])},
            order.read(record)};
  }
  // The keys of a detail record, from its excerpt: the fields detail_field
  // names, read from the same record.
  EntryKeys read(const DetailExcerpt& record) const {
    return {{static_cast<uint32_t>(key_of(record, coarse[0], coarse_key[0]).head[0]),
             static_cast<uint32_t>(key_of(record, coarse[1], coarse_key[1]).head[0])},
            key_of(record, order, order_key)};
  }

  static SortKey key_of(const DetailExcerpt& record, const KeyField& field, uint16_t key) {
    if (field.type == KeyField::Type::kNone) return SortKey{};
    auto value = [](uint32_t word) { return SortKey{{word, 0}, nullptr}; };
    switch (key) {
      case LIST_ORDER_LEVEL:
        return value(static_cast<uint32_t>(record.depth));
      case LIST_ORDER_PARENT:
        return value(record.parent);
      case LIST_ORDER_NAME:
        return record.name;
      case LIST_ORDER_KEY32:
        return value(record.key32);
      case LIST_ORDER_KEY16:
        return value(record.key16);
      case LIST_GROUP_TOP:
        return value(record.top_id);
      case LIST_GROUP_MID:
        return value(record.mid_id);
      case LIST_GROUP_LOW:
        return value(record.low_id);
      case LIST_GROUP_TOP_MID:
        return value(record.top_mid_id);
      case LIST_GROUP_MID_LOW:
        return value(record.mid_low_id);
      default:
        return value(record.top_mid_low_id);
    }
  }

  static constexpr KeyField kNoField{KeyField::Type::kNone, 0, 0};
};

DetailExcerpt excerpt_of(const DetailRecord& record, int32_t index) {
  return {index,
          record.kind,
          record.depth,
          record.parent,
          record.key32,
          record.key16,
          record.top_id,
          record.mid_id,
          record.low_id,
          record.top_mid_id,
          record.mid_low_id,
          record.top_mid_low_id,
          detail_field(LIST_ORDER_NAME).read(reinterpret_cast<const uint8_t*>(&record))};
}

// Fills the map with the source records of `kind`, entries[0..) with the
// entries of those the list holds, at most n, and keys[0..) with their keys.
// The first list of a detail kind keeps the excerpts of the records it
// collects, from which the next lists of the kind collect. Returns the
// entries written.
uint32_t collect_entries(DbSlot& slot, IndexEntry* entries, uint32_t n, const RecordMap& map,
                         MapStorage& maps, uint16_t kind, uint16_t flags, const SortPlan& plan) {
  const KeyRoom room = maps.room();
  uint32_t written = 0;
  if (kind == kFolderListKind || kind == kTrackListKind) {
    auto add = [&](const DetailExcerpt& record) {
      if (kind == kTrackListKind) {
        entries[written] = {2, track_group_key(record, flags), make_id(KIND_TRACK, record.index)};
      } else {
        entries[written] = {record.depth, record.parent, make_id(record.kind >> 24, record.index)};
      }
      room.keys[written++] = plan.read(record);
    };
    int64_t& excerpts = maps.excerpt_count();
    if (excerpts < 0) {
      map_records(slot.details, kDetailList, map, [&](int32_t g, const uint8_t* bytes) {
        const auto& record = *reinterpret_cast<const DetailRecord*>(bytes);
        const bool listed = kind == kTrackListKind
                                ? record.kind == kTrackWord
                                : record.kind == kFolderWord || record.kind == kTrackWord;
        if (!listed || written == n) return;
        room.excerpts[written] = excerpt_of(record, g);
        add(room.excerpts[written]);
      });
      excerpts = written;
    } else {
      for (int64_t i = 0; i < excerpts && written < n; ++i) add(room.excerpts[i]);
    }
  } else if (is_attribute_kind(kind)) {
    map_records(slot.attributes, attribute_list_of(kind), map,
                [&](int32_t g, const uint8_t* bytes) {
                  if (written == n) return;
                  const auto& record = *reinterpret_cast<const AttributeRecord*>(bytes);
                  entries[written] = {record.level, record.parent_id, make_id(kind, g)};
                  room.keys[written++] = plan.read(bytes);
                });
  }
  return written;
}

SortKey coarse_key(const EntryKeys& keys, int which) {
  return SortKey{{keys.coarse[which], 0}, nullptr};
}

// Calls each(first, length) for the runs of entries[first..first + n): a run
// begins at an entry and goes on while the next entry's value is not greater
// than the first's. In entries sorted by the value these are the runs of
// equal values.
template <typename Value, typename Each>
void for_each_run(const IndexEntry* entries, uint32_t first, uint32_t n, Value value, Each each) {
  uint32_t start = first;
  const uint32_t end_of_all = first + n;
  while (start < end_of_all) {
    uint32_t end = start + 1;
    while (end < end_of_all && !(value(entries[end]) > value(entries[start]))) ++end;
    each(start, end - start);
    start = end;
  }
}

uint32_t level_value(const IndexEntry& entry) {
  return static_cast<uint32_t>(entry.level);
}
int32_t group_value(const IndexEntry& entry) {
  return static_cast<int32_t>(entry.group_key);
}

// Collects list `list` into entries[0..n) and orders it by its flags: by one
// key over the whole list, and by finer keys within the runs of equal values
// that the coarser sort left. Returns the entries collected.
uint32_t build_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t n, const RecordMap& map,
                    MapStorage& maps) {
  const KeyRoom room = maps.room();
  EntryKeys* keys = room.keys;
  const uint16_t kind = list_kind(slot, list);
  const uint16_t flags = list_flags(slot, list);
  const SortPlan plan(kind, flags);
  n = collect_entries(slot, entries, n, map, maps, kind, flags, plan);

  auto sort_coarse = [&](uint32_t first, uint32_t length, int which) {
    sort_by(
        entries + first, keys + first, length, plan.coarse[which],
        [which](const EntryKeys& k) { return coarse_key(k, which); }, room.ranked);
  };
  auto sort_order = [&](uint32_t first, uint32_t length) {
    sort_by(
        entries + first, keys + first, length, plan.order,
        [](const EntryKeys& k) -> const SortKey& { return k.order; }, room.ranked);
  };
  auto sort_groups = [&](uint32_t first, uint32_t length) {
    if ((flags & kOrderKeys) == 0) return;
    for_each_run(entries, first, length, group_value, sort_order);
  };

  if (flags & LIST_ORDER_LEVEL) {
    sort_coarse(0, n, 0);
    if (flags & LIST_ORDER_PARENT) {
      for_each_run(entries, 0, n, level_value, [&](uint32_t first, uint32_t length) {
        sort_coarse(first, length, 1);
        sort_groups(first, length);
      });
    }
  } else if (flags & kGroupKeys) {
    sort_coarse(0, n, 0);
    sort_groups(0, n);
  } else {
    sort_order(0, n);
  }
  return n;
}

// Gives `list` its new array. Out of memory leaves the list empty, with no
// array, rather than holding entries that were never collected.
int rebuild_list(DbSlot& slot, int list, MapStorage& maps) {
  const uint32_t count = maps.entries_of(slot, list_kind(slot, list));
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
    collected = build_list(slot, list, entries, count, *map, maps);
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
  mark_index_dirty(slot);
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
