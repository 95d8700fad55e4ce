/*
 * Orders the entries of an index list by one key of their records, in passes whose gaps shrink
 * until one at gap 1 exchanges nothing. The list key first picks a record field; each entry's key
 * is then read into the map's shared key array, and entries and keys are exchanged together. A
 * separate path sorts bare 32-bit words with their positions, several steps at once where the gap
 * allows. The arrays all belong to the caller.
 */
#include "index/comb_sort.h"

#include <cstring>

#include "attributes/attributes.h"
#include "details/detail_record.h"
#include "index/speedups.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

constexpr KeyField kNoKey{KeyField::Type::kNone, 0, 0};
// Units of a name kept in its key.
constexpr size_t kHeadUnits = 8;

constexpr KeyField word(size_t offset) {
  return {KeyField::Type::kWord, offset, 0};
}

// Four units from `at`, the first in the high bits, so that the packed
// values order as the units do.
uint64_t pack(const uint16_t* at) {
  // Each unit is widened before its shift, as an int can't be shifted by 48. Units 1, 2, 3, 4 give
  // 0x0001000200030004.
  return uint64_t{at[0]} << 48 | uint64_t{at[1]} << 32 | uint64_t{at[2]} << 16 | at[3];
}

// Keys are read in entry order, so keys[i] belongs to entries[i] when the passes start. For kNone
// the lambda isn't called and neither array is touched.
void sort_by_field(IndexEntry* entries, uint32_t n, const RecordMap& map, const KeyField& field) {
  with_key_order(field, [&](auto greater) {
    for (uint32_t i = 0; i < n; ++i) {
      map.keys[i] = field.read(map.records[index_of(entries[i].item_id)]);
    }
    comb_sort(entries, map.keys, n, greater);
  });
}

}  // namespace

SortKey KeyField::read(const uint8_t* record) const {
  const uint8_t* at = record + offset;
  SortKey key{};
  if (type == Type::kName) {
    // The key points into the record, which must stay in place while the key is in use.
    key.name = reinterpret_cast<const uint16_t*>(at);
    // The units after the terminator take no part in a comparison.
    uint16_t head[kHeadUnits] = {};
    // Units 0x41, 0x42, 0 pack to 0x0041004200000000 and 0, whatever follows the terminator.
    for (size_t i = 0; i < kHeadUnits && key.name[i] != 0; ++i) head[i] = key.name[i];
    key.head[0] = pack(head);
    key.head[1] = pack(head + 4);
  } else if (type == Type::kHalf) {
    uint16_t half;
    std::memcpy(&half, at, sizeof(half));
    key.head[0] = half;
  } else if (type == Type::kWord) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    // A stored -1 becomes 0xFFFFFFFF and still goes before 0 in the comparison, since 0 -
    // 0xFFFFFFFF wraps to 1, which is positive.
    key.head[0] = value;
  }
  return key;
}

// name_units must be at least kHeadUnits, or the subtraction wraps to a huge length.
bool name_tails_greater(const SortKey& lower, const SortKey& higher, size_t name_units) {
  return compare_names(lower.name + kHeadUnits, name_units - kHeadUnits, higher.name + kHeadUnits,
                       name_units - kHeadUnits) > 0;
}

KeyField attribute_field(uint16_t key) {
  switch (key) {
    case LIST_ORDER_LEVEL:
      return word(offsetof(AttributeRecord, level));
    case LIST_ORDER_PARENT:
      return word(offsetof(AttributeRecord, parent_id));
    case LIST_ORDER_NAME:
      return {KeyField::Type::kName, offsetof(AttributeRecord, name), kAttributeNameUnits};
    default:
      return kNoKey;
  }
}

// DetailKeys::column_of also asks this table which keys have a field, so a key added here needs a
// case there too; its default returns the kTopMidLow column.
KeyField detail_field(uint16_t key) {
  switch (key) {
    case LIST_ORDER_LEVEL:
      return word(offsetof(DetailRecord, depth));
    case LIST_ORDER_PARENT:
      return word(offsetof(DetailRecord, parent));
    case LIST_ORDER_NAME:
      return {KeyField::Type::kName, offsetof(DetailRecord, name), kNameUnits};
    case LIST_ORDER_KEY32:
      return word(offsetof(DetailRecord, key32));
    case LIST_ORDER_KEY16:
      return {KeyField::Type::kHalf, offsetof(DetailRecord, key16), 0};
    case LIST_GROUP_TOP:
      return word(offsetof(DetailRecord, top_id));
    case LIST_GROUP_MID:
      return word(offsetof(DetailRecord, mid_id));
    case LIST_GROUP_LOW:
      return word(offsetof(DetailRecord, low_id));
    case LIST_GROUP_TOP_MID:
      return word(offsetof(DetailRecord, top_mid_id));
    case LIST_GROUP_MID_LOW:
      return word(offsetof(DetailRecord, mid_low_id));
    case LIST_GROUP_TOP_MID_LOW:
      return word(offsetof(DetailRecord, top_mid_low_id));
    default:
      return kNoKey;
  }
}

