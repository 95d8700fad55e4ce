// What the folder around a catalogue can do to an update or an open: names
// taken by folders or links, read-only media, a full disk, missing files.
// Nothing is flagged, nothing is made anew in a catalogue's place, and the
// files are unchanged (or the catalogue is refused with a code that says why).
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "storage/file_names.h"
#include "support/records.h"
#include "support/scratch.h"
#include "support/table_files.h"
#include "tunex.h"

namespace tunex {
namespace {

namespace fs = std::filesystem;
using platform::FaultPlan;
using platform::FileOp;

struct Tables {
  std::vector<uint8_t> index, attributes, details;
  bool operator==(const Tables&) const = default;
};

class FolderFaultTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    test::write_plain_catalogue(open_scratch(), 3);
    before_ = tables();
  }

  void add_track(int db, int i) { test::add(db, test::plain_track(i)); }
  Tables tables() const {
    return {scratch_.bytes(kIndexFileName), scratch_.bytes(kAttributeFileName),
            scratch_.bytes(kDetailFileName)};
  }
  // The catalogue opened and changed in memory.
  int open_changed() {
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    add_track(db, 9);
    EXPECT_EQ(TUNEX_reset_node(db), 0);
    return db;
  }
  void expect_unchanged() const {
    EXPECT_TRUE(tables() == before_);
    for (const char* name : kTableFileNames) {
      EXPECT_EQ(test::read_u32(scratch_.bytes(name), 12), 0u) << name << " flagged";
    }
  }
  uint32_t track_count(int db) {
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    EXPECT_EQ(TUNEX_open_folder(db, 0x0B000000u, LIST_ORDER_NAME, &count, &cursor), 0);
    TUNEX_close_folder(db, cursor);
    return count;
  }

  Tables before_;
};

TEST_F(FolderFaultTest, AFolderNamedLikeTheTemporaryIndexStopsTheUpdateOnly) {
  fs::create_directory(scratch_.file("DNODE.NEW"));
  const int db = open_changed();
  EXPECT_EQ(TUNEX_update(db), TUNEX_E_NOT_A_FILE);
  TUNEX_close(db);
  expect_unchanged();
  EXPECT_TRUE(fs::is_directory(scratch_.file("DNODE.NEW")));
  EXPECT_EQ(open_scratch(), 0);
}

#ifndef _WIN32
TEST_F(FolderFaultTest, ALinkNamedLikeTheTemporaryIndexIsNotFollowed) {
  test::ScratchFolder elsewhere;
  fs::create_symlink(elsewhere.file("target"), scratch_.file("DNODE.NEW"));
  const int db = open_changed();
  EXPECT_EQ(TUNEX_update(db), TUNEX_E_NOT_A_FILE);
  TUNEX_close(db);
  expect_unchanged();
  EXPECT_FALSE(elsewhere.exists("target"));
}

// The name file's names taken by a folder or a link stop nothing: the
// update stands, nothing is made where a link points, and the lookups
// after it answer.
TEST_F(FolderFaultTest, NamesOfTheNameFileTakenStopNothing) {
  for (const std::string name : {"TUNEX.NEW", kNameFileName}) {
    for (const bool folder : {false, true}) {
      SCOPED_TRACE(name + (folder ? " folder" : " link"));
      test::ScratchFolder elsewhere;
      fs::remove_all(scratch_.file(name));
      if (folder) {
        fs::create_directory(scratch_.file(name));
      } else {
        fs::create_symlink(elsewhere.file("target"), scratch_.file(name));
      }
      int db = open_changed();
      EXPECT_EQ(TUNEX_update(db), 0);
      TUNEX_close(db);
      EXPECT_FALSE(elsewhere.exists("target"));
      ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
      ItemId id = 0;
      EXPECT_EQ(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(u"Music\\t9.mp3"), &id), 0);
      EXPECT_NE(id, 0u);
      TUNEX_close(db);
      fs::remove_all(scratch_.file(name));
    }
  }
}

