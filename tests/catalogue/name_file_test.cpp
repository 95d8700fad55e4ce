// The name index an update leaves beside the tables answers the first path
// lookups after an open. Whatever happened to it or to the tables since it
// was written, each answer must be the one the full lookup gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "details/detail_record.h"
#include "details/name_file.h"
#include "details/speedups.h"
#include "platform/switches.h"
#include "slots/slots.h"
#include "storage/file_names.h"
#include "storage/item_id.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

namespace fs = std::filesystem;

// A result code and the id found.
using Answer = std::pair<int, ItemId>;

PropatyRecord song(const std::string& path, const std::string& name) {
  return track_record({path, name, "Title of " + name, "Genre", "Artist", "Album"});
}

// A folder and a track of one name under one parent, names that differ in
// case only, items at several depths.
void tree(int db) {
  add(db, folder_record("", "Music"));
  add(db, folder_record("Music", "Rock"));
  add(db, folder_record("Music\\Rock", "Band"));
  add(db, song("Music\\Rock\\Band", "01 Intro.mp3"));
  add(db, song("Music\\Rock\\Band", "Same"));
  add(db, folder_record("Music\\Rock\\Band", "same"));
  add(db, image_record("Music\\Rock", "Cover.jpg"));
  add(db, song("", "Top.mp3"));
  add(db, song("Music\\Rock\\Band", "Second.mp3"));
}

const std::vector<std::string> kPaths = {
    "Music",
    "music\\ROCK\\band",
    "Music\\Rock\\Band\\01 INTRO.MP3",
    "Music\\Rock\\Band\\Same",
    "Music\\Rock\\Cover.jpg",
    "Top.mp3",
    "Music\\Rock\\Band\\Renamed.mp3",
    "Music\\01 Intro.mp3",
    "Music\\Rock\\Band\\missing.mp3",
    "Music\\Rock\\Band\\second.MP3",
};

class NameFileTest : public LibraryTest {
 protected:
  void TearDown() override {
    platform::set_speedups(platform::kAllSpeedups);
    LibraryTest::TearDown();
  }

  static Answer look_up(int db, const std::string& path) {
    const std::u16string text = u16(path);
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    Answer answer{0, 0};
    answer.first = TUNEX_get_id(db, units.data(), &answer.second);
    return answer;
  }

  // The answer to each path, each the first lookup of a fresh open, with
  // the name index or without it. *from_index counts the answers given
  // before the detail records were read.
  std::vector<Answer> answers(bool indexed, int* from_index = nullptr) {
    platform::set_speedups(indexed ? platform::kAllSpeedups : platform::kAllSpeedups & ~kNameFile);
    std::vector<Answer> found;
    for (const std::string& path : kPaths) {
      int db = -1;
      EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
      found.push_back(look_up(db, path));
      const DbSlot& slot = *open_slot(db);
      if (from_index != nullptr && slot.scanned_lookups == 0 &&
          !slot.details.chunks[kDetailList].read) {
        ++*from_index;
      }
      TUNEX_close(db);
    }
    platform::set_speedups(platform::kAllSpeedups);
    return found;
  }

  // Runs `edit` on an open slot, then writes the catalogue and closes.
  void edit(const std::function<void(int)>& change) {
    int db = -1;
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    change(db);
    ASSERT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
  }

  // Overwrites the name of the detail record `id` in the file, as another
  // program would; with `keep_time`, within the time's resolution.
  void rename_in_file(ItemId id, const std::string& name, bool keep_time) {
    const std::string path = scratch_.file(kDetailFileName);
    const fs::file_time_type time = fs::last_write_time(path);
    std::vector<uint8_t> bytes = scratch_.bytes(kDetailFileName);
    const size_t at =
        20 + 24 + size_t(index_of(id)) * sizeof(DetailRecord) + offsetof(DetailRecord, name);
    const std::u16string text = u16(name);
    for (size_t i = 0; i < kNameUnits; ++i) {
      const char16_t unit = i < text.size() ? text[i] : 0;
      bytes[at + 2 * i] = uint8_t(unit & 0xFF);
      bytes[at + 2 * i + 1] = uint8_t(unit >> 8);
    }
    scratch_.write(kDetailFileName, bytes);
    if (keep_time) fs::last_write_time(path, time);
  }

