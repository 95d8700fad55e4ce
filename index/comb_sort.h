// The comb sort that orders an index list by one key of its entries'
// records. Its passes are fixed, and so is the order it leaves among entries
// with equal keys, which is part of the index file.
#ifndef TUNEX_INDEX_COMB_SORT_H_
#define TUNEX_INDEX_COMB_SORT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "index/index_entry.h"

namespace tunex {

// One entry's key, read from its record once before the passes and moved
// with the entry. A name also keeps its first eight units, packed so that
// most comparisons are settled without reaching the record.
struct SortKey {
  uint64_t head[2];  // a 32- or 16-bit key in head[0]; a name's units 0-3 and 4-7
  const uint16_t* name;
};

// The source records of a list being rebuilt, by global index: an entry's
// record is records[(item_id & 0xFFFFFF) - 1]. `keys` has room for a key
// per entry sorted.
struct RecordMap {
  const uint8_t** records;
  uint32_t size;
  SortKey* keys;
};

// Where a key lies in a family's records and how it compares: a 32-bit key
// by the sign of the difference, a 16-bit one zero-extended, a name by
// compare_names. kNone for a key the family has no field for.
struct KeyField {
  enum class Type { kNone, kWord, kHalf, kName };
  Type type;
  size_t offset;
  size_t name_units;

  SortKey read(const uint8_t* record) const;
};

// The field of one LIST_ORDER_* or LIST_GROUP_* bit in AttributeRecords or
// in DetailRecords.
KeyField attribute_field(uint16_t key);
KeyField detail_field(uint16_t key);

// The gap of the pass that follows one with `gap` (n before the first).
uint32_t next_gap(uint32_t gap);

// The gaps of the passes over n positions, in order: pass(gap) makes the
// pass and says whether it exchanged anything.
template <typename Pass>
[[gnu::always_inline]] inline void comb_sort_gaps(uint32_t n, Pass pass) {
  uint32_t gap = n;
  bool sorted = false;
  while (gap > 1 || !sorted) {
    gap = next_gap(gap);
    sorted = !pass(gap);
  }
}

// The passes over n positions: step(p, q) compares the entry at p with the
// one at q = p + gap, exchanges the two when the lower one's key is greater,
// and says whether it did.
template <typename Step>
void comb_sort_passes(uint32_t n, Step step) {
  comb_sort_gaps(n, [&](uint32_t gap) {
    bool exchanged = false;
    for (uint32_t p = 0; gap < n && p < n - gap; ++p) exchanged |= step(p, p + gap);
    return exchanged;
  });
}

// The passes over entries[0..n). keys[i] is whatever the caller keeps for
// entry i and moves with it; greater(a, b) is true when the keys `a` of the
// lower entry belong after the keys `b` of the higher one.
template <typename Keys, typename Greater>
void comb_sort(IndexEntry* entries, Keys* keys, uint32_t n, Greater greater) {
  comb_sort_passes(n, [&](uint32_t p, uint32_t q) {
    if (!greater(keys[p], keys[q])) return false;
    std::swap(entries[p], entries[q]);
    std::swap(keys[p], keys[q]);
    return true;
  });
}

// The same passes over items[0..n) exchanged as wholes. An item of eight
// bytes is written back in the order the comparison chose, selected by a
// mask instead of a branch on a comparison that no branch predicts.
template <typename Item, typename Greater>
void comb_sort_items(Item* items, uint32_t n, Greater greater) {
  if constexpr (sizeof(Item) == sizeof(uint64_t)) {
    comb_sort_passes(n, [&](uint32_t p, uint32_t q) {
      const bool exchange = greater(items[p], items[q]);
      uint64_t lower;
      uint64_t higher;
      std::memcpy(&lower, &items[p], sizeof(lower));
      std::memcpy(&higher, &items[q], sizeof(higher));
      const uint64_t flip = (lower ^ higher) & (uint64_t{0} - exchange);
      lower ^= flip;
      higher ^= flip;
      std::memcpy(&items[p], &lower, sizeof(lower));
      std::memcpy(&items[q], &higher, sizeof(higher));
      return exchange;
    });
  } else {
    comb_sort_passes(n, [&](uint32_t p, uint32_t q) {
      if (!greater(items[p], items[q])) return false;
      std::swap(items[p], items[q]);
      return true;
    });
  }
}

// The passes over keys[0..n), words compared by the sign of their 32-bit
// difference, with positions[i] moved alike. Where the gap allows, a few
// consecutive steps, which touch distinct entries, are made at once
// (kWordPasses).
void comb_sort_words(uint32_t* keys, uint32_t* positions, uint32_t n);

// Whether two names compare greater when their first eight units are equal
// and hold no terminator: by compare_names on the rest of their fields.
bool name_tails_greater(const SortKey& lower, const SortKey& higher, size_t name_units);

// Calls sort(greater) with the comparison of `field`'s keys as an object the
// compiler can inline: greater(lower, higher) is true when the lower of two
// entries goes after the higher one. Without a key the passes would exchange
// nothing, and sort is not called.
template <typename Sort>
void with_key_order(const KeyField& field, Sort sort) {
  switch (field.type) {
    case KeyField::Type::kWord:
      // By the sign of the 32-bit difference: 0x7FFFFFFF stays before 0x80000000.
      sort([](const SortKey& lower, const SortKey& higher) {
        return static_cast<int32_t>(static_cast<uint32_t>(lower.head[0]) -
                                    static_cast<uint32_t>(higher.head[0])) > 0;
      });
      break;
    case KeyField::Type::kHalf:
      sort([](const SortKey& lower, const SortKey& higher) {
        return lower.head[0] > higher.head[0];
      });
      break;
    case KeyField::Type::kName:
      sort([units = field.name_units](const SortKey& lower, const SortKey& higher) {
        if (lower.head[0] != higher.head[0]) return lower.head[0] > higher.head[0];
        if (lower.head[1] != higher.head[1]) return lower.head[1] > higher.head[1];
        // Equal heads that hold a terminator are equal names.
        return (lower.head[1] & 0xFFFF) != 0 && name_tails_greater(lower, higher, units);
      });
      break;
    case KeyField::Type::kNone:
      break;
  }
}

// Orders entries[0..n) in place by `key`, one LIST_ORDER_* or LIST_GROUP_*
// bit, read from AttributeRecords or DetailRecords. Every entry must name a
// record of the map. A key the family has no field for leaves the order as
// it stands.
void comb_sort_attributes(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key);
void comb_sort_details(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key);

}  // namespace tunex

#endif  // TUNEX_INDEX_COMB_SORT_H_
