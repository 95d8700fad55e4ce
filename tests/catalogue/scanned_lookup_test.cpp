// The first path lookups after an open answer from a pass over the detail
// file; each answer must be the one the lookup over the loaded records
// gives, on catalogues where a shortcut could go wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/scanned_lookup.h"
#include "details/speedups.h"
#include "platform/fault.h"
#include "platform/switches.h"
#include "slots/slots.h"
#include "storage/speedups.h"
#include "support/image_records.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

class ScannedLookupTest : public LibraryTest {
 protected:
  void TearDown() override {
    platform::set_speedups(platform::kAllSpeedups);
    LibraryTest::TearDown();
  }

  struct Answer {
    int result;
    ItemId id;
    bool operator==(const Answer&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
      return out << a.result << " 0x" << std::hex << a.id << std::dec;
    }
  };

  // The answers to `paths`, each the first lookup of a fresh open; with
  // `scanned`, each is checked to have been answered by the pass.
  std::vector<Answer> first_answers(const std::vector<std::string>& paths, bool scanned) {
    // The name index is left out: the pass is what these tests are about.
    platform::set_speedups(platform::kAllSpeedups & ~kNameFile &
                           (scanned ? platform::kAllSpeedups : ~kReadsBeforeLoad));
    std::vector<Answer> answers;
    for (const std::string& path : paths) {
      int db = -1;
      EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
      answers.push_back(look_up(db, path));
      const DbSlot& slot = *open_slot(db);
      EXPECT_EQ(slot.scanned_lookups, scanned ? 1u : 0u) << path;
      EXPECT_EQ(slot.details.chunks[kDetailList].read, !scanned) << path;
      TUNEX_close(db);
    }
    return answers;
  }

  static Answer look_up(int db, const std::string& path) {
    const std::u16string text = u16(path);
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    Answer answer{0, 0};
    answer.result = TUNEX_get_id(db, units.data(), &answer.id);
    return answer;
  }

  // Makes the catalogue with `build` on an open slot, writes it and closes.
  void make(const std::function<void(int)>& build) {
    const int db = open_scratch();
    build(db);
    EXPECT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
  }
};

PropatyRecord song(const std::string& path, const std::string& name) {
  return track_record({path, name, "Title of " + name, "Genre", "Artist", "Album"});
}

PropatyRecord with_id(PropatyRecord record, ItemId id) {
  record.id = id;
  return record;
}

// Folders a few levels deep, with names that differ in case only, a folder
// and a track of one name under one parent, a track and an image alike.
void tree(int db) {
  add(db, folder_record("", "Music"));
  add(db, folder_record("Music", "Rock"));
  add(db, folder_record("Music\\Rock", "Band"));
  add(db, folder_record("Music\\Rock\\Band", "Ärger"));
  add(db, song("Music\\Rock\\Band\\Ärger", "01 Intro.mp3"));
  add(db, song("Music\\Rock\\Band", "Same"));
  add(db, folder_record("Music\\Rock\\Band", "same"));
  add(db, song("Music\\Rock", "Both"));
  add(db, image_record("Music\\Rock", "both"));
  add(db, image_record("Music\\Rock", "Cover.jpg"));
  add(db, song("", "Top.mp3"));
}

const std::vector<std::string> kTreePaths = {
    "",
    "Music",
    "music\\ROCK\\band",
    "Music\\Rock\\Band\\ärger\\01 INTRO.MP3",
    "\\Music\\\\Rock\\Band\\Ärger\\01 Intro.mp3\\beyond",
    "Music\\Rock\\Band\\Same",
    "Music\\Rock\\Band\\Same\\nothing",
    "Music\\Rock\\Both",
    "Music\\Rock\\Cover.jpg",
    "Top.mp3",
    "Rock",
    "Music\\Rock\\Band\\Ärger\\missing.mp3",
};