  ItemId id_of(const std::string& path) {
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    const ItemId id = look_up(db, path).second;
    TUNEX_close(db);
    return id;
  }

  void make() {
    const int db = open_scratch();
    tree(db);
    ASSERT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
  }
};

TEST_F(NameFileTest, AnswersAsTheFullLookupWhateverHappenedSince) {
  const auto renamed = [&](int mode, const char* folder, const char* name) {
    return [=](int db) {
      PropatyRecord record = song(folder, name);
      record.id = look_up(db, "Music\\Rock\\Band\\01 Intro.mp3").second;
      ASSERT_EQ(TUNEX_update_propaty_file(db, mode, &record), 0);
    };
  };
  const auto name_file = [&](const std::function<void(std::vector<uint8_t>&)>& damage) {
    return [=, this] {
      std::vector<uint8_t> bytes = scratch_.bytes(kNameFileName);
      damage(bytes);
      scratch_.write(kNameFileName, bytes);
    };
  };
  enum class Indexed { kEvery, kNone, kSome };
  using enum Indexed;
  struct Case {
    const char* what;
    std::function<void(int)> change;  // on an open slot, then updated
    std::function<void()> after;      // on the files, after that
    // Answers the index gives: every one found, none, or some (not checked).
    Indexed indexed;
  };
  const std::vector<Case> cases = {
      {"as written", nullptr, nullptr, kEvery},
      {"a track renamed", renamed(UPDATE_RENAME, "Music\\Rock\\Band", "Renamed.mp3"), nullptr,
       kEvery},
      // Renames and moves do not refuse a name taken under the parent.
      {"a rename making two tracks of one name",
       [](int db) {
         PropatyRecord record = song("Music\\Rock\\Band", "01 intro.MP3");
         record.id = look_up(db, "Music\\Rock\\Band\\Second.mp3").second;
         ASSERT_EQ(TUNEX_update_propaty_file(db, UPDATE_RENAME, &record), 0);
       },
       nullptr, kEvery},
      {"a track moved", renamed(UPDATE_MOVE, "Music", "01 Intro.mp3"), nullptr, kEvery},
      {"a track deleted and added again",
       [](int db) {
         ASSERT_EQ(TUNEX_delete_file(db, look_up(db, "Music\\Rock\\Band\\01 Intro.mp3").second), 0);
         ASSERT_EQ(TUNEX_update(db), 0);
         add(db, song("Music\\Rock\\Band", "01 Intro.mp3"));
       },
       nullptr, kEvery},
      {"a folder deleted",
       [](int db) { ASSERT_EQ(TUNEX_delete_file(db, look_up(db, "Music\\Rock\\Band").second), 0); },
       nullptr, kEvery},
      {"a bookmark: the stamp alone rewritten",
       [](int db) { ASSERT_EQ(TUNEX_insert_file_bookmark(db, look_up(db, "Top.mp3").second), 0); },
       nullptr, kEvery},
      {"a track renamed with the index switched off",
       [&](int db) {
         platform::set_speedups(platform::kAllSpeedups & ~kNameFile);
         renamed(UPDATE_RENAME, "Music\\Rock\\Band", "Renamed.mp3")(db);
       },
       nullptr, kNone},
      {"the detail file rewritten by another program", nullptr,
       [&] { rename_in_file(id_of("Music\\Rock\\Band\\01 Intro.mp3"), "Renamed.mp3", false); },
       kNone},
      {"a record renamed by another program within the time's resolution", nullptr,
       [&] { rename_in_file(id_of("Music\\Rock\\Band\\01 Intro.mp3"), "Renamed.mp3", true); },
       kSome},
      {"a damaged header", nullptr, name_file([](std::vector<uint8_t>& b) { b[150] ^= 1; }), kNone},
      {"entries wiped", nullptr,
       name_file([](std::vector<uint8_t>& b) { std::fill(b.begin() + 176, b.end(), 0xFF); }),
       kNone},
      {"entries never written, as a power loss may leave them", nullptr,
       name_file([](std::vector<uint8_t>& b) { std::fill(b.begin() + 176, b.end(), 0x00); }),
       kNone},
      {"entries pointing past the records", nullptr,
       name_file([](std::vector<uint8_t>& b) { std::fill(b.begin() + 176, b.end(), 0x11); }),
       kNone},
      {"truncated", nullptr, name_file([](std::vector<uint8_t>& b) { b.resize(176 + 24); }), kNone},
      {"empty", nullptr, name_file([](std::vector<uint8_t>& b) { b.clear(); }), kNone},
      {"from another catalogue", nullptr,
       [&] {
         ScratchFolder other;
         int db = -1;
         ASSERT_EQ(TUNEX_open(other.folder().c_str(), &db), 0);
         tree(db);
         add(db, song("Music\\Rock\\Band", "Renamed.mp3"));
         ASSERT_EQ(TUNEX_update(db), 0);
         TUNEX_close(db);
         scratch_.write(kNameFileName, other.bytes(kNameFileName));
       },
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch_.folder());
    fs::create_directories(scratch_.folder());
    make();
    if (c.change) edit(c.change);
    platform::set_speedups(platform::kAllSpeedups);
    if (c.after) c.after();
    int from_index = 0;
    const std::vector<Answer> fast = answers(true, &from_index);
    EXPECT_EQ(fast, answers(false));
    int found = 0;
    for (const Answer& a : fast) found += a.first == 0;
    if (c.indexed != kSome) {
      EXPECT_EQ(from_index, c.indexed == kEvery && names_keyed() ? found : 0);
    }
  }
}

