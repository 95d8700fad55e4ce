/*
 * Checks how a catalogue is opened, created, refused, deleted and reopened through the two slots
 * the library offers. The tests call the public functions, then compare the result code, the
 * slot's state and the files in the scratch folder. Damage is made by rewriting a table file while
 * no slot has it open, so that the next open has to judge it. A refused open must leave its slot
 * closed, and several tests open again at the end to prove that nothing was left held.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "slots/slots.h"
#include "support/scratch.h"
#include "support/table_files.h"
#include "tunex.h"

namespace tunex {
namespace {

using test::write_u32;

class LifecycleTest : public test::LibraryTest {
 protected:
  // Gives the slot number, or -1 for any failure; tests that care about the error code call
  // TUNEX_open themselves.
  int open_folder(const std::string& folder) {
    int db = -1;
    return TUNEX_open(folder.c_str(), &db) == 0 ? db : -1;
  }
  bool all_files_exist() const {
    return scratch_.exists(kIndexFileName) && scratch_.exists(kAttributeFileName) &&
           scratch_.exists(kDetailFileName);
  }
};

// With both slots taken the third open gives -6, although its folder is already open in slot 1:
// the search for a free slot comes before the check for a duplicate. The caller's 7 is left as it
// was. Closing slot 0 makes it the next one handed out. The null result pointer gives -2 even with
// both slots full, so it is checked first.
TEST_F(LifecycleTest, SlotsAreHandedOutInOrder) {
  test::ScratchFolder other;
  EXPECT_EQ(open_folder(scratch_.folder()), 0);
  EXPECT_EQ(open_folder(other.folder()), 1);
  int db = 7;
  EXPECT_EQ(TUNEX_open(other.folder().c_str(), &db), -6);
  EXPECT_EQ(db, 7);
  EXPECT_EQ(TUNEX_close(0), 0);
  EXPECT_EQ(open_folder(scratch_.folder()), 0);
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), nullptr), -2);
}

// A valid slot that is closed is no error: status writes 0 over the 9, and close and update do
// nothing. Numbers outside 0 and 1 give -2.
TEST_F(LifecycleTest, ArgumentsAndSlotsThatAreNotOpen) {
  uint16_t status = 9;
  EXPECT_EQ(TUNEX_status(1, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TUNEX_close(1), 0);
  EXPECT_EQ(TUNEX_update(1), 0);
  for (int db : {-1, 2, 1000}) {
    EXPECT_EQ(TUNEX_status(db, &status), -2);
    EXPECT_EQ(TUNEX_close(db), -2);
    EXPECT_EQ(TUNEX_update(db), -2);
  }
  const int db = open_scratch();
  EXPECT_EQ(TUNEX_status(db, nullptr), -2);
  status = 9;
  EXPECT_EQ(TUNEX_status(db, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TUNEX_destroy(), 0);
  EXPECT_EQ(TUNEX_destroy(), 0);
}

// The folder text is put straight in front of each file name, so a folder must bring its own final
// separator. Here "DB" becomes the start of the names instead of a folder.
TEST_F(LifecycleTest, PathsAreFolderAndNameWithNothingBetween) {
  int db = -1;
  const std::string bare = scratch_.folder() + "DB";
  ASSERT_EQ(TUNEX_open(bare.c_str(), &db), 0);
  EXPECT_TRUE(scratch_.exists("DBDNODE.DAT"));
  EXPECT_TRUE(scratch_.exists("DBDATALST.DAT"));
  EXPECT_TRUE(scratch_.exists("DBDATADTL.DAT"));
  TUNEX_close(db);

  // No folder: the player's own, written the Windows way.
  TUNEX_open(nullptr, &db);
  EXPECT_STREQ(slot_at(db)->index.path, "\\QXSYSTEM\\MUSIC\\DNODE.DAT");
  EXPECT_STREQ(slot_at(db)->details.path, "\\QXSYSTEM\\MUSIC\\DATADTL.DAT");
}

TEST_F(LifecycleTest, BackslashesNameTheSameFolders) {
  std::string windows_style = scratch_.folder();
  for (char& c : windows_style) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(open_folder(windows_style), 0);
  EXPECT_TRUE(all_files_exist());
}

TEST_F(LifecycleTest, ALongFolderIsRefusedBeforeAnyFile) {
  // 244 characters is the longest folder accepted; with the 11 of DATADTL.DAT the path has 255.
  // The subtraction is unsigned, so the scratch path itself must not be longer than 244.
  const std::string longest = scratch_.folder() + std::string(244 - scratch_.folder().size(), 'a');
  const std::string too_long = longest + "a";
  int db = 5;
  EXPECT_EQ(TUNEX_open(too_long.c_str(), &db), -8);
  EXPECT_EQ(db, 5);
  EXPECT_FALSE(slot_at(0)->open);
  EXPECT_EQ(TUNEX_delete_db(too_long.c_str()), -8);
  EXPECT_EQ(open_folder(longest), 0);
  EXPECT_TRUE(scratch_.exists(std::string(244 - scratch_.folder().size(), 'a') + kIndexFileName));
}

TEST_F(LifecycleTest, AnInterruptedUpdateDeletesTheDatabase) {
  const int db = open_scratch();
  TUNEX_close(db);
  std::vector<uint8_t> attributes = scratch_.bytes(kAttributeFileName);
  // The word at offset 12 marks an update in progress. One marked file is enough to condemn all
  // three, since they are only valid together.
  write_u32(attributes, 12, 1);
  scratch_.write(kAttributeFileName, attributes);

  int slot = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &slot), -4);
  EXPECT_FALSE(scratch_.exists(kIndexFileName));
  EXPECT_FALSE(scratch_.exists(kAttributeFileName));
  EXPECT_FALSE(scratch_.exists(kDetailFileName));
  EXPECT_FALSE(slot_at(0)->open);
  EXPECT_EQ(open_scratch(), 0);
  // The open after the refusal made new, empty files: 160 bytes is the attribute table's header
  // and descriptors with no records.
  EXPECT_EQ(scratch_.bytes(kAttributeFileName).size(), 160u);
}

struct Damage {
  const char* name;
  const char* file;
  size_t offset;  // of the 32-bit value changed
  // When offset is SIZE_MAX this is the number of bytes cut from the end instead.
  uint32_t value;
  bool also_marked;  // update_in_progress set as well
};

class DamagedFileTest : public LifecycleTest, public testing::WithParamInterface<Damage> {};

// A file that is not of its kind is refused, and never deleted: it may not
// be ours.
TEST_P(DamagedFileTest, IsRefusedAndLeftAlone) {
  // The tables need records for the damage to show: three in the detail list, and two in the
  // second attribute list while the first stays empty.
  scratch_.write(kDetailFileName,
                 test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 3)}}));
  scratch_.write(
      kAttributeFileName,
      test::table_file(kAttributeLayout, {{}, {test::zero_records(kAttributeLayout, 2)}}));
  scratch_.write(kIndexFileName, test::table_file(kIndexLayout, {}));
  const Damage damage = GetParam();
  std::vector<uint8_t> bytes = scratch_.bytes(damage.file);
  if (damage.offset == SIZE_MAX) {
    bytes.resize(bytes.size() - damage.value);
  } else {
    write_u32(bytes, damage.offset, damage.value);
  }
  // The mark alone would give -4 and delete the files. Expecting -3 with the files kept proves
  // that the header is checked before the mark is believed.
  if (damage.also_marked) write_u32(bytes, 12, 1);
  scratch_.write(damage.file, bytes);

  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), -3);
  EXPECT_EQ(scratch_.bytes(damage.file), bytes);
  EXPECT_TRUE(all_files_exist());
  EXPECT_FALSE(slot_at(0)->open);
}

// Descriptors start at offset 20, with the record size first, the count at +4 and the data offset
// at +8. A count of 4 runs past the three detail records present, and 0xFFFFFFFF records of 384
// bytes need more than 32 bits. Cutting 590 of the index's 596 bytes leaves 6, less than a header.
INSTANTIATE_TEST_SUITE_P(
    EachCheck, DamagedFileTest,
    testing::Values(Damage{"FileKind", kDetailFileName, 0, 2, true},
                    Damage{"DescriptorSize", kAttributeFileName, 4, 24, true},
                    Damage{"ListCount", kIndexFileName, 8, 35, true},
                    Damage{"RecordSize", kDetailFileName, 20, 383, false},
                    Damage{"OffsetOfEmptyList", kAttributeFileName, 20 + 8, 160, false},
                    Damage{"OffsetNotBackToBack", kAttributeFileName, 20 + 20 + 8, 164, false},
                    Damage{"CountPastTheEnd", kDetailFileName, 20 + 4, 4, false},
                    Damage{"HugeCount", kDetailFileName, 20 + 4, 0xFFFFFFFF, false},
                    Damage{"CutShort", kDetailFileName, SIZE_MAX, 1, false},
                    Damage{"HeaderCutShort", kIndexFileName, SIZE_MAX, 590, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A file whose creation failed is not left where the database is looked for,
// to be refused at every later open.
TEST_F(LifecycleTest, AFailedCreationLeavesNoFileBehind) {
  // The first write succeeds and the second fails, so creation is already under way when the disk
  // fills.
  platform::fault_install(platform::FaultPlan{
      .ops = static_cast<uint32_t>(platform::FileOp::kWrite), .trigger_at = 2, .error = ENOSPC});
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), ENOSPC);
  platform::fault_clear();
  EXPECT_FALSE(scratch_.exists(kIndexFileName));
  EXPECT_FALSE(scratch_.exists("DNODE.NEW"));
  EXPECT_EQ(open_scratch(), 0);
  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u);
}

TEST_F(LifecycleTest, LeftoversGoWithTheDatabase) {
  ASSERT_EQ(open_scratch(), 0);
  TUNEX_close(0);
  scratch_.write("DNODE.NEW", {1, 2, 3});
  scratch_.write("DATADTL.NEW", {1, 2, 3});
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
  EXPECT_FALSE(scratch_.exists("DNODE.NEW"));
  EXPECT_FALSE(scratch_.exists("DATADTL.NEW"));
}

TEST_F(LifecycleTest, BytesAfterTheLastListAreIgnored) {
  std::vector<uint8_t> detail =
      test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 1)}});
  // The file grows from 428 to 438 bytes, but the descriptor still counts one record, and that
  // decides where the data ends.
  detail.resize(detail.size() + 10, 0xAB);
  scratch_.write(kDetailFileName, detail);
  EXPECT_EQ(open_scratch(), 0);
  EXPECT_EQ(list_total(slot_at(0)->details, 0), 1);
}

TEST_F(LifecycleTest, OneDatabaseIsOpenInOneSlotOnly) {
  ASSERT_EQ(open_scratch(), 0);
  int db = -1;
  // Another spelling of the same folder, so comparing the path texts would not catch it.
  const std::string respelled = scratch_.folder() + "./";
  EXPECT_EQ(TUNEX_open(respelled.c_str(), &db), -2);
  EXPECT_FALSE(slot_at(1)->open);
}

TEST_F(LifecycleTest, DeletingAnOpenDatabaseIsRefused) {
  ASSERT_EQ(open_scratch(), 0);
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), EACCES);
  EXPECT_TRUE(all_files_exist());
  TUNEX_close(0);
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
  EXPECT_FALSE(scratch_.exists(kDetailFileName));
}

// The other two files survive, which shows that the index is the first to be deleted.
TEST_F(LifecycleTest, DeletingStopsAtTheFirstMissingFile) {
  ASSERT_EQ(open_scratch(), 0);
  TUNEX_close(0);
  std::remove(scratch_.file(kIndexFileName).c_str());
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), ENOENT);
  EXPECT_TRUE(scratch_.exists(kAttributeFileName));
  EXPECT_TRUE(scratch_.exists(kDetailFileName));
}

TEST_F(LifecycleTest, InitReleasesOpenDatabases) {
  ASSERT_EQ(open_scratch(), 0);
  EXPECT_EQ(TUNEX_set_execmode(0, 0), 0);
  EXPECT_EQ(exec_mode(), 0);
  EXPECT_EQ(TUNEX_init(0), 0);
  // Init also puts the execution mode back to 1.
  EXPECT_EQ(exec_mode(), 1);
  EXPECT_FALSE(slot_at(0)->open);
  EXPECT_EQ(slot_at(0)->details.fd, -1);
  // Released, not abandoned: the same database opens again at once.
  EXPECT_EQ(open_scratch(), 0);
}

TEST_F(LifecycleTest, ChangesSurviveCloseAndOpen) {
  const int db = open_scratch();
  DbSlot& slot = *open_slot(db);
  // One value goes into a record and one into the list's descriptor, so both kinds of change must
  // reach the disk.
  append_record(slot.details, 0).record[24] = 'z';
  descriptor_as<DetailDescriptor>(slot.details, slot.details.first, 0).play_count = 42;
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);
  ASSERT_EQ(open_scratch(), 0);
  DbSlot& again = *open_slot(0);
  EXPECT_EQ(record_at(again.details, 0, 0, false)[24], 'z');
  EXPECT_EQ(descriptor_as<DetailDescriptor>(again.details, again.details.first, 0).play_count, 42u);
  // Header and single descriptor take 44 bytes, the one record 384.
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u + 384);
}

}  // namespace
}  // namespace tunex