// A table name that is a link (dangling or not) or a folder is refused at
// the open, and nothing is made in its place or where it points.
TEST_F(FolderFaultTest, ATableNameThatIsNoPlainFileIsRefused) {
  test::ScratchFolder elsewhere;
  for (const char* name : kTableFileNames) {
    for (const bool folder : {false, true}) {
      SCOPED_TRACE(std::string(name) + (folder ? " folder" : " link"));
      const std::vector<uint8_t> bytes = scratch_.bytes(name);
      fs::remove(scratch_.file(name));
      if (folder) {
        fs::create_directory(scratch_.file(name));
      } else {
        fs::create_symlink(elsewhere.file("gone"), scratch_.file(name));
      }
      int db = -1;
      EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), TUNEX_E_NOT_A_FILE);
      EXPECT_FALSE(elsewhere.exists("gone"));
      fs::remove(scratch_.file(name));
      scratch_.write(name, bytes);
      expect_unchanged();
    }
  }
}
#endif

// A medium that cannot be written: the catalogue opens read-only and
// browses; an update of a changed image says why and changes nothing.
TEST_F(FolderFaultTest, AReadOnlyMediumBrowses) {
  for (const int error : {EROFS, EACCES}) {
    SCOPED_TRACE(error);
    platform::fault_install(FaultPlan{.read_only_error = error});
    int db = -1;
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    EXPECT_EQ(track_count(db), 3u);
    EXPECT_EQ(TUNEX_update(db), 0);
    add_track(db, 9);
    ASSERT_EQ(TUNEX_reset_node(db), 0);
    EXPECT_EQ(track_count(db), 4u);
    EXPECT_EQ(TUNEX_update(db), error);
    TUNEX_close(db);
    platform::fault_clear();
    expect_unchanged();
  }
  // Where there is no catalogue, none can be made.
  test::ScratchFolder empty;
  platform::fault_install(FaultPlan{.read_only_error = EROFS});
  int db = -1;
  EXPECT_EQ(TUNEX_open(empty.folder().c_str(), &db), EROFS);
  platform::fault_clear();
  EXPECT_FALSE(empty.exists(kIndexFileName));
}

#ifdef __linux__
// The same on a read-only bind mount of the catalogue's folder, where the
// machine lets the test make one (root with the right to mount).
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::string& from, const std::string& to) : to_(to) {
    mounted_ = ::mount(from.c_str(), to.c_str(), "none", MS_BIND, nullptr) == 0;
    if (mounted_ &&
        ::mount("none", to.c_str(), "none", MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount(to.c_str());
      mounted_ = false;
    }
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount(to_.c_str());
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string to_;
  bool mounted_ = false;
};

TEST_F(FolderFaultTest, AReadOnlyMountBrowses) {
  test::ScratchFolder view;
  const ReadOnlyMount mount(scratch_.folder(), view.folder());
  if (!mount.mounted()) GTEST_SKIP() << "no bind mount here";
  int db = -1;
  ASSERT_EQ(TUNEX_open(view.folder().c_str(), &db), 0);
  EXPECT_EQ(track_count(db), 3u);
  EXPECT_EQ(TUNEX_update(db), 0);
  add_track(db, 9);
  ASSERT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), EROFS);
  TUNEX_close(db);
  expect_unchanged();
}
#endif

// A full disk fails the first write, the temporary index's, before any flag.
TEST_F(FolderFaultTest, AFullDiskStopsTheUpdateBeforeAnyFlag) {
  const int db = open_changed();
  platform::fault_install(FaultPlan{
      .ops = uint32_t(FileOp::kWrite), .trigger_at = 1, .error = ENOSPC, .persistent = true});
  EXPECT_EQ(TUNEX_update(db), ENOSPC);
  platform::fault_clear();
  expect_unchanged();
  EXPECT_FALSE(scratch_.exists("DNODE.NEW"));
  // With room again, the same image is written.
  EXPECT_EQ(TUNEX_update(db), 0);
  EXPECT_EQ(track_count(db), 4u);
  TUNEX_close(db);
  EXPECT_FALSE(tables() == before_);
}

// A table file that cannot be opened reports the system's own reason: here
// the detail file, whose open is the last of an open.
TEST_F(FolderFaultTest, AFileThatCannotBeOpenedGivesItsErrorNumber) {
  platform::fault_install(FaultPlan{.ops = uint32_t(FileOp::kOpen)});
  int db = -1;
  ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
  const uint64_t opens = platform::fault_ops_seen();
  TUNEX_close(db);
  platform::fault_install(
      FaultPlan{.ops = uint32_t(FileOp::kOpen), .trigger_at = opens, .error = EMFILE});
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), EMFILE);
  platform::fault_clear();
  expect_unchanged();
}

}  // namespace
}  // namespace tunex
