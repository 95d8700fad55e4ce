// The rebuild walks the list table in order. A list's new entries are
// collected from the records of its source list, in global-index order, and
// then ordered by its flags: by one key over the whole list, and by finer
// keys within the runs of equal values that the coarser sort left.
#include "index/rebuild.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "attributes/attributes.h"
#include "details/detail_record.h"
#include "index/detail_keys.h"
#include "index/lists.h"
#include "index/sorting.h"
#include "index/speedups.h"
#include "platform/cores.h"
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

  // A map of the source records of `kind` with keys for `entries`, or with
  // only the ranked words for lists sorted on the detail keys; null when
  // memory runs out.
  const RecordMap* for_kind(DbSlot& slot, uint16_t kind, uint32_t entries, bool words_only) {
    if (map_.records != nullptr && kind_ == kind && key_room_ >= entries &&
        words_only_ == words_only) {
      return &map_;
    }
    release();
    const uint32_t records = count_list_records(slot, kind);
    map_.records = platform::allocate_array<const uint8_t*>(records);
    const size_t per_entry = words_only ? sizeof(Ranked<uint32_t>) : kKeyRoomBytes;
    room_bytes_ = uint64_t{entries} <= SIZE_MAX / per_entry
                      ? platform::allocate_array<uint8_t>(size_t{entries} * per_entry)
                      : nullptr;
    if (map_.records == nullptr || room_bytes_ == nullptr) {
      release();
      return nullptr;
    }
    map_.size = records;
    kind_ = kind;
    key_room_ = entries;
    words_only_ = words_only;
    return &map_;
  }
  KeyRoom room() const {
    if (words_only_)
      return {nullptr, {nullptr, reinterpret_cast<Ranked<uint32_t>*>(room_bytes_)}, nullptr};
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
  bool words_only_ = false;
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

// The field a track list takes its entries' group keys from: the first of
// its group bits in this order, else the parent.
uint16_t track_group_field(uint16_t flags) {
  for (const uint16_t bit : {LIST_GROUP_LOW, LIST_GROUP_MID_LOW, LIST_GROUP_TOP_MID_LOW,
                             LIST_GROUP_MID, LIST_GROUP_TOP_MID, LIST_GROUP_TOP}) {
    if (flags & bit) return bit;
  }
  return LIST_ORDER_PARENT;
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

ItemId track_group_key(const DetailExcerpt& track, uint16_t flags) {
  return static_cast<ItemId>(
      SortPlan::key_of(track, detail_field(LIST_ORDER_PARENT), track_group_field(flags)).head[0]);
}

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

bool lists_details(uint16_t kind) {
  return kind == kFolderListKind || kind == kTrackListKind;
}

// Fills the map with the detail records and keeps the excerpts of those a
// list of `kind` holds, at most n, for every list of the kind to collect
// from. Does nothing when the kind's excerpts are taken already.
void collect_excerpts(DbSlot& slot, const RecordMap& map, MapStorage& maps, uint16_t kind,
                      uint32_t n) {
  int64_t& excerpts = maps.excerpt_count();
  if (excerpts >= 0) return;
  const KeyRoom room = maps.room();
  uint32_t written = 0;
  map_records(slot.details, kDetailList, map, [&](int32_t g, const uint8_t* bytes) {
    const auto& record = *reinterpret_cast<const DetailRecord*>(bytes);
    const bool listed = kind == kTrackListKind
                            ? record.kind == kTrackWord
                            : record.kind == kFolderWord || record.kind == kTrackWord;
    if (listed && written < n) room.excerpts[written++] = excerpt_of(record, g);
  });
  excerpts = written;
}

// How the entries of a list of detail records of `kind` are made: the
// folder list's at their depth under their parent, the track lists' at
// level 2 in their group.
EntryColumns entry_columns(const DetailKeys& words, uint16_t kind, uint16_t flags) {
  if (kind == kTrackListKind) return {nullptr, words.column_of(track_group_field(flags))};
  return {words.column(DetailKeys::kDepth), words.column(DetailKeys::kParent)};
}

// Fills entries[0..) with the entries of the records of `kind` the list
// holds, at most n, and keys[0..) with their keys: for a detail kind from
// the detail keys, which the sorts read themselves, or else from the
// excerpts, which collect_excerpts took; for an attribute kind from the
// records, which go into the map. Returns the entries written.
uint32_t collect_entries(DbSlot& slot, IndexEntry* entries, EntryKeys* keys, uint32_t n,
                         const RecordMap& map, MapStorage& maps, uint16_t kind, uint16_t flags,
                         const SortPlan& plan, const DetailKeys* words) {
  uint32_t written = 0;
  if (lists_details(kind) && words != nullptr) {
    words->wait_for_keys();
    const uint32_t* kinds = words->column(DetailKeys::kKindWord);
    const EntryColumns made = entry_columns(*words, kind, flags);
    for (uint32_t g = 0; g < words->records() && written < n; ++g) {
      const bool listed = kind == kTrackListKind
                              ? kinds[g] == kTrackWord
                              : kinds[g] == kFolderWord || kinds[g] == kTrackWord;
      if (listed)
        entries[written++] = made.entry_of(make_id(kinds[g] >> 24, static_cast<int32_t>(g)));
    }
  } else if (lists_details(kind)) {
    const DetailExcerpt* excerpts = maps.room().excerpts;
    for (int64_t i = 0; i < maps.excerpt_count() && written < n; ++i) {
      const DetailExcerpt& record = excerpts[i];
      if (kind == kTrackListKind) {
        entries[written] = {2, track_group_key(record, flags), make_id(KIND_TRACK, record.index)};
      } else {
        entries[written] = {record.depth, record.parent, make_id(record.kind >> 24, record.index)};
      }
      keys[written++] = plan.read(record);
    }
  } else if (is_attribute_kind(kind)) {
    map_records(slot.attributes, attribute_list_of(kind), map,
                [&](int32_t g, const uint8_t* bytes) {
                  if (written == n) return;
                  const auto& record = *reinterpret_cast<const AttributeRecord*>(bytes);
                  entries[written] = {record.level, record.parent_id, make_id(kind, g)};
                  keys[written++] = plan.read(bytes);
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

constexpr int kOrderStage = 2;

// The sorts of one list: the coarse stage orders the whole list by level
// and parent or by group, and the fine stage orders the runs of equal
// values it left by the order key. sort(first, length, stage) orders a run
// by a coarse key (stage 0 or 1) or by the order key (kOrderStage). The lists of a group family
// share the coarse stage: their entries are the same and it compares none of their order keys, so
// it makes the same exchanges for each. The stages touch distinct runs of the same level, so
// running all the coarse sorts first changes no exchange.
template <typename Sort>
class ListSorts {
 public:
  ListSorts(IndexEntry* entries, uint32_t n, uint16_t flags, const Sort& sort)
      : entries_(entries), n_(n), flags_(flags), sort_(sort) {}

  void coarse() const {
    if (flags_ & LIST_ORDER_LEVEL) {
      sort_(0, n_, 0);
      if (flags_ & LIST_ORDER_PARENT) {
        for_each_run(entries_, 0, n_, level_value,
                     [&](uint32_t first, uint32_t length) { sort_(first, length, 1); });
      }
    } else if (flags_ & kGroupKeys) {
      sort_(0, n_, 0);
    }
  }

  void fine() const {
    if (flags_ & LIST_ORDER_LEVEL) {
      if (flags_ & LIST_ORDER_PARENT) {
        for_each_run(entries_, 0, n_, level_value,
                     [&](uint32_t first, uint32_t length) { sort_groups(first, length); });
      }
    } else if (flags_ & kGroupKeys) {
      sort_groups(0, n_);
    } else {
      sort_(0, n_, kOrderStage);
    }
  }

 private:
  void sort_groups(uint32_t first, uint32_t length) const {
    if ((flags_ & kOrderKeys) == 0) return;
    for_each_run(entries_, first, length, group_value,
                 [&](uint32_t run, uint32_t run_length) { sort_(run, run_length, kOrderStage); });
  }

  IndexEntry* entries_;
  uint32_t n_;
  uint16_t flags_;
  const Sort& sort_;
};

// Sorts on the keys collected with the entries, which move with them.
struct KeySort {
  IndexEntry* entries;
  EntryKeys* keys;
  const SortPlan& plan;
  RankRoom ranked;

  void operator()(uint32_t first, uint32_t length, int stage) const {
    if (stage == kOrderStage) {
      sort_by(
          entries + first, keys + first, length, plan.order,
          [](const EntryKeys& k) -> const SortKey& { return k.order; }, ranked);
    } else {
      sort_by(
          entries + first, keys + first, length, plan.coarse[stage],
          [stage](const EntryKeys& k) { return coarse_key(k, stage); }, ranked);
    }
  }
};

// Sorts on the detail keys of the entries' records, in two words of room
// per entry. The ranks of the names may come later than the other keys.
struct WordSort {
  IndexEntry* entries;
  const DetailKeys& words;
  const uint32_t* columns[3];
  EntryColumns made;
  uint32_t* room;

  WordSort(IndexEntry* sorted, const DetailKeys& keys, uint16_t kind, uint16_t flags,
           const SortPlan& plan, uint32_t* words_room)
      : entries(sorted),
        words(keys),
        columns{words.column_of(plan.coarse_key[0]), words.column_of(plan.coarse_key[1]),
                words.column_of(plan.order_key)},
        made(entry_columns(keys, kind, flags)),
        room(words_room) {}

  void operator()(uint32_t first, uint32_t length, int stage) const {
    if (columns[stage] == words.column(DetailKeys::kName)) words.wait_for_ranks();
    sort_by_column(entries + first, length, columns[stage], room, made);
  }
};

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

// The detail keys of a rebuild for a list of `kind`, made ready at the first
// list that collects detail records from the `records` of its map, to be
// read and ranked in `parts`, at once when `parts` is 1 and else by the
// rebuild's tasks; null when the list reads its records instead.
const DetailKeys* detail_keys(DbSlot& slot, uint16_t kind, uint32_t records, DetailKeys& keys,
                              bool& tried, unsigned parts) {
  if (!lists_details(kind) || !platform::speedup_on(kDetailKeys)) return nullptr;
  if (!tried) {
    tried = true;
    if (!keys.prepare(slot.details, records, parts)) return nullptr;
    if (parts == 1) {
      for (unsigned task = 0; task < keys.tasks(); ++task) keys.run(task);
    }
  }
  return keys.records() == records ? &keys : nullptr;
}

// The fine stage of `job`, a list that took its entries from the head of its
// family as their shared coarse stage left them, with its own order keys
// read from the records.
void build_member(ListJob* job, const SortRoom& room) {
  const SortPlan own(job->kind, job->flags);
  const uint32_t n = job->collected;
  if (job->words != nullptr) {
    job->words->wait_for_keys();
    const WordSort sort(job->entries, *job->words, job->kind, job->flags, own,
                        room_words(room.ranked));
    ListSorts(job->entries, n, job->flags, sort).fine();
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    room.keys[i].order = own.order.read(job->map->records[index_of(job->entries[i].item_id)]);
  }
  ListSorts(job->entries, n, job->flags, KeySort{job->entries, room.keys, own, room.ranked}).fine();
}

// Collects and sorts the list of `head` into its array, and gives the jobs
// after it that share its coarse stage their entries as that stage left
// them. With `given` their fine stages are left to tasks of their own, told
// by `given` that their entries are there; else they follow here.
void build_family(DbSlot& slot, ListJob* head, ListJob* end, const SortRoom& room,
                  std::atomic<bool>* given) {
  const SortPlan plan(head->kind, head->flags);
  head->collected = collect_entries(slot, head->entries, room.keys, head->count, *head->map,
                                    *head->maps, head->kind, head->flags, plan, head->words);
  const uint32_t n = head->collected;
  auto stages = [&](const auto& sort) {
    const ListSorts sorts(head->entries, n, head->flags, sort);
    sorts.coarse();
    for (ListJob* job = head + 1; job != end; ++job) {
      std::copy_n(head->entries, n, job->entries);
      job->collected = n;
    }
    if (given != nullptr) {
      given->store(true, std::memory_order_release);
      end = head + 1;
    }
    sorts.fine();
  };
  if (head->words != nullptr) {
    stages(WordSort(head->entries, *head->words, head->kind, head->flags, plan,
                    room_words(room.ranked)));
  } else {
    stages(KeySort{head->entries, room.keys, plan, room.ranked});
  }
  for (ListJob* job = head + 1; job != end; ++job) build_member(job, room);
}

// Gives `list` its new array. Out of memory leaves the list empty, with no
// array, rather than holding entries that were never collected.
int rebuild_list(DbSlot& slot, int list, MapStorage& maps, DetailKeys& keys, bool& keys_tried) {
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
  install_list(slot, list, job.entries, job.collected);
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

unsigned thread_limit = 0;

// The keys the coarse stage of a list compares; lists of one kind with the
// same ones form a group family.
uint16_t coarse_keys(uint16_t flags) {
  if (flags & LIST_ORDER_LEVEL) return flags & (LIST_ORDER_LEVEL | LIST_ORDER_PARENT | kGroupKeys);
  return flags & kGroupKeys;
}

// The selected lists of one rebuild, made ready in table order before any
// is built: their arrays and their kinds' maps are allocated and the
// excerpts taken, exactly as the plain rebuild allocates them, so that
// running out of memory stops at the same list. Then the lists, or the
// families that share a coarse stage, are built by worker threads, and
// installed in table order.
class StagedRebuild {
 public:
  StagedRebuild() = default;
  StagedRebuild(const StagedRebuild&) = delete;
  StagedRebuild& operator=(const StagedRebuild&) = delete;
  ~StagedRebuild() {
    for (SortRoom& room : rooms_) platform::release(room.keys);
  }

  // 0, or TUNEX_E_NO_MEMORY with the list that failed in *failed and the lists before it
  // made ready.
  int prepare(DbSlot& slot, const Selection& selection, int* failed) {
    uint16_t last_kind = 0;
    for (int list = 0; list < kIndexListCount; ++list) {
      const uint16_t kind = list_kind(slot, list);
      const uint16_t flags = list_flags(slot, list);
      if (!selection.selects(kind, flags)) continue;
      if (storages_ == 0 || kind != last_kind) ++storages_;
      last_kind = kind;
      MapStorage& maps = maps_[storages_ - 1];
      ListJob job{list, kind, flags,  maps.entries_of(slot, kind), nullptr, &maps, nullptr,
                  -1,   0,    nullptr};
      if (job.count > 0) {
        job.words = detail_keys(slot, kind, count_list_records(slot, kind), keys_, keys_tried_,
                                worker_limit());
        job.entries = platform::allocate_array<IndexEntry>(job.count);
        job.map = job.entries != nullptr
                      ? maps.for_kind(slot, kind, job.count, job.words != nullptr)
                      : nullptr;
        if (job.map == nullptr) {
          platform::release(job.entries);
          *failed = list;
          return TUNEX_E_NO_MEMORY;
        }
        // The list is rebuilt now whatever comes later, and its old entries
        // take no part: their memory goes back before the next list's.
        release_list_array(slot, list);
        if (lists_details(kind) && job.words == nullptr) {
          collect_excerpts(slot, *job.map, maps, kind, job.count);
        }
        largest_ = std::max(largest_, job.count);
        if (job.words == nullptr) keyed_ = std::max(keyed_, job.count);
      }
      if (platform::speedup_on(kSharedCoarseOrder) && jobs_ > 0 && job.count > 0) {
        const ListJob& before = jobs_list_[jobs_ - 1];
        if (before.maps == job.maps && before.count == job.count && lists_details(kind) &&
            coarse_keys(flags) != 0 && coarse_keys(flags) == coarse_keys(before.flags)) {
          job.shares_with = before.shares_with >= 0 ? before.shares_with : jobs_ - 1;
        }
      }
      jobs_list_[jobs_++] = job;
    }
    return 0;
  }

  void build(DbSlot& slot) {
    // The detail keys are read and ranked first, so that a sort waiting for
    // them waits for tasks already taken; on one thread they were at once.
    if (worker_limit() > 1 &&
        std::any_of(jobs_list_, jobs_list_ + jobs_, [](const ListJob& job) { return job.words; })) {
      for (unsigned task = 0; task < keys_.tasks(); ++task) {
        task_heads_[tasks_++] = kFirstKeysTask - static_cast<int>(task);
      }
    }
    for (int i = 0; i < jobs_; ++i) {
      ListJob& job = jobs_list_[i];
      if (job.count == 0 || job.shares_with >= 0) continue;
      // A list of attribute records fills its kind's map as it collects;
      // two lists of one kind (a table this library did not write) are
      // built here, one after the other.
      const bool shared_map = (i > 0 && jobs_list_[i - 1].maps == job.maps) ||
                              (i + 1 < jobs_ && jobs_list_[i + 1].maps == job.maps);
      if (!lists_details(job.kind) && shared_map) {
        const KeyRoom room = job.maps->room();
        build_family(slot, &job, &job + 1, {room.keys, room.ranked}, nullptr);
        continue;
      }
      task_heads_[tasks_++] = i;
    }
    // The fine stages of the families' other lists come after every head,
    // so that a worker waiting for its head's coarse stage waits for a
    // task already taken.
    if (platform::speedup_on(kFamilyTasks)) {
      for (int i = 0; i < jobs_; ++i) {
        if (jobs_list_[i].count > 0 && jobs_list_[i].shares_with >= 0) task_heads_[tasks_++] = i;
      }
    }
    const unsigned workers = worker_count();
    // The first worker sorts in the rooms of the kinds' maps; every other
    // one takes a room of its own as it starts, so that the rooms' pages
    // are set up side by side. Their memory is spare: a worker without it
    // leaves its share to the others, as does a thread that cannot start.
    std::thread threads[kMaxWorkers];
    unsigned started = 0;
    for (; started + 1 < workers; ++started) {
      try {
        threads[started] = std::thread([this, &slot, started] {
          if (take_room(&rooms_[started])) work(slot, &rooms_[started]);
        });
      } catch (...) {
        break;
      }
    }
    work(slot, nullptr);
    for (unsigned t = 0; t < started; ++t) threads[t].join();
  }

  // Installs the lists built, in table order.
  void install(DbSlot& slot) {
    for (int i = 0; i < jobs_; ++i) {
      ListJob& job = jobs_list_[i];
      if (job.collected == 0) {
        platform::release(job.entries);
        job.entries = nullptr;
      }
      install_list(slot, job.list, job.entries, job.collected);
      job.entries = nullptr;
    }
  }

 private:
  // Room for sorting any list of the rebuild; lists sorted on the detail
  // keys take only the ranked words.
  bool take_room(SortRoom* room) const {
    const size_t keyed = keyed_;
    auto* bytes = platform::allocate_spare_array<uint8_t>(
        keyed * (sizeof(EntryKeys) + sizeof(Ranked<SortKey>)) +
        size_t{largest_} * sizeof(Ranked<uint32_t>));
    if (bytes == nullptr) return false;
    auto* keys = reinterpret_cast<EntryKeys*>(bytes);
    auto* ranked = reinterpret_cast<Ranked<SortKey>*>(keys + keyed);
    *room = {keys, {ranked, reinterpret_cast<Ranked<uint32_t>*>(ranked + keyed)}};
    return true;
  }

  static unsigned worker_limit() {
    if (!platform::speedup_on(kRebuildThreads)) return 1;
    const unsigned limit = thread_limit != 0 ? thread_limit : platform::usable_cores();
    return std::min(limit, kMaxWorkers);
  }
  unsigned worker_count() const {
    return std::max(std::min(worker_limit(), static_cast<unsigned>(tasks_)), 1u);
  }

  // Takes tasks until none is left; `room` is null for the worker that
  // sorts in the maps' rooms.
  void work(DbSlot& slot, const SortRoom* room) {
    const bool family_tasks = platform::speedup_on(kFamilyTasks);
    for (int t = next_task_++; t < tasks_; t = next_task_++) {
      const int at = task_heads_[t];
      if (at <= kFirstKeysTask) {
        keys_.run(static_cast<unsigned>(kFirstKeysTask - at));
        continue;
      }
      ListJob* head = &jobs_list_[at];
      SortRoom own = room != nullptr ? *room : SortRoom{};
      if (room == nullptr) {
        const KeyRoom kind_room = head->maps->room();
        own = {kind_room.keys, kind_room.ranked};
      }
      if (head->shares_with >= 0) {
        while (!given_[head->shares_with].load(std::memory_order_acquire)) {
          std::this_thread::yield();
        }
        build_member(head, own);
        continue;
      }
      ListJob* end = head + 1;
      while (end != jobs_list_ + jobs_ && end->shares_with == at) ++end;
      build_family(slot, head, end, own, family_tasks ? &given_[at] : nullptr);
    }
  }
  // Each worker but the first takes a room of 8 bytes per entry of the
  // longest list, 72 where it is sorted on keys collected with its entries.
  static constexpr unsigned kMaxWorkers = DetailKeys::kMostParts;

  MapStorage maps_[kIndexListCount];
  int storages_ = 0;
  DetailKeys keys_;
  bool keys_tried_ = false;
  ListJob jobs_list_[kIndexListCount];
  int jobs_ = 0;
  // The tasks of the detail keys, before the lists' tasks: -1, -2, ...
  static constexpr int kFirstKeysTask = -1;
  int task_heads_[kIndexListCount + DetailKeys::kMostTasks] = {};
  int tasks_ = 0;
  std::atomic<int> next_task_{0};
  // Per job: its family's other lists have their entries.
  std::atomic<bool> given_[kIndexListCount] = {};
  SortRoom rooms_[kMaxWorkers] = {};
  uint32_t largest_ = 0;
  // The longest list sorted on keys collected with its entries.
  uint32_t keyed_ = 0;
};

int rebuild_selected(DbSlot& slot, const Selection& selection) {
  // The next write-back rewrites the index file even when nothing is selected.
  mark_index_dirty(slot);
  if (!platform::speedup_on(kRebuildThreads) && !platform::speedup_on(kSharedCoarseOrder)) {
    return rebuild_one_by_one(slot, selection);
  }
  StagedRebuild rebuild;
  int failed = -1;
  const int result = rebuild.prepare(slot, selection, &failed);
  rebuild.build(slot);
  rebuild.install(slot);
  if (result != 0) install_list(slot, failed, nullptr, 0);
  return result;
}

}  // namespace

int rebuild_all_lists(DbSlot& slot) {
  return rebuild_selected(slot, {true, 0, 0});
}

int rebuild_lists_of_kind(DbSlot& slot, uint16_t kind, uint16_t mask) {
  return rebuild_selected(slot, {false, kind, mask});
}

void set_rebuild_threads(unsigned count) {
  thread_limit = count;
}

}  // namespace tunex
