#include "storage/write_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "index/lists.h"
#include "platform/fault.h"
#include "platform/memory.h"
#include "slots/slots.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex {
namespace {

using platform::FaultPlan;
using platform::FileOp;
using test::read_u32;

constexpr uint32_t kWrites = static_cast<uint32_t>(FileOp::kWrite);

class WriteBackTest : public test::LibraryTest {
 protected:
  DbSlot& open_database() {
    db_ = open_scratch();
    return *open_slot(db_);
  }
  void reopen() {
    ASSERT_EQ(TUNEX_close(db_), 0);
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db_), 0);
  }
  // File writes made by one TUNEX_update.
  uint64_t writes_of_update() {
    platform::fault_install(FaultPlan{.ops = kWrites});
    EXPECT_EQ(TUNEX_update(db_), 0);
    const uint64_t writes = platform::fault_ops_seen();
    platform::fault_clear();
    return writes;
  }
  // The descriptor of `list` in the file: count and offset.
  std::pair<uint32_t, uint32_t> stored(const char* file, int descriptor_size, int list) {
    const std::vector<uint8_t> bytes = scratch_.bytes(file);
    const size_t d = 20 + size_t(list) * size_t(descriptor_size);
    return {read_u32(bytes, d + 4), read_u32(bytes, d + 8)};
  }

  int db_ = -1;
};

TEST_F(WriteBackTest, NothingChangedWritesNothing) {
  open_database();
  EXPECT_EQ(writes_of_update(), 0u);
}

TEST_F(WriteBackTest, AppendingMovesLaterListsAndStoresTotals) {
  scratch_.write(kAttributeFileName,
                 test::table_file(kAttributeLayout, {{test::zero_records(kAttributeLayout, 100)},
                                                     {},
                                                     {test::zero_records(kAttributeLayout, 5)}}));
  DbSlot& slot = open_database();
  RecordSlot added = append_record(slot.attributes, 0);
  added.record[20] = 'x';
  ASSERT_EQ(TUNEX_update(db_), 0);

  EXPECT_EQ(scratch_.bytes(kAttributeFileName).size(), 160u + 106 * 88);
  EXPECT_EQ(slot.attributes.size, int32_t(160 + 106 * 88));
  EXPECT_EQ(stored(kAttributeFileName, 20, 0), std::make_pair(101u, 160u));
  EXPECT_EQ(stored(kAttributeFileName, 20, 1), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kAttributeFileName, 20, 2), std::make_pair(5u, 160u + 101 * 88));
  EXPECT_EQ(scratch_.bytes(kAttributeFileName)[160 + 100 * 88 + 20], 'x');
  // Memory goes on counting the first chunk only.
  EXPECT_EQ(descriptor(slot.attributes, slot.attributes.first, 0).count, 100u);
  EXPECT_EQ(read_u32(scratch_.bytes(kAttributeFileName), 12), 0u);

  reopen();
  DbSlot& again = *open_slot(db_);
  EXPECT_EQ(list_total(again.attributes, 0), 101);
  EXPECT_EQ(record_at(again.attributes, 0, 100, false)[20], 'x');
}

TEST_F(WriteBackTest, ARecordChangedInPlaceWritesOnlyItsChunk) {
  scratch_.write(kDetailFileName,
                 test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 2)}}));
  DbSlot& slot = open_database();
  record_at(slot.details, 0, 1, true)[24] = 'n';

  // Header marked, the chunk, header cleared: the descriptor table stays.
  EXPECT_EQ(writes_of_update(), 3u);
  EXPECT_EQ(scratch_.bytes(kDetailFileName)[44 + 384 + 24], 'n');
  // Flags stay set, so the next update writes the chunk again.
  EXPECT_EQ(writes_of_update(), 3u);
}

