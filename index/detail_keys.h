// The keys of every detail record, read once per rebuild for all the lists
// that collect detail records, so that each list reads a few words by
// global index instead of its fields from the records. A name is kept as
// its rank among the names of the listed records: ranks compare as the
// names do, so every key of a detail list compares as a word.
#ifndef TUNEX_INDEX_DETAIL_KEYS_H_
#define TUNEX_INDEX_DETAIL_KEYS_H_

#include <atomic>
#include <cstdint>

#include "index/index_entry.h"
#include "index/sorting.h"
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

  DetailKeys() = default;
  DetailKeys(const DetailKeys&) = delete;
  DetailKeys& operator=(const DetailKeys&) = delete;
  ~DetailKeys();

  // Reads the keys of the first `records` detail records but the ranks of
  // the names, which rank_names gives. The table's memory is spare: false
  // when it cannot be had, and the lists then read the records themselves.
  bool read(TableFile& details, uint32_t records);
  // Ranks the names read; may run on another thread than the sorts that
  // wait_for_ranks before they read the ranks.
  void rank_names();
  void wait_for_ranks() const;

  uint32_t records() const { return records_; }
  const uint32_t* column(Column which) const { return words_ + size_t{which} * records_; }

  // The column of one LIST_ORDER_* or LIST_GROUP_* bit; null for a key
  // detail records have no field for.
  const uint32_t* column_of(uint16_t key) const;

 private:
  uint32_t* words_ = nullptr;
  uint32_t records_ = 0;
  // The names of the listed records, with room for sorting them, until
  // they are ranked.
  Ranked<SortKey>* names_ = nullptr;
  uint32_t listed_ = 0;
  std::atomic<bool> ranked_{false};
};

// Orders entries[0..n), entries of detail records, by column[g] for their
// records g, with the comb sort's exchanges: every key of a detail list
// compares by the sign of the difference of its words, a 16-bit key and a
// rank, both below 2^31, too. `room` holds 2n words. A null column leaves
// the order.
void sort_by_column(IndexEntry* entries, uint32_t n, const uint32_t* column, uint32_t* room);

}  // namespace tunex

#endif  // TUNEX_INDEX_DETAIL_KEYS_H_
