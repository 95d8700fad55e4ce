/*
 * Checks the index, attribute and detail tables as they are loaded into memory and grown there,
 * before an update writes them. A test that needs records of its own writes a table file into the
 * scratch folder first and opens the database afterwards, since opening fills the slot from the
 * files. It then works on the slot's tables directly, appending, finding and reusing records by an
 * index that runs through a whole list. The sizes expected follow the file's form: a header of 20
 * bytes, one descriptor per list, then the records.
 */
#include "storage/table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "slots/slots.h"
#include "support/chunks.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex {
namespace {

using test::ListBytes;
using test::read_u32;

class TableTest : public test::LibraryTest {
 protected:
  DbSlot& open_slot_of_scratch() { return *open_slot(open_scratch()); }
};

// The bytes of a new file, with the creation time left out.
std::vector<uint8_t> without_created(std::vector<uint8_t> bytes) {
  // The creation time is the last word of the 20-byte header and differs from run to run; 0 is
  // what table_file puts there.
  test::write_u32(bytes, 16, 0);
  return bytes;
}

TEST_F(TableTest, NewFilesAreExactlyTheDefaults) {
  DbSlot& slot = open_slot_of_scratch();
  EXPECT_EQ(without_created(scratch_.bytes(kIndexFileName)), test::table_file(kIndexLayout, {}));
  EXPECT_EQ(without_created(scratch_.bytes(kAttributeFileName)),
            test::table_file(kAttributeLayout, {}));
  EXPECT_EQ(without_created(scratch_.bytes(kDetailFileName)), test::table_file(kDetailLayout, {}));

  const std::vector<uint8_t> index = scratch_.bytes(kIndexFileName);
  // 36 descriptors of 16 bytes follow the header: 20 + 576 = 596. The attribute file has 7 of 20
  // bytes, 20 + 140 = 160, and the detail file one of 24, 20 + 24 = 44.
  ASSERT_EQ(index.size(), 596u);
  // List 19 ends in kind 11, flags 0x0404.
  EXPECT_EQ(read_u32(index, 20 + 19 * 16 + 12), 0x0404000Bu);
  EXPECT_EQ(scratch_.bytes(kAttributeFileName).size(), 160u);
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u);

  platform::FileStatus status;
  ASSERT_EQ(platform::file_status(scratch_.file(kDetailFileName).c_str(), &status), 0);
  // The time in the header must equal the one the platform reports for the file itself, in memory
  // and on disk alike.
  EXPECT_EQ(static_cast<int64_t>(slot.details.header.created), status.created);
  EXPECT_EQ(read_u32(scratch_.bytes(kDetailFileName), 16), uint32_t(slot.details.header.created));
}

TEST_F(TableTest, NewFilesLoadAsEmptyChunks) {
  DbSlot& slot = open_slot_of_scratch();
  for (int list = 0; list < 36; ++list) {
    // An empty index list has no array at all, while an empty attribute list below already has a
    // buffer. A null pointer therefore says nothing about emptiness there; the totals do.
    EXPECT_EQ(slot.index.chunks[list].records, nullptr);
    EXPECT_EQ(descriptor(slot.index, slot.index.first, list).count, 0u);
  }
  for (int list = 0; list < 7; ++list) {
    EXPECT_NE(slot.attributes.chunks[list].records, nullptr);
    EXPECT_EQ(list_total(slot.attributes, list), 0);
  }
  EXPECT_EQ(list_total(slot.details, 0), 0);
  EXPECT_EQ(record_at(slot.details, 0, 0, false), nullptr);
  EXPECT_FALSE(slot.index.first.dirty);
  EXPECT_EQ(slot.attributes.size, 160);
}

