#include "index/comb_sort.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "attributes/attributes.h"
#include "catalogue/detail_record.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

enum class KeyType { kNone, kWord, kHalf, kName };

// Where a key lies in its record.
struct KeyField {
  KeyType type;
  size_t offset;
  size_t name_units;
};

constexpr KeyField word(size_t offset) {
  return {KeyType::kWord, offset, 0};
}

struct KeyOfFamily {
  uint16_t key;
  KeyField field;
};

constexpr KeyOfFamily kAttributeKeys[] = {
    {LIST_ORDER_LEVEL, word(offsetof(AttributeRecord, level))},
    {LIST_ORDER_PARENT, word(offsetof(AttributeRecord, parent_id))},
    {LIST_ORDER_NAME, {KeyType::kName, offsetof(AttributeRecord, name), kAttributeNameUnits}},
};

constexpr KeyOfFamily kDetailKeys[] = {
    {LIST_ORDER_LEVEL, word(offsetof(DetailRecord, depth))},
    {LIST_ORDER_PARENT, word(offsetof(DetailRecord, parent))},
    {LIST_ORDER_NAME, {KeyType::kName, offsetof(DetailRecord, name), kNameUnits}},
    {LIST_ORDER_KEY32, word(offsetof(DetailRecord, key32))},
    {LIST_ORDER_KEY16, {KeyType::kHalf, offsetof(DetailRecord, key16), 0}},
    {LIST_GROUP_TOP, word(offsetof(DetailRecord, top_id))},
    {LIST_GROUP_MID, word(offsetof(DetailRecord, mid_id))},
    {LIST_GROUP_LOW, word(offsetof(DetailRecord, low_id))},
    {LIST_GROUP_TOP_MID, word(offsetof(DetailRecord, top_mid_id))},
    {LIST_GROUP_MID_LOW, word(offsetof(DetailRecord, mid_low_id))},
    {LIST_GROUP_TOP_MID_LOW, word(offsetof(DetailRecord, top_mid_low_id))},
};

// The field of `key` in the family; none for a value that names no key of
// it, two bits together among them.
template <size_t N>
KeyField field_of(const KeyOfFamily (&family)[N], uint16_t key) {
  for (const KeyOfFamily& k : family) {
    if (k.key == key) return k.field;
  }
  return {KeyType::kNone, 0, 0};
}

SortKey read_key(const uint8_t* record, const KeyField& field) {
  const uint8_t* at = record + field.offset;
  SortKey key;
  if (field.type == KeyType::kName) {
    key.name = reinterpret_cast<const uint16_t*>(at);
  } else if (field.type == KeyType::kHalf) {
    uint16_t half;
    std::memcpy(&half, at, sizeof(half));
    key.value = half;
  } else {
    std::memcpy(&key.value, at, sizeof(key.value));
  }
  return key;
}

// The lower of two 32-bit keys is greater when their difference, modulo 2^32,
// is positive as a signed number; so 0x7FFFFFFF stays before 0x80000000.
bool word_greater(SortKey lower, SortKey higher) {
  return static_cast<int32_t>(lower.value - higher.value) > 0;
}

bool half_greater(SortKey lower, SortKey higher) {
  return lower.value > higher.value;
}

struct NameGreater {
  size_t units;
  bool operator()(SortKey lower, SortKey higher) const {
    return compare_names(lower.name, units, higher.name, units) > 0;
  }
};

template <typename Greater>
void comb_sort(IndexEntry* entries, SortKey* keys, uint32_t n, Greater greater) {
  uint32_t gap = n;
  bool sorted = false;
  while (gap > 1 || !sorted) {
    gap = next_gap(gap);
    sorted = true;
    for (uint32_t p = 0; gap < n && p < n - gap; ++p) {
      if (greater(keys[p], keys[p + gap])) {
        std::swap(entries[p], entries[p + gap]);
        std::swap(keys[p], keys[p + gap]);
        sorted = false;
      }
    }
  }
}

void sort_by_field(IndexEntry* entries, uint32_t n, const RecordMap& map, const KeyField& field) {
  // Without a key the passes would exchange nothing.
  if (field.type == KeyType::kNone) return;
  for (uint32_t i = 0; i < n; ++i) {
    map.keys[i] = read_key(map.records[index_of(entries[i].item_id)], field);
  }
  switch (field.type) {
    case KeyType::kWord:
      comb_sort(entries, map.keys, n, word_greater);
      break;
    case KeyType::kHalf:
      comb_sort(entries, map.keys, n, half_greater);
      break;
    default:
      comb_sort(entries, map.keys, n, NameGreater{field.name_units});
      break;
  }
}

}  // namespace

uint32_t next_gap(uint32_t gap) {
  const auto next = static_cast<uint32_t>(uint64_t{gap} * 10 / 13);
  if (next == 0) return 1;
  if (next == 9 || next == 10) return 11;
  return next;
}

void comb_sort_attributes(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key) {
  sort_by_field(entries, n, map, field_of(kAttributeKeys, key));
}

void comb_sort_details(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key) {
  sort_by_field(entries, n, map, field_of(kDetailKeys, key));
}

}  // namespace tunex
