// The queries on single items read their records from the files until an
// operation reads them into memory; each answer must be the one the loaded
// records give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "slots/slots.h"
#include "storage/item_id.h"
#include "storage/speedups.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

// Runs the same queries twice over the files of one scratch database, with and without
// kReadsBeforeLoad, and compares the two lists of answers.
class QueriesBeforeLoadTest : public LibraryTest {
 protected:
  void TearDown() override {
    // answers() leaves its last choice of speed-ups in force, and closing a database does not undo
    // it, so later tests in this process need it put back.
    platform::set_speedups(platform::kAllSpeedups);
    LibraryTest::TearDown();
  }

  // The results and outputs of every query on each id, each id on a fresh
  // open; with `from_files`, each is checked to have read no record file
  // into memory.
  std::vector<std::string> answers(const std::vector<ItemId>& ids, bool from_files) {
    platform::set_speedups(from_files ? platform::kAllSpeedups
                                      : platform::kAllSpeedups & ~kReadsBeforeLoad);
    std::vector<std::string> out;
    for (const ItemId id : ids) {
      int db = -1;
      EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
      uint16_t text[256];
      // Keeps all 512 bytes of the buffer, not just the text up to the NUL, so that a stray write
      // behind the NUL or on a failing query also counts as a difference.
      const auto noted = [&](const char* what, int result) {
        out.push_back(std::string(what) + " " + std::to_string(result) + " " +
                      std::string(reinterpret_cast<const char*>(text), sizeof(text)));
      };
      // Filled again before every query; otherwise what the last one left could pass for output of
      // the next.
      std::memset(text, 0xAA, sizeof(text));
      noted("name", TUNEX_get_name(db, id, text));
      std::memset(text, 0xAA, sizeof(text));
      noted("path", TUNEX_get_path(db, id, text));
      std::memset(text, 0xAA, sizeof(text));
      noted("image", TUNEX_get_image(db, id, text));
      PropatyView view;
      std::memset(&view, 0xAA, sizeof(view));
      const int result = TUNEX_get_propaty_file(db, id, &view);
      out.push_back("properties " + std::to_string(result) + " " +
                    std::string(reinterpret_cast<const char*>(&view), sizeof(view)));
      // Looked at before the close, while the slot still holds this open's state. Without the
      // speed-up, one loaded list is enough.
      const DbSlot& slot = *open_slot(db);
      EXPECT_EQ(slot.details.lists_read || slot.attributes.lists_read, !from_files);
      TUNEX_close(db);
    }
    return out;
  }
};

TEST_F(QueriesBeforeLoadTest, QueriesReadFromTheFilesAnswerAsOverTheLoadedRecords) {
  const int db = open_scratch();
  const ItemId music = add(db, folder_record("", "Music"));
  // 80 units are more than the 63 TUNEX_get_name gives of a folder's name, so the cut is compared
  // too.
  const ItemId album = add(db, folder_record("Music", std::string(80, 'f')));
  const std::string deep = "Music\\" + std::string(80, 'f');
  const ItemId linked = add(db, track_record({deep, "a.mp3", "Title A", "Rock", "Ann", "First"}));
  const ItemId plain = add(db, track_record({deep, "b.mp3", "Title B", "Jazz", "Bob", "Second"}));
  const ItemId cover = add(db, image_record(deep, "cover.jpg"));
  const ItemId gone = add(db, track_record({"Music", "gone.mp3", "Gone", "Rock", "Ann", "First"}));
  // The track `plain` gets no image, which sends its image query on to its low value.
  ASSERT_EQ(TUNEX_link_image(db, cover, linked), 0);
  ASSERT_EQ(TUNEX_delete_file(db, gone), 0);
  ItemId playlist = 0;
  const uint16_t mix[] = {'M', 'i', 'x', 0};
  ASSERT_EQ(TUNEX_add_playlist(db, mix, 1, &plain, &playlist), 0);
  ASSERT_EQ(TUNEX_link_image(db, cover, playlist), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);

  // The category values came with the tracks and gave no id back, so they are named by position.
  // Index 9999 lies past the few records added, and -1 before the first.
  const std::vector<ItemId> ids = {
      music,
      album,
      linked,
      plain,
      cover,
      gone,
      playlist,
      make_id(KIND_TOP, 0),
      make_id(KIND_TOP_MID_LOW, 1),
      make_id(KIND_LOW, 0),
      make_id(KIND_TRACK, 9999),
      make_id(KIND_TOP, 9999),
      make_id(KIND_FOLDER, -1),
      make_id(KIND_BOOKMARKS, 0),
  };
  EXPECT_EQ(answers(ids, true), answers(ids, false));
}

}  // namespace
}  // namespace tunex::test