TEST_F(TableTest, RecordsAreNumberedAcrossChunks) {
  // Attribute list 0 holds 100 records, list 1 holds 5.
  std::vector<uint8_t> list0 = test::zero_records(kAttributeLayout, 100);
  // Each record carries its own index at offset 4, so the read of record 99 below proves which
  // record came back.
  for (uint32_t i = 0; i < 100; ++i) test::write_u32(list0, i * 88 + 4, i);
  test::write_table(
      scratch_, kAttributeFileName,
      test::table_file(kAttributeLayout, {{list0}, {test::zero_records(kAttributeLayout, 5)}}));
  DbSlot& slot = open_slot_of_scratch();

  // The loaded chunk is full at 100, so the new record opens a second chunk and gets index 100,
  // though it is the first one there.
  RecordSlot appended = append_record(slot.attributes, 0);
  ASSERT_NE(appended.record, nullptr);
  EXPECT_EQ(appended.index, 100);
  DescriptorNode* second = slot.attributes.first.next;
  ASSERT_NE(second, nullptr);
  // A descriptor node counts its own chunk alone: 1 for list 0, and 0 for list 1, whose 5 records
  // all stay in the first chunk.
  EXPECT_EQ(descriptor(slot.attributes, *second, 0).count, 1u);
  EXPECT_EQ(descriptor(slot.attributes, *second, 1).count, 0u);
  EXPECT_EQ(descriptor_as<AttributeDescriptor>(slot.attributes, *second, 0).free_head, -1);

  EXPECT_EQ(record_at(slot.attributes, 0, 100, false), appended.record);
  uint32_t parent_of_99 = 0;
  std::memcpy(&parent_of_99, record_at(slot.attributes, 0, 99, false) + 4, 4);
  EXPECT_EQ(parent_of_99, 99u);
  // Each list ends at its own total: list 0 now runs from 0 to 100, list 1 from 0 to 4.
  EXPECT_EQ(record_at(slot.attributes, 0, 101, false), nullptr);
  EXPECT_EQ(record_at(slot.attributes, 0, -1, false), nullptr);
  EXPECT_EQ(record_at(slot.attributes, 1, 5, false), nullptr);
  EXPECT_NE(record_at(slot.attributes, 1, 4, false), nullptr);
}

TEST_F(TableTest, DetailChunkLoadedFullGrowsByNewChunk) {
  test::write_table(scratch_, kDetailFileName,
                    test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 1500)}}));
  DbSlot& slot = open_slot_of_scratch();
  const int32_t size_before = slot.details.size;
  EXPECT_EQ(size_before, 44 + 1500 * 384);

  RecordSlot appended = append_record(slot.details, 0);
  ASSERT_NE(appended.record, nullptr);
  EXPECT_EQ(appended.index, 1500);
  // The size in memory grows with the append, before any update: 576044 becomes 576428.
  EXPECT_EQ(slot.details.size, size_before + 384);
  EXPECT_EQ(descriptor(slot.details, *slot.details.first.next, 0).count, 1u);
  EXPECT_TRUE(slot.details.first.dirty);
  // The loaded chunk is full and unchanged: no update need look at it.
  EXPECT_FALSE(test::marked(slot.details.chunks[0]));
  EXPECT_TRUE(slot.details.chunks[0].next->dirty);
  EXPECT_EQ(list_total(slot.details, 0), 1501);
}

TEST_F(TableTest, FreeRecordsAreReusedWithoutGrowingTheFile) {
  std::vector<uint8_t> records = test::zero_records(kAttributeLayout, 3);
  // Records 2 and 0 are free, chained through next_free at offset 12.
  test::write_u32(records, 2 * 88 + 12, 0);
  test::write_u32(records, 0 * 88 + 12, 0xFFFFFFFF);
  // The 2 beside the records is the head of the free chain, which runs 2, 0, end.
  test::write_table(scratch_, kAttributeFileName,
                    test::table_file(kAttributeLayout, {{records, 2}}));
  DbSlot& slot = open_slot_of_scratch();
  const int32_t size = slot.attributes.size;

  EXPECT_EQ(take_free_record(slot.attributes, 0, 12, 0).index, 2);
  EXPECT_EQ(take_free_record(slot.attributes, 0, 12, 0).index, 0);
  // A used-up chain gives a null record, and it is the append that then grows the table, by one
  // record of 88 bytes.
  EXPECT_EQ(take_free_record(slot.attributes, 0, 12, 0).record, nullptr);
  EXPECT_EQ(slot.attributes.size, size);
  EXPECT_EQ(append_record(slot.attributes, 0).index, 3);
  EXPECT_EQ(slot.attributes.size, size + 88);
}

