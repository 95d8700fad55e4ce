// The path the tool shows for an item read from the files, against the
// library's answer for the same item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "inspection/catalogue_files.h"
#include "storage/item_id.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex::inspection {
namespace {

struct Item {
  uint32_t kind;
  ItemId parent;
  std::u16string name;
};

std::vector<uint8_t> detail_records(const std::vector<Item>& items) {
  std::vector<uint8_t> bytes;
  for (const Item& item : items) {
    DetailRecord record;
    std::memset(&record, 0, sizeof record);
    record.kind = kind_word(item.kind);
    record.depth = 1;
    record.parent = item.parent;
    record.next_free = -1;
    test::set_field(record.name, kNameUnits, item.name);
    const auto* at = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), at, at + sizeof record);
  }
  return bytes;
}

using PathTest = test::LibraryTest;

TEST_F(PathTest, OfTheFilesIsTheLibrarysEvenUnderEmptyNames) {
  const ItemId a = make_id(KIND_FOLDER, 0), empty = make_id(KIND_FOLDER, 1);
  const ItemId empty_top = make_id(KIND_FOLDER, 5), freed = make_id(KIND_FOLDER, 8);
  const ItemId long_a = make_id(KIND_FOLDER, 11), long_b = make_id(KIND_FOLDER, 12);
  const std::vector<Item> items = {
      {KIND_FOLDER, ROOT_ID, u"A"},
      {KIND_FOLDER, a, u""},                             // an empty name under a name
      {KIND_TRACK, empty, u"t"},                         // a name under it
      {KIND_FOLDER, empty, u""},                         // two empty names
      {KIND_TRACK, a, u""},                              // an empty item
      {KIND_FOLDER, ROOT_ID, u""},                       // an empty name at the top
      {KIND_TRACK, empty_top, u"u"},                     //
      {KIND_TRACK, make_id(KIND_FOLDER, 99), u"x"},      // a parent the file lacks
      {KIND_FREE, ROOT_ID, u""},                         // a free record
      {KIND_TRACK, freed, u"y"},                         // under it
      {KIND_FOLDER, make_id(KIND_FOLDER, 10), u"loop"},  // its own parent
      {KIND_FOLDER, ROOT_ID, std::u16string(85, u'a')},
      {KIND_FOLDER, long_a, std::u16string(85, u'b')},
      {KIND_TRACK, long_b, std::u16string(84, u'c')},  // cut at the length limit
      {KIND_TRACK, 0x01000000, u"z"},                  // a parent naming nothing: the top
  };
  test::write_table(scratch_, kDetailFileName,
                    test::table_file(kDetailLayout, {{detail_records(items), 8}}));
  const int db = open_scratch();
  const CatalogueFiles files = read_catalogue_files(scratch_.folder());
  ASSERT_EQ(files.items.size(), items.size());
  std::vector<int> results;
  for (uint32_t index = 0; index < files.items.size(); ++index) {
    SCOPED_TRACE(index);
    std::vector<uint16_t> library(kPathUnits, 0xAAAA), tool(kPathUnits, 0xAAAA);
    const int result =
        TUNEX_get_path(db, make_id(KIND_TRACK, static_cast<int32_t>(index)), library.data());
    EXPECT_EQ(item_path(files, index, tool.data()), result);
    EXPECT_EQ(tool, library);
    results.push_back(result);
  }
  // The table holds each of the library's answers.
  const std::vector<int> expected = {0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     TUNEX_E_NOT_FOUND,
                                     TUNEX_E_NOT_FOUND,
                                     TUNEX_E_NOT_FOUND,
                                     TUNEX_E_NOT_FOUND,
                                     0,
                                     0,
                                     TUNEX_E_PATH_TOO_LONG,
                                     0};
  EXPECT_EQ(results, expected);
}

}  // namespace
}  // namespace tunex::inspection
