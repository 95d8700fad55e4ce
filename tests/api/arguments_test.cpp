// What every export does with a slot number beyond the two, a slot that
// holds no database and a required pointer given as null: one table over
// the whole public interface, so that a new export cannot leave a check out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

// Browsing every track, by name.
constexpr ItemId kTracks = KIND_TRACK << 24;

// A small catalogue with one item of each kind, a playlist and browsing
// cursors, all in the open slot db_.
class ExportsTest : public LibraryTest {
 protected:
  // Sets the base fixture up first, then builds a catalogue the exports can be called on with real
  // ids. The library has two slots, 0 and 1, so 1 - db_ names the one that was not opened: 1 when
  // db_ is 0, and 0 when it is 1. Nothing opens that slot, which makes it the valid but empty slot
  // of the test.
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
    other_ = 1 - db_;
    // The folder goes in before the track and the image, which both give "Music" as their path.
    folder_ = add(db_, folder_record("", "Music"));
    track_ = add(
        db_,
        track_record(
            {.path = "Music", .name = "t.mp3", .title = "t", .top = "T", .mid = "M", .low = "L"}));
    image_ = add(db_, image_record("Music", "cover.jpg"));
    set_field(name_, kAttributeNameUnits, u"p");
    set_field(path_, kPathUnits, u"Music");
    // ASSERT stops the set-up at the first failure, as the later calls would otherwise run with a
    // playlist_ of 0.
    ASSERT_EQ(TUNEX_add_playlist(db_, name_, 1, &track_, &playlist_), 0);
    ASSERT_EQ(TUNEX_reset_node(db_), 0);
    // Brings the files up to date with the set-up. Were anything still pending here, the update at
    // the end of the test would write it, and the files would differ for a reason that has nothing
    // to do with the refused calls.
    ASSERT_EQ(TUNEX_update(db_), 0);
  }
  void TearDown() override {
    // The cursors are closed while db_ is still as the test left it, ahead of the base class's
    // tear-down.
    for (FolderCursor* cursor : cursors_) TUNEX_close_folder(db_, cursor);
    LibraryTest::TearDown();
  }

  // A cursor of db_ over its tracks, closed at the end of the test.
  FolderCursor* cursor() {
    // The track count is asked for only because the export refuses a null pointer for it. Each
    // call of the helper opens another cursor, so no table entry depends on how far an earlier one
    // has read. The check is an EXPECT since gtest's ASSERT macros need a function that returns
    // void.
    uint32_t count = 0;
    FolderCursor* opened = nullptr;
    EXPECT_EQ(TUNEX_open_folder(db_, kTracks, LIST_ORDER_NAME, &count, &opened), 0);
    cursors_.push_back(opened);
    return opened;
  }

  // Reads the table files in the order of kTableFileNames, so that two snapshots can be compared
  // with a plain ==, file by file and byte by byte.
  std::vector<std::vector<uint8_t>> files() const {
    std::vector<std::vector<uint8_t>> bytes;
    for (const char* name : kTableFileNames) bytes.push_back(scratch_.bytes(name));
    return bytes;
  }

  // -1 is no slot number, so a call made before set-up has filled these in would be refused.
  int db_ = -1;
  int other_ = -1;
  ItemId folder_ = 0;
  ItemId track_ = 0;
  ItemId image_ = 0;
  ItemId playlist_ = 0;
  uint16_t name_[kAttributeNameUnits] = {};
  uint16_t path_[kPathUnits] = {};
  // Shared output buffer for the name, path and image calls. Its contents are not checked.
  uint16_t out_[kPathUnits] = {};
  std::vector<FolderCursor*> cursors_;
};

using Call = std::function<int(int db)>;

// One row of the table. A row may have null-pointer calls without a slot call, as TUNEX_open has.
// Where call is empty, without_database is not looked at and its 0 means nothing.
struct Export {
  const char* name;
  // The export on slot `db` with arguments that are sound for db_; none for
  // the exports that take no slot.
  Call call;
  // Its result on a slot that holds no database.
  int without_database;
  // Calls on db_, each with one required pointer null.
  std::vector<std::function<int()>> null_pointers;
};