// Two records of one kind, parent and name, which only another program
// makes: with the table rewritten within the time's resolution, keeping
// its length, the index may answer with the other of the two, which the
// path names as well. Written otherwise, the answer is the full lookup's.
TEST_F(NameFileTest, ADuplicateAForeignWriteHidIsTheOneWayAnAnswerDiffers) {
  for (const bool keep_time : {false, true}) {
    SCOPED_TRACE(keep_time ? "time kept" : "time changed");
    fs::remove_all(scratch_.folder());
    fs::create_directories(scratch_.folder());
    make();
    const ItemId lower = id_of("Music\\Rock\\Band\\01 Intro.mp3");
    const ItemId higher = id_of("Music\\Rock\\Band\\Second.mp3");
    ASSERT_LT(index_of(lower), index_of(higher));
    rename_in_file(lower, "SECOND.mp3", keep_time);
    const Answer full = answers(false).back();
    EXPECT_EQ(full, (Answer{0, lower}));
    const Answer fast = answers(true).back();
    if (keep_time) {
      EXPECT_TRUE(fast == full || fast == (Answer{0, higher}));
    } else {
      EXPECT_EQ(fast, full);
    }
  }
}

// The index goes with the catalogue, and a catalogue made anew where its
// files are gone does not meet the old one's.
TEST_F(NameFileTest, GoesWithTheCatalogue) {
  if (!names_keyed()) GTEST_SKIP() << "no name index where names have no key";
  make();
  ASSERT_TRUE(scratch_.exists(kNameFileName));
  ASSERT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
  EXPECT_FALSE(scratch_.exists(kNameFileName));

  make();
  const std::vector<uint8_t> stale = scratch_.bytes(kNameFileName);
  for (const char* name : kTableFileNames) fs::remove(scratch_.file(name));
  int db = -1;
  ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
  TUNEX_close(db);
  EXPECT_FALSE(scratch_.exists(kNameFileName));
  EXPECT_FALSE(stale.empty());
}

}  // namespace
}  // namespace tunex::test
