// The lookup index of the detail list: records by kind word, parent and
// name, the name folded as the case-insensitive comparison folds it. It
// serves find_detail_by_name, which confirms every candidate.
#ifndef TUNEX_DETAILS_NAME_INDEX_H_
#define TUNEX_DETAILS_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "details/detail_record.h"
#include "slots/slots.h"

namespace tunex {

// The lookup key of a kind word, parent and name (of at most `max_units`
// units, ending at a NUL), and the name's length, from one pass over it.
struct NameKey {
  uint64_t key;
  size_t length;
};
NameKey detail_name_key(uint32_t kind, ItemId parent, const uint16_t* name, size_t max_units);
uint64_t detail_name_key(const DetailRecord& record);

// The detail records as a family of the name lookup (storage/name_lookup.h).
struct DetailNames {
  using Record = DetailRecord;
  static uint64_t key(int, const DetailRecord& record) { return detail_name_key(record); }
};

// The slot's index, built on first use; null when lookups are to scan.
KeyIndex* detail_names(DbSlot& slot);

// Starts fetching what a lookup of `key` reads first, for one soon after.
void prefetch_detail_key(DbSlot& slot, uint64_t key);

// Enters the record at `index` under `key`, which it has or is about to
// take. Every change of a record's kind word, parent or name is noted here.
void note_detail_key(DbSlot& slot, int32_t index, uint64_t key);
// The same with the key the record has now.
void note_detail_name(DbSlot& slot, int32_t index);

}  // namespace tunex

#endif  // TUNEX_DETAILS_NAME_INDEX_H_
