// The bytes of a new catalogue's files, read through the structs of the
// format: the tool's check decodes the files only through them, so they
// must say what the library writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "inspection/catalogue_files.h"
#include "support/scratch.h"

namespace tunex::inspection {
namespace {

using NewFilesTest = test::LibraryTest;

TEST_F(NewFilesTest, AreReadThroughTheStructsOfTheFormat) {
  ASSERT_GE(open_scratch(), 0);
  const CatalogueFiles files = read_catalogue_files(scratch_.folder());
  struct Expected {
    const FileContents& file;
    size_t bytes;
    int32_t file_kind;
    int32_t descriptor_size;
    int32_t list_count;
    uint16_t record_size;
  } expected[] = {
      {files.index, 596, 1, 16, 36, 12},
      {files.attributes, 160, 2, 20, 7, 88},
      {files.details, 44, 3, 24, 1, 384},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file.shape->name);
    ASSERT_TRUE(e.file.present);
    EXPECT_EQ(e.file.bytes.size(), e.bytes);
    ASSERT_TRUE(e.file.header_complete);
    EXPECT_EQ(e.file.header.file_kind, e.file_kind);
    EXPECT_EQ(e.file.header.descriptor_size, e.descriptor_size);
    EXPECT_EQ(e.file.header.list_count, e.list_count);
    EXPECT_EQ(e.file.header.update_in_progress, 0);
    EXPECT_EQ(e.file.descriptor_table_end(), e.bytes);
    ASSERT_EQ(e.file.descriptors.size(), static_cast<size_t>(e.list_count));
    for (size_t list = 0; list < e.file.descriptors.size(); ++list) {
      const DescriptorFields& d = e.file.descriptors[list];
      EXPECT_EQ(d.record_size, e.record_size) << list;
      EXPECT_EQ(d.count, 0u) << list;
      EXPECT_EQ(d.offset, 0u) << list;
      EXPECT_EQ(d.free_head, -1) << list;
      EXPECT_EQ(d.play_count, 0u) << list;
    }
  }
  // The kind fields of the descriptors, first and last where there are many.
  EXPECT_EQ(files.index.descriptors[0].list_kind, 1);
  EXPECT_EQ(files.index.descriptors[0].list_flags, 0x0007);
  EXPECT_EQ(files.index.descriptors[35].list_kind, 10);
  EXPECT_EQ(files.index.descriptors[35].list_flags, 0x0004);
  for (size_t list = 0; list < files.index.descriptors.size(); ++list) {
    EXPECT_EQ(files.index.descriptors[list].list_kind, kIndexListDefinitions[list].list_kind);
    EXPECT_EQ(files.index.descriptors[list].list_flags, kIndexListDefinitions[list].list_flags);
  }
  for (size_t list = 0; list < files.attributes.descriptors.size(); ++list) {
    EXPECT_EQ(files.attributes.descriptors[list].item_kind, 2 + list);
  }
  EXPECT_TRUE(files.items.empty());
}

}  // namespace
}  // namespace tunex::inspection