uint32_t next_gap(uint32_t gap) {
  // Widened because gap * 10 can overflow 32 bits.
  const auto next = static_cast<uint32_t>(uint64_t{gap} * 10 / 13);
  if (next == 0) return 1;
  // Gaps 12, 13 and 14 would lead to 9 or 10 and go to 11 instead, from which the gaps run 8, 6,
  // 4, 3, 2, 1. Another sequence could leave equal keys in another order.
  if (next == 9 || next == 10) return 11;
  return next;
}

namespace {

// The steps from `p` on of a pass with `gap`, as many at once as a vector of
// `V` holds, while the vector's steps touch distinct entries; returns where
// they ended, and sets the lanes of *exchanged that exchanged.
template <typename V>
[[gnu::always_inline]] inline uint32_t vector_steps(uint32_t* keys, uint32_t* positions, uint32_t p,
                                                    uint32_t end, uint32_t gap, bool* exchanged) {
  typedef int32_t Signed __attribute__((vector_size(sizeof(V))));
  constexpr uint32_t kWidth = sizeof(V) / sizeof(uint32_t);
  V any = {};
  // With a gap of at least kWidth, no step in the vector needs the result of another. At gap 3
  // with four lanes, entry p + 3 would be the higher one of the first step and the lower one of
  // the fourth.
  for (; gap >= kWidth && p + kWidth <= end; p += kWidth) {
    V lower, higher, from, to;
    std::memcpy(&lower, keys + p, sizeof(lower));
    std::memcpy(&higher, keys + p + gap, sizeof(higher));
    std::memcpy(&from, positions + p, sizeof(from));
    std::memcpy(&to, positions + p + gap, sizeof(to));
    // All ones in a lane to exchange, else 0. For keys 5 and 3 the flip is 5 ^ 3 = 6, and 5 ^ 6 =
    // 3 and 3 ^ 6 = 5 swap them.
    const auto exchange = reinterpret_cast<V>(reinterpret_cast<Signed>(lower - higher) > 0);
    V flip = (lower ^ higher) & exchange;
    lower ^= flip;
    higher ^= flip;
    flip = (from ^ to) & exchange;
    from ^= flip;
    to ^= flip;
    any |= exchange;
    std::memcpy(keys + p, &lower, sizeof(lower));
    std::memcpy(keys + p + gap, &higher, sizeof(higher));
    std::memcpy(positions + p, &from, sizeof(from));
    std::memcpy(positions + p + gap, &to, sizeof(to));
  }
  for (uint32_t i = 0; i < kWidth; ++i) *exchanged |= any[i] != 0;
  return p;
}

// Eight words a vector, then four; where the target has no vector unit the
// compiler makes the steps one by one. Built twice on x86-64 Linux, the
// wider vector used where the processor has it.
#if defined(__x86_64__) && defined(__linux__)
[[gnu::target_clones("avx2", "default")]]
#endif
void word_passes(uint32_t* keys, uint32_t* positions, uint32_t n) {
  typedef uint32_t Wide __attribute__((vector_size(32)));
  typedef uint32_t Narrow __attribute__((vector_size(16)));
  comb_sort_gaps(
      n, [&](uint32_t gap) __attribute__((always_inline)) {
        // Checked first because n - gap would wrap for an empty list, whose first gap is 1.
        if (gap >= n) return false;
        const uint32_t end = n - gap;
        bool any = false;
        uint32_t p = vector_steps<Wide>(keys, positions, 0, end, gap, &any);
        // Makes the vector steps of gaps 4 to 7, and at most one more after wide ones. Smaller
        // gaps are left to the single steps below.
        p = vector_steps<Narrow>(keys, positions, p, end, gap, &any);
        for (; p < end; ++p) {
          const uint32_t q = p + gap;
          const bool exchange = static_cast<int32_t>(keys[p] - keys[q]) > 0;
          const uint32_t mask = uint32_t{0} - exchange;
          const uint32_t key_flip = (keys[p] ^ keys[q]) & mask;
          const uint32_t position_flip = (positions[p] ^ positions[q]) & mask;
          keys[p] ^= key_flip;
          keys[q] ^= key_flip;
          positions[p] ^= position_flip;
          positions[q] ^= position_flip;
          any |= exchange;
        }
        return any;
      });
}

}  // namespace

void comb_sort_words(uint32_t* keys, uint32_t* positions, uint32_t n) {
  // Both ways leave the same order, equal keys included.
  if (!platform::speedup_on(kWordPasses)) {
    comb_sort_passes(n, [&](uint32_t p, uint32_t q) {
      if (static_cast<int32_t>(keys[p] - keys[q]) <= 0) return false;
      std::swap(keys[p], keys[q]);
      std::swap(positions[p], positions[q]);
      return true;
    });
    return;
  }
  word_passes(keys, positions, n);
}

void comb_sort_attributes(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key) {
  sort_by_field(entries, n, map, attribute_field(key));
}

void comb_sort_details(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key) {
  sort_by_field(entries, n, map, detail_field(key));
}

}  // namespace tunex
