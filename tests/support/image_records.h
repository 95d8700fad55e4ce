// Records and index lists put straight into the image of an open database,
// for states that the exported functions reach only slowly or never: names
// that fill their fields, released values, broken parent chains.
#ifndef TUNEX_TESTS_SUPPORT_IMAGE_RECORDS_H_
#define TUNEX_TESTS_SUPPORT_IMAGE_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "index/index_entry.h"
#include "tunex.h"

namespace tunex::test {

struct PutDetail {
  ItemId id;
  DetailRecord* record;
};
// Appends a live detail record of `kind` (a kind byte) under `parent`, at
// depth 1 below ROOT_ID and one below its parent otherwise.
PutDetail put_detail(int db, uint8_t kind, ItemId parent, const std::u16string& name);

struct PutAttribute {
  ItemId id;
  AttributeRecord* record;
};
// Appends an attribute record of `kind` (2..8) in use, at the level of its
// kind, with the given parent and reference count.
PutAttribute put_attribute(int db, uint8_t kind, const std::u16string& name, int32_t ref_count = 1,
                           ItemId parent = 0);

// Makes `entries` the array of the list with this kind and flags.
void put_list(int db, uint16_t kind, uint16_t flags, const std::vector<IndexEntry>& entries);

// Entries {1, 0, id}, one per id in order.
std::vector<IndexEntry> plain_entries(const std::vector<ItemId>& ids);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_IMAGE_RECORDS_H_
