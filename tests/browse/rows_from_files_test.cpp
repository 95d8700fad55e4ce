// A view opened before the record files are read reads its rows from the
// files; every page must be the one the view over the loaded records gives,
// whatever the rows are: hidden values, deleted playlists, marks, ids past
// the end of their list, names that fill their fields.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "slots/slots.h"
#include "storage/item_id.h"
#include "storage/speedups.h"
#include "support/image_records.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

class RowsFromFilesTest : public LibraryTest {
 protected:
  void TearDown() override {
    platform::set_speedups(platform::kAllSpeedups);
    TUNEX_set_execmode(1, 0);
    LibraryTest::TearDown();
  }

  struct View {
    ItemId id;
    int flags;
  };

  // Everything the pages of each view give, in exec mode 0 and 1, each
  // view on a fresh open; with `from_files`, each is checked to have read
  // no record file into memory.
  std::vector<std::string> pages(const std::vector<View>& views, bool from_files) {
    platform::set_speedups(from_files ? platform::kAllSpeedups
                                      : platform::kAllSpeedups & ~kReadsBeforeLoad);
    std::vector<std::string> out;
    for (const uint16_t mode : {0, 1}) {
      TUNEX_set_execmode(mode, 0);
      for (const View& view : views) {
        int db = -1;
        EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
        uint32_t count = 0;
        FolderCursor* cursor = nullptr;
        out.push_back("open " +
                      std::to_string(TUNEX_open_folder(db, view.id, view.flags, &count, &cursor)) +
                      " " + std::to_string(count));
        const DbSlot& slot = *open_slot(db);
        EXPECT_EQ(slot.details.lists_read || slot.attributes.lists_read, !from_files);
        if (cursor != nullptr) {
          page_all(db, cursor, out);
          TUNEX_close_folder(db, cursor);
        }
        TUNEX_close(db);
      }
    }
    return out;
  }

  // `db` rebuilt, written and closed, then opened again as *reopened, and
  // the view of its tracks by name opened before anything reads the records.
  FolderCursor* reopened_track_view(int db, int* reopened, uint32_t* count) {
    EXPECT_EQ(TUNEX_reset_node(db), 0);
    EXPECT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), reopened), 0);
    FolderCursor* cursor = nullptr;
    EXPECT_EQ(
        TUNEX_open_folder(*reopened, make_id(KIND_TRACK, -1), LIST_ORDER_NAME, count, &cursor), 0);
    return cursor;
  }

  // Pages of two elements, alternately by both find functions.
  static void page_all(int db, FolderCursor* cursor, std::vector<std::string>& out) {
    for (bool named = false;; named = !named) {
      uint32_t n = 2;
      FolderItem items[2] = {};
      FolderItem2 named_items[2] = {};
      const int status = named ? TUNEX_find_folder2(db, cursor, &n, named_items)
                               : TUNEX_find_folder(db, cursor, &n, items);
      std::string page = "page " + std::to_string(status);
      for (uint32_t i = 0; i < n; ++i) {
        const ItemId id = named ? named_items[i].id : items[i].id;
        const uint32_t marks = named ? named_items[i].marks : items[i].marks;
        page += " " + std::to_string(id) + "/" + std::to_string(marks);
        if (named) {
          const std::u16string name = field_text(named_items[i].name, 64);
          page += "/" + std::string(name.begin(), name.end());
        }
      }
      out.push_back(page);
      if (n == 0) return;
    }
  }
};