// Runs each row against bad slots, the empty slot and null pointers, then checks that neither the
// outputs nor the files moved. The variables below are shared by the rows, which capture them by
// reference, so a value stored by one call stays visible to the checks at the end.
TEST_F(ExportsTest, BadSlotsAndNullPointersAreRefusedAndChangeNothing) {
  // A folder the catalogue does not have, so that an add which went through would leave a new
  // record in the files.
  PropatyRecord record = folder_record("", "Other");
  // Same path and name as the track from set-up but another title: a refresh that went through
  // would show in the files as "new" in place of "t".
  PropatyRecord refresh = track_record(
      {.path = "Music", .name = "t.mp3", .title = "new", .top = "T", .mid = "M", .low = "L"});
  refresh.id = track_;
  PropatyView view{};
  ItemId id = 0;
  uint16_t status = 0;
  int count = 0;
  uint32_t n = 1;
  uint32_t listed = 0;
  FolderCursor* opened = nullptr;
  FolderItem item{};
  FolderItem2 named{};
  PlaylistEdit edit{track_, 0, 1, 0};
  // Kept in a variable because the TUNEX_open row calls c_str() on it later, when the row is run.
  const std::string folder = scratch_.folder();

  // Building the table calls no export: the lambdas run in the loop below, while the locals they
  // refer to are still alive. A nullptr in second place becomes an empty std::function.
  const std::vector<Export> exports = {
      {"TUNEX_init", nullptr, 0, {}},
      {"TUNEX_destroy", nullptr, 0, {}},
      {"TUNEX_set_execmode", nullptr, 0, {}},
      {"TUNEX_open", nullptr, 0, {[&] { return TUNEX_open(folder.c_str(), nullptr); }}},
      {"TUNEX_status", [&](int db) { return TUNEX_status(db, &status); }, TUNEX_OK, {[&] {
         return TUNEX_status(db_, nullptr);
       }}},
      {"TUNEX_close", [&](int db) { return TUNEX_close(db); }, TUNEX_OK, {}},
      {"TUNEX_delete_db", nullptr, 0, {}},
      {"TUNEX_update", [&](int db) { return TUNEX_update(db); }, TUNEX_OK, {}},
      {"TUNEX_add_propaty_file",
       [&](int db) { return TUNEX_add_propaty_file(db, 1, &record); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_add_propaty_file(db_, 1, nullptr); }}},
      {"TUNEX_update_propaty_file",
       [&](int db) { return TUNEX_update_propaty_file(db, UPDATE_REFRESH, &refresh); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_update_propaty_file(db_, UPDATE_REFRESH, nullptr); }}},
      {"TUNEX_get_id",
       [&](int db) { return TUNEX_get_id(db, path_, &id); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_get_id(db_, nullptr, &id); },
        [&] { return TUNEX_get_id(db_, path_, nullptr); }}},
      {"TUNEX_get_name",
       [&](int db) { return TUNEX_get_name(db, track_, out_); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_get_name(db_, track_, nullptr); }}},
      {"TUNEX_get_path",
       [&](int db) { return TUNEX_get_path(db, track_, out_); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_get_path(db_, track_, nullptr); }}},
      {"TUNEX_get_image",
       [&](int db) { return TUNEX_get_image(db, track_, out_); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_get_image(db_, track_, nullptr); }}},
      {"TUNEX_get_propaty_file",
       [&](int db) { return TUNEX_get_propaty_file(db, track_, &view); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_get_propaty_file(db_, track_, nullptr); }}},
      // A slot without a database has no counter to change or read.
      {"TUNEX_update_playinfo", [&](int db) { return TUNEX_update_playinfo(db); }, TUNEX_OK, {}},
      {"TUNEX_update_playinfo_count",
       [&](int db) { return TUNEX_update_playinfo_count(db, 5); },
       TUNEX_OK,
       {}},
      {"TUNEX_get_playinfo",
       [&](int db) { return TUNEX_get_playinfo(db, &count); },
       TUNEX_OK,
       {[&] { return TUNEX_get_playinfo(db_, nullptr); }}},
      {"TUNEX_delete_file",
       [&](int db) { return TUNEX_delete_file(db, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_link_image",
       [&](int db) { return TUNEX_link_image(db, image_, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_unlink_image",
       [&](int db) { return TUNEX_unlink_image(db, image_, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_reset_node", [&](int db) { return TUNEX_reset_node(db); }, TUNEX_E_ARGUMENT, {}},
      {"TUNEX_open_folder",
       [&](int db) { return TUNEX_open_folder(db, kTracks, LIST_ORDER_NAME, &listed, &opened); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_open_folder(db_, kTracks, LIST_ORDER_NAME, nullptr, &opened); },
        [&] { return TUNEX_open_folder(db_, kTracks, LIST_ORDER_NAME, &listed, nullptr); }}},
      // A cursor belongs to the slot that handed it out.
      {"TUNEX_find_folder",
       [&](int db) { return TUNEX_find_folder(db, cursor(), &n, &item); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_find_folder(db_, nullptr, &n, &item); },
        [&] { return TUNEX_find_folder(db_, cursor(), nullptr, &item); },
        [&] { return TUNEX_find_folder(db_, cursor(), &n, nullptr); }}},
      {"TUNEX_find_folder2",
       [&](int db) { return TUNEX_find_folder2(db, cursor(), &n, &named); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_find_folder2(db_, nullptr, &n, &named); },
        [&] { return TUNEX_find_folder2(db_, cursor(), nullptr, &named); },
        [&] { return TUNEX_find_folder2(db_, cursor(), &n, nullptr); }}},
      // Closing takes any cursor the library handed out, on either slot.
      {"TUNEX_close_folder",
       [&](int db) { return TUNEX_close_folder(db, cursor()); },
       TUNEX_OK,
       {[&] { return TUNEX_close_folder(db_, nullptr); }}},
      {"TUNEX_insert_file_bookmark",
       [&](int db) { return TUNEX_insert_file_bookmark(db, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_delete_file_bookmark",
       [&](int db) { return TUNEX_delete_file_bookmark(db, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_insert_file_recycle",
       [&](int db) { return TUNEX_insert_file_recycle(db, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_delete_file_recycle",
       [&](int db) { return TUNEX_delete_file_recycle(db, track_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_add_playlist",
       [&](int db) { return TUNEX_add_playlist(db, name_, 1, &track_, &id); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_add_playlist(db_, nullptr, 1, &track_, &id); },
        [&] { return TUNEX_add_playlist(db_, name_, 1, nullptr, &id); },
        [&] { return TUNEX_add_playlist(db_, name_, 1, &track_, nullptr); }}},
      {"TUNEX_delete_playlist",
       [&](int db) { return TUNEX_delete_playlist(db, playlist_); },
       TUNEX_E_ARGUMENT,
       {}},
      {"TUNEX_rename_playlist",
       [&](int db) { return TUNEX_rename_playlist(db, playlist_, name_); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_rename_playlist(db_, playlist_, nullptr); }}},
      {"TUNEX_update_playlist",
       [&](int db) { return TUNEX_update_playlist(db, playlist_, 1, &edit); },
       TUNEX_E_ARGUMENT,
       {[&] { return TUNEX_update_playlist(db_, playlist_, 1, nullptr); }}},
  };
  // The whole interface: the exports test holds tunex.h to the library.
  EXPECT_EQ(exports.size(), 34u);

  // Taken after the set-up's update and before the first call of the table.
  const auto before = files();
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    // Calling an empty std::function throws, so rows without a slot argument skip both slot
    // checks.
    if (e.call) {
      // The values lie just below the valid slots 0 and 1, just above them and far beyond.
      for (const int db : {-1, 2, 1000}) EXPECT_EQ(e.call(db), TUNEX_E_ARGUMENT) << db;
      // An empty slot is not the same as a bad number: TUNEX_close, for one, refuses slot 2 but
      // returns TUNEX_OK here.
      EXPECT_EQ(e.call(other_), e.without_database);
    }
    // These run on the open database with the other arguments sound, so the null pointer is the
    // only ground for a refusal.
    for (const auto& call : e.null_pointers) EXPECT_EQ(call(), TUNEX_E_ARGUMENT);
  }
  // TUNEX_status and TUNEX_get_playinfo return TUNEX_OK on the empty slot, so their outputs are
  // checked by value. The 5 given to TUNEX_update_playinfo_count on that slot just before must not
  // come back in count.
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(id, 0u);
  // Writes out whatever a refused call may have changed in memory only. Without this update such a
  // change would escape the comparison of the files.
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace tunex::test
