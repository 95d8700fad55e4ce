// The keys of every detail record, read once per rebuild for all the lists
// that collect detail records, so that each list reads a few words by
// global index instead of its fields from the records. A name is kept as
// its rank among the names of the listed records: ranks compare as the
// names do, so every key of a detail list compares as a word.
#ifndef TUNEX_INDEX_DETAIL_KEYS_H_
#define TUNEX_INDEX_DETAIL_KEYS_H_

#include <atomic>
#include <cstdint>

#include "details/detail_record.h"
#include "index/index_entry.h"
#include "index/sorting.h"
#include "storage/item_id.h"
#include "storage/table.h"

namespace tunex {

class DetailKeys {
 public:
  // A key of the table: the kind word, or what one LIST_ORDER_* or
  // LIST_GROUP_* bit names in a detail record.
  enum Column {
    kKindWord,
    kDepth,
    kParent,
    kName,
    kKey32,
    kKey16,
    kTop,
    kMid,
    kLow,
    kTopMid,
    kMidLow,
    kTopMidLow,
    kColumns
  };

  // The most tasks of each stage: reading the records, ranking the names.
  static constexpr unsigned kMostParts = 16;

  DetailKeys() = default;
  DetailKeys(const DetailKeys&) = delete;
  DetailKeys& operator=(const DetailKeys&) = delete;
  ~DetailKeys();

  // Makes ready to read the keys of the first `records` detail records in
  // `parts` tasks, and to rank their names in as many. The table's memory
  // is spare: false when it cannot be had, and the lists then read the
  // records themselves.
  bool prepare(TableFile& details, uint32_t records, unsigned parts);
  // The tasks: first the readings of the parts of the records, then the
  // gathering of their names into ranges, then the ranking of each range.
  // Each runs once, on any thread, but only after every task before it has
  // been taken.
  unsigned tasks() const { return 3 * parts_; }
  static constexpr unsigned kMostTasks = 3 * kMostParts;
  void run(unsigned task);
  // Wait until the tasks have read every key but the names' ranks, and
  // until they have ranked the names.
  void wait_for_keys() const;
  void wait_for_ranks() const;

  uint32_t records() const { return records_; }
  const uint32_t* column(Column which) const { return words_ + size_t{which} * records_; }

  // The column of one LIST_ORDER_* or LIST_GROUP_* bit; null for a key
  // detail records have no field for.
  const uint32_t* column_of(uint16_t key) const;

 private:
  void choose_splitters();
  const DetailRecord* record_at(uint32_t g) const;
  uint32_t range_of(const SortKey& name) const;
  // Where the names of `range` begin among the gathered names.
  uint32_t range_first(unsigned range) const;
  void read_part(unsigned part);
  void gather_part(unsigned part);
  void rank_range(unsigned range);
  uint32_t& at(Column which, uint32_t g) { return words_[size_t{which} * records_ + g]; }

  uint32_t* words_ = nullptr;
  uint32_t records_ = 0;
  unsigned parts_ = 0;
  // The chunks of the detail list up to the first without records.
  ChunkRef* chunks_ = nullptr;
  uint32_t chunk_count_ = 0;
  // Each listed record's name by its global index, then after them the
  // names gathered into ranges of names that all stand before the next
  // range's; the names by index are the room for sorting each range.
  Ranked<SortKey>* names_ = nullptr;
  // The range of each listed record's name, and how many names of each
  // range each part read. A name goes to the range after the last splitter
  // whose first units are not after its own, so equal names share a range.
  uint8_t* ranges_ = nullptr;
  uint32_t counts_[kMostParts][kMostParts] = {};
  SortKey splitters_[kMostParts] = {};
  uint32_t splitter_count_ = 0;
  std::atomic<unsigned> parts_read_{0};
  std::atomic<unsigned> parts_gathered_{0};
  std::atomic<unsigned> ranges_ranked_{0};
};

// How an entry of a list of detail records is made from the keys of its
// record: its level the depth, or 2 for every track where `levels` is null,
// its group key from `groups`.
struct EntryColumns {
  const uint32_t* levels;
  const uint32_t* groups;

  IndexEntry entry_of(ItemId id) const {
    const auto g = static_cast<uint32_t>(index_of(id));
    return {levels != nullptr ? static_cast<int32_t>(levels[g]) : 2, groups[g], id};
  }
};

// Orders entries[0..n), entries of detail records made as `made` says, by
// column[g] of each entry's record g, making the comb sort's exchanges. Two
// keys of a detail list compare by the sign of the difference of their
// words; that holds for 16-bit keys and for ranks too, as both stay below
// 2^31. `room` holds 2n words. A null column leaves the order. The entries are made again in their
// new order from their ids, which are fetched each on its own instead of along the cycles of the
// order, where each fetch waits for the one before.
void sort_by_column(IndexEntry* entries, uint32_t n, const uint32_t* column, uint32_t* room,
                    const EntryColumns& made);

}  // namespace tunex

#endif  // TUNEX_INDEX_DETAIL_KEYS_H_
