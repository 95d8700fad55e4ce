// Collecting the entries of the lists a rebuild replaces: the maps of the
// source records by global index, the excerpts of the detail records, and
// the entries with the keys their sorts read. The records do not change
// during a rebuild.
#ifndef TUNEX_INDEX_REBUILD_COLLECT_H_
#define TUNEX_INDEX_REBUILD_COLLECT_H_

#include <cstddef>
#include <cstdint>

#include "attributes/attributes.h"
#include "index/comb_sort.h"
#include "index/detail_excerpt.h"
#include "index/detail_keys.h"
#include "index/index_entry.h"
#include "index/lists.h"
#include "index/rebuild_plan.h"
#include "index/sorting.h"
#include "slots/slots.h"

namespace tunex {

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
  const RecordMap* for_kind(DbSlot& slot, uint16_t kind, uint32_t entries, bool words_only);
  KeyRoom room() const;
  // How many excerpts the first list of the current kind took; -1 before.
  int64_t& excerpt_count() { return excerpt_count_; }

 private:
  void release();

  RecordMap map_{};
  uint8_t* room_bytes_ = nullptr;
  int64_t excerpt_count_ = -1;
  uint16_t kind_ = 0;
  uint32_t key_room_ = 0;
  bool words_only_ = false;
  uint16_t counted_kind_ = 0;
  uint32_t counted_ = 0;
};

// Fills the map with the detail records and keeps the excerpts of those a
// list of `kind` holds, at most n, for every list of the kind to collect
// from. Does nothing when the kind's excerpts are taken already.
void collect_excerpts(DbSlot& slot, const RecordMap& map, MapStorage& maps, uint16_t kind,
                      uint32_t n);

// How the entries of a list of detail records of `kind` are made: the
// folder list's at their depth under their parent, the track lists' at
// level 2 in their group.
EntryColumns entry_columns(const DetailKeys& words, uint16_t kind, uint16_t flags);

// Fills entries[0..) with the entries of the records of `kind` the list
// holds, at most n, and keys[0..) with their keys: for a detail kind from
// the detail keys, which the sorts read themselves, or else from the
// excerpts, which collect_excerpts took; for an attribute kind from the
// records, which go into the map. Returns the entries written.
uint32_t collect_entries(DbSlot& slot, IndexEntry* entries, EntryKeys* keys, uint32_t n,
                         const RecordMap& map, MapStorage& maps, uint16_t kind, uint16_t flags,
                         const SortPlan& plan, const DetailKeys* words);

// The detail keys of a rebuild for a list of `kind`, made ready at the first
// list that collects detail records from the `records` of its map, to be
// read and ranked in `parts`, at once when `parts` is 1 and else by the
// rebuild's tasks; null when the list reads its records instead.
const DetailKeys* detail_keys(DbSlot& slot, uint16_t kind, uint32_t records, DetailKeys& keys,
                              bool& tried, unsigned parts);

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_COLLECT_H_
