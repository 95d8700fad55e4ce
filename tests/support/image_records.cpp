/*
 * Fills detail records, attribute records and index lists by hand. put_detail and put_attribute
 * append through the storage layer, set the fields and build the id from the kind and the new
 * record's index. Neither enters that id in an index list; a test does so with put_list.
 */
#include "support/image_records.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "details/detail.h"
#include "index/lists.h"
#include "platform/memory.h"
#include "slots/slots.h"
#include "storage/item_id.h"
#include "support/scratch.h"

namespace tunex::test {
namespace {

int32_t level_of(uint8_t kind) {
  return kind == KIND_TOP_MID_LOW ? 3 : kind == KIND_TOP_MID || kind == KIND_MID_LOW ? 2 : 1;
}

}  // namespace

PutDetail put_detail(int db, uint8_t kind, ItemId parent, const std::u16string& name) {
  DbSlot& slot = *open_slot(db);
  const RecordSlot place = append_record(slot.details, kDetailList);
  EXPECT_NE(place.record, nullptr);
  auto* record = reinterpret_cast<DetailRecord*>(place.record);
  record->kind = kind_word(kind);
  record->parent = parent;
  record->depth = 1;
  if (parent != ROOT_ID) {
    // A parent without a record leaves the depth at 1, so a broken chain can be built; a parent at
    // depth 2 gives 3.
    const DetailRecord* above = detail_at(slot, index_of(parent), false);
    if (above != nullptr) record->depth = above->depth + 1;
  }
  record->next_free = -1;
  set_field(record->name, kNameUnits, name);
  return {make_id(kind, place.index), record};
}

PutAttribute put_attribute(int db, uint8_t kind, const std::u16string& name, int32_t ref_count,
                           ItemId parent) {
  DbSlot& slot = *open_slot(db);
  const RecordSlot place = append_record(slot.attributes, attribute_list_of(kind));
  EXPECT_NE(place.record, nullptr);
  auto* record = reinterpret_cast<AttributeRecord*>(place.record);
  record->level = level_of(kind);
  record->parent_id = parent;
  record->ref_count = ref_count;
  record->next_free = -1;
  set_field(record->name, kAttributeNameUnits, name);
  return {make_id(kind, place.index), record};
}

void put_list(int db, uint16_t kind, uint16_t flags, const std::vector<IndexEntry>& entries) {
  DbSlot& slot = *open_slot(db);
  const int list = find_list(slot, kind, flags);
  // A failed ASSERT returns from this function only: nothing is installed, and the calling test
  // runs on.
  ASSERT_GE(list, 0);
  IndexEntry* array = nullptr;
  // An empty vector installs a null array with count 0, the same state an empty index list has
  // after loading.
  if (!entries.empty()) {
    array = platform::allocate_array<IndexEntry>(entries.size());
    std::copy(entries.begin(), entries.end(), array);
  }
  install_list(slot, list, array, static_cast<uint32_t>(entries.size()));
}

std::vector<IndexEntry> plain_entries(const std::vector<ItemId>& ids) {
  std::vector<IndexEntry> entries;
  for (ItemId id : ids) entries.push_back({1, 0, id});
  return entries;
}

}  // namespace tunex::test