TEST_F(RowsFromFilesTest, PagesReadFromTheFilesAreThePagesOfTheLoadedRecords) {
  const int db = open_scratch();
  const ItemId music = add(db, folder_record("", "Music"));
  add(db, folder_record("Music", "Deep"));
  add(db, track_record({"Music", "a.mp3", "Title A", "Rock", "Ann", "First"}));
  add(db, track_record({"Music\\Deep", "b.mp3", "Title B", "Jazz", "Bob", "Second"}));
  add(db, image_record("Music", "cover.jpg"));
  const PutDetail marked = put_detail(db, KIND_TRACK, music, u"marked");
  set_field(marked.record->title, kTitleUnits, std::u16string(kTitleUnits, u't'));
  marked.record->marks = MARK_BOOKMARKED | 3;
  put_detail(db, KIND_FOLDER, music, std::u16string(kNameUnits, u'f'));
  ASSERT_EQ(TUNEX_reset_node(db), 0);
  const ItemId value = put_attribute(db, KIND_TOP, u"used").id;
  const ItemId unused = put_attribute(db, KIND_TOP, u"unused", 0).id;
  const ItemId mix = put_attribute(db, KIND_PLAYLIST, u"Mix", 2).id;
  const ItemId gone = put_attribute(db, KIND_PLAYLIST, u"Old", -1).id;
  put_list(db, KIND_PLAYLIST, 0x0004, plain_entries({mix, gone}));
  put_list(db, KIND_RECYCLE, 0x0004,
           plain_entries({make_id(KIND_TRACK, 999), marked.id, value, unused}));
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);

  const std::vector<View> views = {
      {make_id(KIND_FOLDER, -1), LIST_ORDER_NAME},
      {music, LIST_ORDER_NAME},
      {music, LIST_ORDER_KEY32},
      {make_id(KIND_TOP, -1), LIST_ORDER_NAME},
      {make_id(KIND_TOP_MID_LOW, -1), LIST_ORDER_NAME},
      {make_id(KIND_PLAYLIST, -1), LIST_ORDER_NAME},
      {make_id(KIND_RECYCLE, -1), LIST_ORDER_NAME},
      {make_id(KIND_TRACK, -1), LIST_ORDER_NAME},
  };
  EXPECT_EQ(pages(views, true), pages(views, false));
}

// A view that read its first rows from the files goes on over the records
// once an edit has read them into memory and changed one.
TEST_F(RowsFromFilesTest, AViewGoesOnOverTheRecordsOnceTheyAreRead) {
  const int db = open_scratch();
  add(db, folder_record("", "Music"));
  add(db, track_record({"Music", "a.mp3", "a.mp3", "Rock", "Ann", "First"}));
  const ItemId b = add(db, track_record({"Music", "b.mp3", "b.mp3", "Rock", "Ann", "First"}));
  add(db, track_record({"Music", "c.mp3", "c.mp3", "Rock", "Ann", "First"}));
  int reopened = -1;
  uint32_t count = 0;
  FolderCursor* cursor = reopened_track_view(db, &reopened, &count);
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(count, 3u);
  FolderItem2 items[3] = {};
  uint32_t n = 1;
  ASSERT_EQ(TUNEX_find_folder2(reopened, cursor, &n, items), 0);
  EXPECT_EQ(field_text(items[0].name, 64), u"a.mp3");
  EXPECT_FALSE(open_slot(reopened)->details.lists_read);

  ASSERT_EQ(TUNEX_insert_file_bookmark(reopened, b), 0);
  EXPECT_TRUE(open_slot(reopened)->details.lists_read);
  n = 2;
  ASSERT_EQ(TUNEX_find_folder2(reopened, cursor, &n, items), 0);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(items[0].id, b);
  EXPECT_NE(items[0].marks & MARK_BOOKMARKED, 0u);
  EXPECT_EQ(field_text(items[1].name, 64), u"c.mp3");
  TUNEX_close_folder(reopened, cursor);
  TUNEX_close(reopened);
}

// Rows read one by one cost a read each: a view that has read many goes on
// over the records read whole, and its pages stay the same.
TEST_F(RowsFromFilesTest, AViewThatReadsManyRowsHasTheRecordsReadWhole) {
  const int db = open_scratch();
  add(db, folder_record("", "Music"));
  for (int i = 0; i < 600; ++i) add(db, plain_track(i));
  int reopened = -1;
  uint32_t count = 0;
  FolderCursor* cursor = reopened_track_view(db, &reopened, &count);
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(count, 600u);
  std::vector<ItemId> ids;
  FolderItem2 items[100] = {};
  for (uint32_t n = 100; n > 0;) {
    n = 100;
    ASSERT_EQ(TUNEX_find_folder2(reopened, cursor, &n, items), 0);
    if (ids.empty()) {
      EXPECT_FALSE(open_slot(reopened)->details.lists_read);
    }
    for (uint32_t i = 0; i < n; ++i) ids.push_back(items[i].id);
  }
  EXPECT_TRUE(open_slot(reopened)->details.lists_read);
  TUNEX_close_folder(reopened, cursor);
  EXPECT_EQ(ids.size(), 600u);
  EXPECT_EQ(std::set<ItemId>(ids.begin(), ids.end()).size(), 600u);
  TUNEX_close(reopened);
}

}  // namespace
}  // namespace tunex::test