TEST_F(ScannedLookupTest, FirstLookupsAfterAnOpenAnswerAsTheFullLookup) {
  struct Case {
    const char* what;
    std::function<void(int)> build;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"a tree, rebuilt",
       [](int db) {
         tree(db);
         TUNEX_reset_node(db);
       },
       kTreePaths},
      {"a tree added without a rebuild", tree, kTreePaths},
      {"moved, renamed, deleted and added again after the last rebuild",
       [](int db) {
         tree(db);
         ASSERT_EQ(TUNEX_reset_node(db), 0);
         PropatyRecord moved =
             with_id(folder_record("Music", ""), look_up(db, "Music\\Rock\\Band").id);
         ASSERT_EQ(TUNEX_update_propaty_file(db, UPDATE_MOVE, &moved), 0);
         PropatyRecord rename =
             with_id(folder_record("Music", "Stone"), look_up(db, "Music\\Rock").id);
         ASSERT_EQ(TUNEX_update_propaty_file(db, UPDATE_RENAME, &rename), 0);
         ASSERT_EQ(TUNEX_delete_file(db, look_up(db, "Top.mp3").id), 0);
         add(db, folder_record("Music", "Rock"));
         add(db, song("", "top.MP3"));
       },
       {"Music\\Band\\Ärger\\01 Intro.mp3", "Music\\Rock\\Band", "Music\\Rock",
        "Music\\Stone\\Both", "Top.mp3", "Music\\Stone\\Band"}},
      {"two folders of one name under one parent, as another program may write",
       [](int db) {
         const ItemId music = add(db, folder_record("", "Music"));
         const ItemId first = put_detail(db, KIND_FOLDER, music, u"Dup").id;
         const ItemId second = put_detail(db, KIND_FOLDER, music, u"dup").id;
         put_detail(db, KIND_TRACK, second, u"Only in the second");
         put_detail(db, KIND_TRACK, first, u"In both");
         put_detail(db, KIND_TRACK, second, u"In both");
         put_detail(db, KIND_IMAGE, music, u"Dup");
       },
       {"Music\\Dup", "Music\\DUP\\Only in the second", "Music\\dup\\In both"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore(scratch_.folder(), {});
    platform::set_speedups(platform::kAllSpeedups);
    make(c.build);
    EXPECT_EQ(first_answers(c.paths, true), first_answers(c.paths, false));
  }
}

// After the limit the records are loaded and indexed, and every answer on
// the way stays the full lookup's.
TEST_F(ScannedLookupTest, LookupsPastTheLimitLoadTheRecords) {
  make(tree);
  platform::set_speedups(platform::kAllSpeedups & ~kNameFile);
  int db = -1;
  ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
  const DbSlot& slot = *open_slot(db);
  const ItemId band = look_up(db, "Music\\Rock\\Band").id;
  for (uint32_t i = 0; i <= kScannedLookupLimit; ++i) {
    EXPECT_EQ(slot.details.chunks[kDetailList].read, i == kScannedLookupLimit) << i;
    EXPECT_EQ(look_up(db, "music\\rock\\BAND"), (Answer{0, band})) << i;
  }
  EXPECT_EQ(slot.scanned_lookups, kScannedLookupLimit);
  TUNEX_close(db);
}

// A pass whose reads fail changes nothing: the lookup loads the records,
// and answers or fails as that load does.
TEST_F(ScannedLookupTest, AFailedPassLeavesTheLookupToTheLoad) {
  make(tree);
  platform::set_speedups(platform::kAllSpeedups & ~kNameFile);
  struct Case {
    const char* what;
    uint64_t failing_read;  // counted from the first read after the open
    bool persistent;
    Answer answer;
  };
  const ItemId band = [&] {
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    const ItemId id = look_up(db, "Music\\Rock\\Band").id;
    TUNEX_close(db);
    return id;
  }();
  const std::vector<Case> cases = {
      {"the attribute file's header read again", 1, false, {0, band}},
      {"the detail file's header read again", 2, false, {0, band}},
      {"the first block of records", 3, false, {0, band}},
      {"every read from the first", 1, true, {EIO, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int db = -1;
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    platform::FaultPlan plan;
    plan.ops = static_cast<uint32_t>(platform::FileOp::kRead);
    plan.trigger_at = c.failing_read;
    plan.error = EIO;
    plan.persistent = c.persistent;
    platform::fault_install(plan);
    EXPECT_EQ(look_up(db, "Music\\Rock\\Band"), c.answer);
    platform::fault_clear();
    EXPECT_EQ(open_slot(db)->scanned_lookups, 0u);
    TUNEX_close(db);
  }
}

}  // namespace
}  // namespace tunex::test