// A damaged chain that loops, or names a record in use, never hands a live
// record out again.
TEST_F(TableTest, AFreeChainNeverLeadsToARecordInUse) {
  std::vector<uint8_t> records = test::zero_records(kDetailLayout, 3);
  // Record 1 is free and links to 0, which links back to 1; 0 is in use.
  test::write_u32(records, 1 * 384, 0xFF000000);
  test::write_u32(records, 1 * 384 + 16, 0);
  test::write_u32(records, 0 * 384, 0x01000000);
  test::write_u32(records, 0 * 384 + 16, 1);
  test::write_table(scratch_, kDetailFileName, test::table_file(kDetailLayout, {{records, 1}}));
  DbSlot& slot = open_slot_of_scratch();

  // Taking record 1 moves the head on to its link, 0. Record 0 begins with 0x01000000, not with
  // the 0xFF000000 passed as the mark of a free record, so the second call gives null and the head
  // stays at 0.
  EXPECT_EQ(take_free_record(slot.details, 0, 16, 0xFF000000).index, 1);
  EXPECT_EQ(take_free_record(slot.details, 0, 16, 0xFF000000).record, nullptr);
  EXPECT_EQ(free_head(slot.details, 0), 0);
  EXPECT_EQ(append_record(slot.details, 0).index, 3);
}

TEST_F(TableTest, GrowthStopsAtTheLargestIndexAnIdCanCarry) {
  DbSlot& slot = open_slot_of_scratch();
  // A first chunk that claims to hold the list's records up to the bound;
  // only the new chunk is ever touched.
  descriptor(slot.details, slot.details.first, 0).count = 0xFFFFFF;
  EXPECT_EQ(append_record(slot.details, 0).record, nullptr);
  // A refused append must not leave an empty chunk behind. The last index given out is 0xFFFFFE,
  // as the next lines show.
  EXPECT_EQ(slot.details.first.next, nullptr);
  descriptor(slot.details, slot.details.first, 0).count = 0xFFFFFE;
  EXPECT_EQ(append_record(slot.details, 0).index, 0xFFFFFE);

  // One more record of 88 bytes would make the size INT32_MAX + 1; from INT32_MAX - 88 it ends
  // exactly at INT32_MAX, which still fits.
  slot.attributes.size = INT32_MAX - 87;
  EXPECT_EQ(append_record(slot.attributes, 0).record, nullptr);
  slot.attributes.size = INT32_MAX - 88;
  EXPECT_NE(append_record(slot.attributes, 0).record, nullptr);
}

TEST_F(TableTest, BoundedSeekRefusesTargetsPastTheLimit) {
  DbSlot& slot = open_slot_of_scratch();
  const int fd = slot.details.fd;
  EXPECT_EQ(bounded_seek(44, fd, 44, kSeekStart), 44);
  // Cleared first to show that a refusal leaves errno at 0; seek_error then answers with
  // TUNEX_E_SEEK.
  errno = 0;
  EXPECT_EQ(bounded_seek(44, fd, 45, kSeekStart), -1);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(seek_error(), TUNEX_E_SEEK);
  EXPECT_EQ(bounded_seek(44, fd, 0, kSeekCurrent), 44);  // position unchanged
  // The position is now 40, so 5 more would reach 45, one past the limit, and is refused.
  EXPECT_EQ(bounded_seek(44, fd, -4, kSeekCurrent), 40);
  EXPECT_EQ(bounded_seek(44, fd, 5, kSeekCurrent), -1);
  EXPECT_EQ(bounded_seek(44, fd, 0, kSeekEnd), 44);
  EXPECT_EQ(bounded_seek(44, fd, -1, kSeekEnd), -1);
}

}  // namespace
}  // namespace tunex
