/*
 * Gathers what the sorts of a rebuild read. MapStorage keeps one kind's record map and one block
 * of key room, reused while the next list has the same kind and fits. Entries of detail lists come
 * from the columns of the detail keys or, when detail_keys answers null, from excerpts that
 * collect_excerpts must have taken first. Attribute lists are collected straight from their
 * records, which fill the map on the way.
 */
#include "index/rebuild_collect.h"

#include "details/detail_record.h"
#include "index/speedups.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {

const RecordMap* MapStorage::for_kind(DbSlot& slot, uint16_t kind, uint32_t entries,
                                      bool words_only) {
  // A larger room serves a smaller list, but the two room layouts are not interchangeable, so
  // words_only must match too. Excerpts already taken stay with the map, since they belong to the
  // kind and not to one list.
  if (map_.records != nullptr && kind_ == kind && key_room_ >= entries &&
      words_only_ == words_only) {
    return &map_;
  }
  // Releasing also sets the excerpt count back to -1, so the new map gets its records and excerpts
  // afresh.
  release();
  const uint32_t records = count_list_records(slot, kind);
  map_.records = platform::allocate_array<const uint8_t*>(records);
  const size_t per_entry = words_only ? sizeof(Ranked<uint32_t>) : kKeyRoomBytes;
  // The division keeps the byte count from overflowing size_t; a count too large is treated like
  // memory running out.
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

KeyRoom MapStorage::room() const {
  if (words_only_)
    return {nullptr, {nullptr, reinterpret_cast<Ranked<uint32_t>*>(room_bytes_)}, nullptr};
  // The block holds four arrays in turn: keys, ranked keys, excerpts, ranked words. Offsets come
  // from key_room_, the entries the block was made for, not from the current list's count: with
  // room for 100, a list of 60 still finds the excerpts behind 100 keys and 100 ranked keys.
  auto* ranked_keys =
      reinterpret_cast<Ranked<SortKey>*>(room_bytes_ + size_t{key_room_} * sizeof(EntryKeys));
  auto* excerpts = reinterpret_cast<DetailExcerpt*>(ranked_keys + key_room_);
  return {reinterpret_cast<EntryKeys*>(room_bytes_),
          {ranked_keys, reinterpret_cast<Ranked<uint32_t>*>(excerpts + key_room_)},
          excerpts};
}

void MapStorage::release() {
  platform::release(map_.records);
  platform::release(room_bytes_);
  map_ = RecordMap{};
  room_bytes_ = nullptr;
  excerpt_count_ = -1;
}

namespace {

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

}  // namespace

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
    // Only the excerpts stop at n; the map goes on taking records, which build_member later looks
    // up by index.
    if (listed && written < n) room.excerpts[written++] = excerpt_of(record, g);
  });
  excerpts = written;
}

EntryColumns entry_columns(const DetailKeys& words, uint16_t kind, uint16_t flags) {
  if (kind == kTrackListKind) return {nullptr, words.column_of(track_group_field(flags))};
  return {words.column(DetailKeys::kDepth), words.column(DetailKeys::kParent)};
}

uint32_t collect_entries(DbSlot& slot, IndexEntry* entries, EntryKeys* keys, uint32_t n,
                         const RecordMap& map, MapStorage& maps, uint16_t kind, uint16_t flags,
                         const SortPlan& plan, const DetailKeys* words) {
  uint32_t written = 0;
  if (lists_details(kind) && words != nullptr) {
    // The rebuild's tasks may still be filling the columns, so nothing is read from them before
    // this returns.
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
    // A count of -1, from excerpts not yet taken, runs the loop zero times and gives an empty
    // list.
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
                  // Returning here ends only this visit: map_records has stored the record already
                  // and goes on to the next.
                  if (written == n) return;
                  const auto& record = *reinterpret_cast<const AttributeRecord*>(bytes);
                  entries[written] = {record.level, record.parent_id, make_id(kind, g)};
                  keys[written++] = plan.read(bytes);
                });
  }
  return written;
}

const DetailKeys* detail_keys(DbSlot& slot, uint16_t kind, uint32_t records, DetailKeys& keys,
                              bool& tried, unsigned parts) {
  if (!lists_details(kind) || !platform::speedup_on(kDetailKeys)) return nullptr;
  // The flag is set before the attempt, so a failed one is not repeated for later lists.
  if (!tried) {
    tried = true;
    if (!keys.prepare(slot.details, records, parts)) return nullptr;
    if (parts == 1) {
      for (unsigned task = 0; task < keys.tasks(); ++task) keys.run(task);
    }
  }
  // The columns are walked by global index, so they serve only a map of the same number of
  // records; otherwise the list falls back to its excerpts.
  return keys.records() == records ? &keys : nullptr;
}

}  // namespace tunex
