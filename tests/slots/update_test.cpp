#include "slots/update.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "details/speedups.h"
#include "platform/fault.h"
#include "platform/switches.h"
#include "storage/file_names.h"
#include "storage/speedups.h"
#include "support/records.h"
#include "support/scratch.h"

namespace tunex {
namespace {

using platform::FaultPlan;
using platform::FileOp;

constexpr int kTracks = 300;

ItemId track_id(int db, int i) {
  const std::u16string path = test::u16("Music\\t" + std::to_string(i) + ".mp3");
  ItemId id = 0;
  EXPECT_EQ(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(path.c_str()), &id), 0);
  return id;
}

ItemId first_playlist(int db) {
  const ItemId member = track_id(db, 0);
  ItemId playlist = 0;
  EXPECT_EQ(
      TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(u"mix"), 1, &member, &playlist), 0);
  return playlist;
}

struct Case {
  const char* name;
  std::function<void(int db, ItemId playlist)> edit;
  bool in_place;  // with the switch on
};

const Case kCases[] = {
    {"a bookmark",
     [](int db, ItemId) { ASSERT_EQ(TUNEX_insert_file_bookmark(db, track_id(db, 7)), 0); }, true},
    {"a bookmark taken out",
     [](int db, ItemId) { ASSERT_EQ(TUNEX_delete_file_bookmark(db, track_id(db, 3)), 0); }, true},
    {"a playlist member and the recycle list",
     [](int db, ItemId playlist) {
       PlaylistEdit edit{track_id(db, 9), 0, 1, 0};
       ASSERT_EQ(TUNEX_update_playlist(db, playlist, 1, &edit), 0);
       ASSERT_EQ(TUNEX_insert_file_recycle(db, track_id(db, 11)), 0);
     },
     true},
    // Every list that holds the track loses an entry: most of the index moves.
    {"a deletion", [](int db, ItemId) { ASSERT_EQ(TUNEX_delete_file(db, track_id(db, 5)), 0); },
     false},
};

class IndexInPlaceTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int db = open_scratch();
    test::add(db, test::folder_record("", "Music"));
    for (int i = 0; i < kTracks; ++i) test::add(db, test::plain_track(i));
    ASSERT_EQ(TUNEX_reset_node(db), 0);
    playlist_ = first_playlist(db);
    ASSERT_EQ(TUNEX_insert_file_bookmark(db, track_id(db, 3)), 0);
    ASSERT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
    before_ = test::snapshot(scratch_.folder());
  }

  // The folder after `edit` and an update with the given speed-ups, and
  // whether the update renamed a new index into place.
  test::FolderBytes edited(const Case& c, platform::Speedup speedups, bool* renamed) {
    test::restore(scratch_.folder(), before_);
    const int db = open_scratch();
    c.edit(db, playlist_);
    // The name index, renamed into place after its own changes, is no index.
    platform::set_speedups(speedups & ~kNameFile);
    platform::fault_install(FaultPlan{.ops = uint32_t(FileOp::kRename)});
    EXPECT_EQ(TUNEX_update(db), 0);
    *renamed = platform::fault_ops_seen() > 0;
    platform::fault_clear();
    platform::set_speedups(platform::kAllSpeedups);
    TUNEX_close(db);
    return test::snapshot(scratch_.folder());
  }

  test::FolderBytes before_;
  ItemId playlist_ = 0;
};

// The index written in place ends byte for byte as a new one would, and
// the journal is left invalidated as after any update.
TEST_F(IndexInPlaceTest, EndsAsANewIndexWould) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool renamed = false;
    const test::FolderBytes whole = edited(c, platform::kAllSpeedups & ~kIndexInPlace, &renamed);
    EXPECT_TRUE(renamed);
    const test::FolderBytes chosen = edited(c, platform::kAllSpeedups, &renamed);
    EXPECT_EQ(renamed, !c.in_place);
    for (const char* name : {kIndexFileName, kAttributeFileName, kDetailFileName}) {
      EXPECT_TRUE(chosen.at(name) == whole.at(name)) << name;
    }
    EXPECT_EQ(chosen.count("DNODE.NEW"), 0u);
  }
}

}  // namespace
}  // namespace tunex