TEST_F(WriteBackTest, IndexListsAreLaidOutBackToBack) {
  DbSlot& slot = open_database();
  auto* two = platform::allocate_array<IndexEntry>(2);
  two[0] = {1, ROOT_ID, 0x01000001};
  two[1] = {1, ROOT_ID, 0x0B000002};
  auto* one = platform::allocate_array<IndexEntry>(1);
  one[0] = {0, 0, 0x0B000002};
  install_list(slot, 0, two, 2);
  install_list(slot, 34, one, 1);
  ASSERT_EQ(TUNEX_update(db_), 0);

  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u + 3 * 12);
  EXPECT_EQ(stored(kIndexFileName, 16, 0), std::make_pair(2u, 596u));
  EXPECT_EQ(stored(kIndexFileName, 16, 1), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kIndexFileName, 16, 34), std::make_pair(1u, 596u + 24));
  EXPECT_EQ(read_u32(scratch_.bytes(kIndexFileName), 12), 0u);
  EXPECT_FALSE(scratch_.exists("DNODE.NEW"));

  // The list emptied again takes no bytes and offset 0.
  install_list(slot, 0, nullptr, 0);
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u + 12);
  EXPECT_EQ(stored(kIndexFileName, 16, 0), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kIndexFileName, 16, 34), std::make_pair(1u, 596u));

  reopen();
  ListEntries bookmarks = list_entries(*open_slot(db_), 34);
  ASSERT_EQ(bookmarks.count, 1u);
  EXPECT_EQ(bookmarks.entries[0].item_id, 0x0B000002u);
}

TEST_F(WriteBackTest, AFileOfEmptyListsIsHeaderAndDescriptors) {
  DbSlot& slot = open_database();
  slot.details.first.dirty = true;
  slot.attributes.first.dirty = true;
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(slot.details.size, 44);
  EXPECT_EQ(slot.attributes.size, 160);
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u);
}

struct FailedWrite {
  const char* name;
  FileOp op;
  uint64_t at;  // among the operations of that kind during the update
  int error;
};

class FailedUpdateTest : public WriteBackTest, public testing::WithParamInterface<FailedWrite> {};

// Whatever fails, the update reports it, and the database is refused at the
// next open instead of being loaded torn; retried instead, it completes.
TEST_P(FailedUpdateTest, LeavesTheDatabaseMarkedOrCompletesOnRetry) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retried" : "closed");
    DbSlot& slot = open_database();
    append_record(slot.attributes, 0).record[20] = 'a';
    append_record(slot.details, 0).record[24] = 'd';
    auto* entries = platform::allocate_array<IndexEntry>(1);
    entries[0] = {0, 0, 0x0B000001};
    install_list(slot, 34, entries, 1);

    const FailedWrite failure = GetParam();
    platform::fault_install(FaultPlan{.ops = static_cast<uint32_t>(failure.op),
                                      .trigger_at = failure.at,
                                      .error = failure.error});
    EXPECT_NE(TUNEX_update(db_), 0);
    platform::fault_clear();

    if (retry) {
      ASSERT_EQ(TUNEX_update(db_), 0);
      reopen();
      DbSlot& again = *open_slot(db_);
      EXPECT_EQ(record_at(again.attributes, 0, 0, false)[20], 'a');
      EXPECT_EQ(record_at(again.details, 0, 0, false)[24], 'd');
      EXPECT_EQ(list_entries(again, 34).count, 1u);
      ASSERT_EQ(TUNEX_close(db_), 0);
      ASSERT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
    } else {
      ASSERT_EQ(TUNEX_close(db_), 0);
      EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db_), -4);
      EXPECT_FALSE(scratch_.exists(kIndexFileName));
      EXPECT_FALSE(scratch_.exists(kAttributeFileName));
      EXPECT_FALSE(scratch_.exists(kDetailFileName));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachStep, FailedUpdateTest,
                         // Writes: index mark 1, new index 2-4, attribute 5-7, detail 8-10, the
                         // flags cleared 11-13; flushes follow each file's mark and data.
                         testing::Values(FailedWrite{"IndexMark", FileOp::kWrite, 1, ENOSPC},
                                         FailedWrite{"IndexNewHeader", FileOp::kWrite, 2, ENOSPC},
                                         FailedWrite{"IndexData", FileOp::kWrite, 4, EIO},
                                         FailedWrite{"IndexFlush", FileOp::kFlush, 2, EIO},
                                         FailedWrite{"IndexRename", FileOp::kRename, 1, EIO},
                                         FailedWrite{"IndexCreate", FileOp::kCreate, 1, ENOSPC},
                                         FailedWrite{"AttributeMark", FileOp::kWrite, 5, ENOSPC},
                                         FailedWrite{"AttributeData", FileOp::kWrite, 7, ENOSPC},
                                         FailedWrite{"DetailData", FileOp::kWrite, 10, EIO},
                                         FailedWrite{"DetailSeek", FileOp::kSeek, 9, EIO},
                                         FailedWrite{"IndexClear", FileOp::kWrite, 11, EIO},
                                         FailedWrite{"DetailClear", FileOp::kWrite, 13, ENOSPC}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tunex
