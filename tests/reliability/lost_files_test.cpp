// The table files cut short, overwritten, replaced or unreadable under an
// open catalogue, before any list was read and after some or all were: no
// call crashes the host, each gives its right answer or an error code, and
// once the files are back the same slot answers rightly and closes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "storage/file_names.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

namespace fs = std::filesystem;
using platform::FaultPlan;

constexpr ItemId kTracks = KIND_TRACK << 24;
constexpr int kTrackCount = 5;
constexpr size_t kUnits = 256;

// What a call gave: its result and, where it succeeded, what it wrote.
struct Answer {
  int result = 0;
  std::u16string data;
  bool operator==(const Answer&) const = default;
};

std::u16string text(const uint16_t* units) {
  return std::u16string(reinterpret_cast<const char16_t*>(units));
}

std::u16string number(uint32_t n) {
  std::u16string out;
  for (const char c : std::to_string(n)) out += static_cast<char16_t>(c);
  return out + u',';
}

using Call = std::function<Answer(int db)>;
struct NamedCall {
  const char* name;
  Call call;
};

class LostFilesTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    test::write_plain_catalogue(open_scratch(), kTrackCount);
    for (const char* name : kTableFileNames) saved_.push_back(scratch_.bytes(name));
    int db = open();
    track_path_ = test::u16("Music\\t1.mp3");
    ASSERT_EQ(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(track_path_.c_str()), &track_), 0);
    for (const NamedCall& q : queries()) answers_.push_back(q.call(db));
    TUNEX_close(db);
  }

  int open() {
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    return db;
  }
  void restore() {
    platform::fault_clear();
    for (size_t i = 0; i < saved_.size(); ++i) scratch_.write(kTableFileNames[i], saved_[i]);
  }

  // The calls that only read, each with the answer it gave on whole files.
  std::vector<NamedCall> queries() {
    const ItemId track = track_;
    const auto* path = reinterpret_cast<const uint16_t*>(track_path_.c_str());
    const auto unit_call = [](auto call) {
      return [call](int db) {
        uint16_t out[kUnits] = {};
        const int result = call(db, out);
        return Answer{result, result == 0 ? text(out) : u""};
      };
    };
    return {
        {"get_name",
         unit_call([=](int db, uint16_t* out) { return TUNEX_get_name(db, track, out); })},
        {"get_path",
         unit_call([=](int db, uint16_t* out) { return TUNEX_get_path(db, track, out); })},
        {"get_image",
         unit_call([=](int db, uint16_t* out) { return TUNEX_get_image(db, track, out); })},
        {"get_propaty_file",
         [=](int db) {
           PropatyView view = {};
           const int result = TUNEX_get_propaty_file(db, track, &view);
           return Answer{result, result == 0 ? text(view.title) + text(view.mid_name) : u""};
         }},
        {"get_id",
         [=](int db) {
           ItemId id = 0;
           const int result = TUNEX_get_id(db, path, &id);
           return Answer{result, result == 0 ? number(id) : u""};
         }},
        {"open_folder, find_folder, find_folder2",
         [](int db) {
           uint32_t count = 0;
           FolderCursor* cursor = nullptr;
           Answer answer{TUNEX_open_folder(db, kTracks, LIST_ORDER_NAME, &count, &cursor), u""};
           if (answer.result != 0) return answer;
           answer.data = number(count);
           FolderItem items[kTrackCount] = {};
           uint32_t n = kTrackCount;
           answer.result = TUNEX_find_folder(db, cursor, &n, items);
           for (uint32_t i = 0; answer.result == 0 && i < n; ++i)
             answer.data += number(items[i].id);
           FolderItem2 named[kTrackCount] = {};
           n = kTrackCount;
           if (answer.result == 0) answer.result = TUNEX_find_folder2(db, cursor, &n, named);
           for (uint32_t i = 0; answer.result == 0 && i < n; ++i)
             answer.data += text(named[i].name);
           EXPECT_EQ(TUNEX_close_folder(db, cursor), 0);
           return answer;
         }},
        {"get_playinfo",
         [](int db) {
           int count = -1;
           const int result = TUNEX_get_playinfo(db, &count);
           return Answer{result, number(static_cast<uint32_t>(count))};
         }},
    };
  }

  // The calls that change the catalogue, undoing what they did where they
  // succeed; only their results count.
  std::vector<NamedCall> changes() {
    const ItemId track = track_;
    return {
        {"bookmark",
         [=](int db) {
           Answer answer{TUNEX_insert_file_bookmark(db, track), u""};
           if (answer.result == 0) answer.result = TUNEX_delete_file_bookmark(db, track);
           return answer;
         }},
        {"playlist",
         [=](int db) {
           const std::u16string name = test::u16("p");
           uint16_t field[32] = {};
           name.copy(reinterpret_cast<char16_t*>(field), name.size());
           ItemId playlist = 0;
           Answer answer{TUNEX_add_playlist(db, field, 1, &track, &playlist), u""};
           if (answer.result == 0) answer.result = TUNEX_delete_playlist(db, playlist);
           return answer;
         }},
        {"update",
         [](int db) {
           return Answer{TUNEX_update(db), u""};
         }},
    };
  }

  std::vector<std::vector<uint8_t>> saved_;
  std::u16string track_path_;
  ItemId track_ = 0;
  std::vector<Answer> answers_;
};

