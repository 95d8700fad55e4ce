#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "platform/file.h"
#include "slots/slots.h"
#include "storage/file_names.h"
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

// Another program's update cut short (a flag set, no journal of ours): the
// catalogue starts afresh, and the files are kept as a set of their own,
// under the next free number; earlier sets stay as they are, up to nine.
class MovedAsideTest : public LifecycleTest,
                       public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(MovedAsideTest, AForeignInterruptedUpdateIsMovedAsideAsANewSet) {
  // Sets already there, by number, each with its own bytes.
  const std::vector<int>& earlier = GetParam();
  const auto name = [](const char* base, int set) {
    return std::string(base) + ".O" + char('0' + set / 10) + char('0' + set % 10);
  };
  for (const int set : earlier) scratch_.write(name("DATADTL", set), {uint8_t(set)});
  const int db = open_scratch();
  append_record(open_slot(db)->details, 0).record[24] = 'k';
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);
  const std::vector<uint8_t> details = scratch_.bytes(kDetailFileName);
  std::vector<uint8_t> attributes = scratch_.bytes(kAttributeFileName);
  write_u32(attributes, 12, 1);
  scratch_.write(kAttributeFileName, attributes);

  int slot = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &slot), TUNEX_E_NO_LIST);
  EXPECT_FALSE(all_files_exist());
  const int next = earlier.empty() ? 1 : earlier.back() + 1;
  EXPECT_EQ(scratch_.bytes(name("DATALST", next)), attributes);
  EXPECT_EQ(scratch_.bytes(name("DATADTL", next)), details);
  EXPECT_TRUE(scratch_.exists(name("DNODE", next)));
  // The newest eight earlier sets stay, untouched; older ones go.
  for (size_t i = 0; i < earlier.size(); ++i) {
    const bool kept = earlier.size() - i <= 8;
    EXPECT_EQ(scratch_.exists(name("DATADTL", earlier[i])), kept) << earlier[i];
    if (kept) {
      EXPECT_EQ(scratch_.bytes(name("DATADTL", earlier[i])),
                std::vector<uint8_t>{uint8_t(earlier[i])});
    }
  }
  EXPECT_FALSE(slot_at(0)->open);
  EXPECT_EQ(open_scratch(), 0);
  EXPECT_EQ(scratch_.bytes(kAttributeFileName).size(), 160u);
}

INSTANTIATE_TEST_SUITE_P(EarlierSets, MovedAsideTest,
                         ::testing::Values(std::vector<int>{}, std::vector<int>{1, 2},
                                           std::vector<int>{3, 7},
                                           std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                           std::vector<int>{2, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

// A folder path through a plain file names nothing: the runtime's own error
// for such a path, from the open and the deletion alike, and the file is
// left as it was.
TEST_F(LifecycleTest, AFolderThatIsAFileIsNotFound) {
#ifdef _WIN32
  constexpr int kUnderAFile = ENOENT;
#else
  constexpr int kUnderAFile = ENOTDIR;
#endif
  scratch_.write("afile", {1, 2, 3});
  for (const char* folder : {"afile/", "afile\\", "afile/deeper/"}) {
    SCOPED_TRACE(folder);
    const std::string path = scratch_.file(folder);
    int db = -1;
    EXPECT_EQ(TUNEX_open(path.c_str(), &db), kUnderAFile);
    EXPECT_FALSE(slot_at(0)->open);
    EXPECT_EQ(TUNEX_delete_db(path.c_str()), kUnderAFile);
    EXPECT_EQ(scratch_.bytes("afile"), (std::vector<uint8_t>{1, 2, 3}));
  }
}

// A missing attribute or detail file beside files with records is refused,
// never made anew; a missing index is made empty, to be rebuilt.
TEST_F(LifecycleTest, AMissingFileBesideTheOthersIsNotMadeAnew) {
  struct Case {
    const char* missing;
    int result;
  };
  for (const Case& c :
       {Case{kAttributeFileName, TUNEX_E_MISSING_FILE}, Case{kDetailFileName, TUNEX_E_MISSING_FILE},
        Case{kIndexFileName, TUNEX_OK}}) {
    SCOPED_TRACE(c.missing);
    const int db = open_scratch();
    append_record(open_slot(db)->details, 0).record[24] = 'k';
    append_record(open_slot(db)->attributes, 0).record[20] = 'k';
    ASSERT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
    std::remove(scratch_.file(c.missing).c_str());
    int again = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &again), c.result);
    EXPECT_EQ(scratch_.exists(c.missing), c.result == TUNEX_OK);
    TUNEX_close(again);
    ASSERT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
  }
}

// A creation cut short leaves empty or partial files only: it is finished.
TEST_F(LifecycleTest, ACreationCutShortIsFinished) {
  scratch_.write(kIndexFileName, {});
  scratch_.write(kAttributeFileName, test::table_file(kAttributeLayout, {}));
  EXPECT_EQ(open_scratch(), 0);
  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u);
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u);
}

// Another holder of the folder's lock (another process, or here another
// open of the lock file) keeps the catalogue from being opened, made or
// deleted, and nothing is touched.
TEST_F(LifecycleTest, ALockHeldElsewhereGivesBusyAndTouchesNothing) {
  const int holder = platform::file_create(scratch_.file("TUNEX.LCK").c_str());
  ASSERT_GE(holder, 0);
  ASSERT_EQ(platform::file_lock(holder, platform::LockMode::kExclusive, 0, 1), 0);
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), EBUSY);
  EXPECT_FALSE(scratch_.exists(kIndexFileName));
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), EBUSY);
  platform::file_close(holder);
  EXPECT_EQ(open_scratch(), 0);
  // Held by the open slot now, until it closes.
  const int second = platform::file_open(scratch_.file("TUNEX.LCK").c_str());
  EXPECT_NE(platform::file_lock(second, platform::LockMode::kExclusive, 0, 1), 0);
  EXPECT_EQ(errno, EBUSY);
  TUNEX_close(0);
  EXPECT_EQ(platform::file_lock(second, platform::LockMode::kExclusive, 0, 1), 0);
  platform::file_close(second);
}

struct Damage {
  const char* name;
  const char* file;
  size_t offset;  // of the 32-bit value changed
  // When offset is SIZE_MAX this is the number of bytes cut from the end instead.
  uint32_t value;
  bool also_marked;  // update_in_progress set as well
};

class DamagedFileTest : public LifecycleTest, public ::testing::WithParamInterface<Damage> {};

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

INSTANTIATE_TEST_SUITE_P(
    EachCheck, DamagedFileTest,
    ::testing::Values(Damage{"FileKind", kDetailFileName, 0, 2, true},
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
  detail.resize(detail.size() + 10, 0xAB);
  test::write_table(scratch_, kDetailFileName, detail);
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

// A deletion goes on past files that are missing already (as one cut short
// leaves them); with none of the three there, it reports not-found.
TEST_F(LifecycleTest, DeletingCarriesOnPastMissingFiles) {
  ASSERT_EQ(open_scratch(), 0);
  TUNEX_close(0);
  std::remove(scratch_.file(kIndexFileName).c_str());
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
  EXPECT_FALSE(scratch_.exists(kAttributeFileName));
  EXPECT_FALSE(scratch_.exists(kDetailFileName));
  EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), ENOENT);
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