// Each damage is done to all three files; false where the system refuses it
// while the files are open (Windows shares them for reading only).
struct Damage {
  const char* name;
  std::function<bool(const test::ScratchFolder&)> apply;
};

bool each_file(const test::ScratchFolder& folder,
               const std::function<void(const std::string&, std::error_code&)>& change) {
  for (const char* name : kTableFileNames) {
    std::error_code error;
    change(folder.file(name), error);
    if (error) return false;
  }
  return true;
}

const Damage kDamages[] = {
    {"cut to nothing",
     [](const test::ScratchFolder& f) {
       return each_file(f,
                        [](const std::string& p, std::error_code& e) { fs::resize_file(p, 0, e); });
     }},
    {"cut to half",
     [](const test::ScratchFolder& f) {
       return each_file(f, [](const std::string& p, std::error_code& e) {
         fs::resize_file(p, fs::file_size(p) / 2, e);
       });
     }},
    {"overwritten with other bytes",
     [](const test::ScratchFolder& f) {
       for (const char* name : kTableFileNames) {
         f.write(name, std::vector<uint8_t>(f.bytes(name).size(), 0xA5));
       }
       return true;
     }},
    {"replaced under the same name",
     [](const test::ScratchFolder& f) {
       return each_file(f, [&](const std::string& p, std::error_code& e) {
         const std::string other = p + ".other";
         f.write(fs::path(other).filename().string(), std::vector<uint8_t>(64, 0x5A));
         fs::rename(other, p, e);
       });
     }},
    {"unreadable medium",
     [](const test::ScratchFolder&) {
       platform::fault_install(FaultPlan{
           .ops = platform::kAllFileOps, .trigger_at = 1, .error = EIO, .persistent = true});
       return true;
     }},
};

TEST_F(LostFilesTest, EveryCallAnswersRightlyOrWithACodeAndTheSlotRecovers) {
  // What was read before the damage: nothing, the record files, those and
  // the one index list a view shows, all three files whole.
  const std::vector<NamedCall> uses = {
      {"nothing used",
       [](int) {
         return Answer{0, u""};
       }},
      {"items looked up", queries()[0].call},
      {"one index list read by a view", queries()[5].call},
      {"every list read by an edit", changes()[0].call},
  };
  const std::vector<NamedCall> reads = queries();
  for (const Damage& damage : kDamages) {
    for (const NamedCall& use : uses) {
      SCOPED_TRACE(std::string(damage.name) + ", " + use.name);
      restore();
      // What an update on damaged files left is no part of the next case.
      fs::remove(scratch_.file(kJournalFileName));
      fs::remove(scratch_.file("DNODE.NEW"));
      const int db = open();
      use.call(db);
      if (!damage.apply(scratch_)) {
        TUNEX_close(db);
        continue;
      }
      for (size_t i = 0; i < reads.size(); ++i) {
        const Answer answer = reads[i].call(db);
        EXPECT_TRUE(answer.result != 0 || answer == answers_[i]) << reads[i].name;
      }
      for (const NamedCall& change : changes()) change.call(db);
      restore();
      for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].call(db), answers_[i]) << reads[i].name << " with the files back";
      }
      EXPECT_EQ(TUNEX_close(db), 0);
    }
  }
}

}  // namespace
}  // namespace tunex
