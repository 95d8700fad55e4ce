// Power loss and I/O errors at every file operation of an update: the
// database that opens afterwards is the one before the update or the one
// after it, or it is refused (and deleted) as interrupted; never a mixture.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

using platform::FaultPlan;
using platform::FileOp;

// The three files of a database.
struct Files {
  std::vector<uint8_t> index, attributes, details;
  bool operator==(const Files&) const = default;
};

Files read_files(const test::ScratchFolder& folder) {
  return {folder.bytes(kIndexFileName), folder.bytes(kAttributeFileName),
          folder.bytes(kDetailFileName)};
}

void write_files(const test::ScratchFolder& folder, const Files& files) {
  folder.write(kIndexFileName, files.index);
  folder.write(kAttributeFileName, files.attributes);
  folder.write(kDetailFileName, files.details);
}

// What a host sees: every track with its name and marks in name order, the
// folder tree's top level, the playlists, bookmarks and recycle list.
std::vector<std::u16string> views(int db) {
  std::vector<std::u16string> seen;
  for (const ItemId list :
       {0x0B000000u, 0x01000000u, 0x05000000u, 0x09000000u, 0x0A000000u, 0x02000000u}) {
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    if (TUNEX_open_folder(db, list, LIST_ORDER_NAME, &count, &cursor) != 0) continue;
    FolderItem2 items[16];
    for (uint32_t n = 16; n > 0;) {
      n = 16;
      TUNEX_find_folder2(db, cursor, &n, items);
      for (uint32_t i = 0; i < n; ++i) {
        seen.push_back(test::field_text(items[i].name, 64) + u'#' +
                       std::u16string(1, char16_t(items[i].id & 0xFFFF)) +
                       std::u16string(1, char16_t(items[i].marks & 0xFFFF)));
      }
    }
    TUNEX_close_folder(db, cursor);
  }
  return seen;
}

using Edit = std::function<void(int db)>;

struct Scenario {
  const char* name;
  Edit before;  // builds the database the update starts from
  Edit change;  // the edits the update writes
};

test::TrackFields track(int i, const std::string& folder) {
  return {folder,
          "t" + std::to_string(i) + ".mp3",
          "Title " + std::to_string(i),
          "genre" + std::to_string(i % 3),
          "artist" + std::to_string(i % 7),
          "album" + std::to_string(i % 150),
          uint32_t(i),
          uint16_t(i % 20)};
}

void add_tracks(int db, int from, int to, const std::string& folder) {
  std::vector<PropatyRecord> records;
  for (int i = from; i < to; ++i) records.push_back(test::track_record(track(i, folder)));
  ASSERT_EQ(TUNEX_add_propaty_file(db, uint32_t(records.size()), records.data()), 0);
}

ItemId id_of(int db, const std::string& path) {
  ItemId id = 0;
  EXPECT_EQ(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(test::u16(path).c_str()), &id), 0);
  return id;
}

void small_catalogue(int db) {
  test::add(db, test::folder_record("", "Music"));
  add_tracks(db, 0, 3, "Music");
  ASSERT_EQ(TUNEX_reset_node(db), 0);
}

const Scenario kScenarios[] = {
    {"Small", small_catalogue,
     [](int db) {
       add_tracks(db, 3, 5, "Music");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     }},
    // More than one chunk of detail records and of attribute records.
    {"SeveralChunks",
     [](int db) {
       test::add(db, test::folder_record("", "Music"));
       add_tracks(db, 0, 1100, "Music");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     },
     [](int db) {
       add_tracks(db, 1100, 1130, "Music");
       TUNEX_update_playinfo(db);
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     }},
    {"Lists",
     [](int db) {
       small_catalogue(db);
       ItemId playlist = 0;
       const ItemId member = id_of(db, "Music\\t0.mp3");
       ASSERT_EQ(TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(u"first"), 1, &member,
                                    &playlist),
                 0);
     },
     [](int db) {
       const ItemId a = id_of(db, "Music\\t1.mp3");
       const ItemId b = id_of(db, "Music\\t2.mp3");
       const ItemId members[] = {a, b};
       ItemId playlist = 0;
       ASSERT_EQ(TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(u"second"), 2, members,
                                    &playlist),
                 0);
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, a), 0);
       ASSERT_EQ(TUNEX_insert_file_recycle(db, b), 0);
     }},
    {"Deletions",
     [](int db) {
       small_catalogue(db);
       test::add(db, test::folder_record("Music", "Old"));
       add_tracks(db, 10, 14, "Music\\Old");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     },
     [](int db) {
       ASSERT_EQ(TUNEX_delete_file(db, id_of(db, "Music\\t1.mp3")), 0);
       ASSERT_EQ(TUNEX_delete_file(db, id_of(db, "Music\\Old")), 0);
       add_tracks(db, 20, 22, "Music");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     }},
};

class CrashTest : public test::LibraryTest, public testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int db = open_scratch();
    GetParam().before(db);
    ASSERT_EQ(TUNEX_update(db), 0);
    before_views_ = views(db);
    TUNEX_close(db);
    before_ = read_files(scratch_);

    db = open_changed();
    platform::fault_install(FaultPlan{.ops = platform::kAllFileOps});
    ASSERT_EQ(TUNEX_update(db), 0);
    // The operations whose failure an update reports; a failed close, or the
    // removal of a leftover temporary file, changes nothing on the disk.
    for (const FileOp op : {FileOp::kOpen, FileOp::kCreate, FileOp::kSeek, FileOp::kWrite,
                            FileOp::kFlush, FileOp::kRename}) {
      platform::fault_install(FaultPlan{.ops = uint32_t(op)});
      ASSERT_EQ(TUNEX_update(db), 0);
      ops_of_kind_.push_back({op, platform::fault_ops_seen()});
    }
    platform::fault_install(FaultPlan{.ops = platform::kAllFileOps});
    ASSERT_EQ(TUNEX_update(db), 0);
    all_ops_ = platform::fault_ops_seen();
    platform::fault_clear();
    after_views_ = views(db);
    TUNEX_close(db);
    after_ = read_files(scratch_);
    ASSERT_NE(before_, after_);
  }

  // The database as it was before the update, opened and changed again.
  int open_changed() {
    write_files(scratch_, before_);
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    GetParam().change(db);
    return db;
  }

  // Opens what the disk holds now; it must be one of the two states, or be
  // refused as interrupted with the files gone.
  void expect_before_after_or_refused(bool allow_before) {
    int db = -1;
    const int result = TUNEX_open(scratch_.folder().c_str(), &db);
    if (result == -4) {
      EXPECT_FALSE(scratch_.exists(kIndexFileName));
      EXPECT_FALSE(scratch_.exists(kAttributeFileName));
      EXPECT_FALSE(scratch_.exists(kDetailFileName));
      ++refused_;
      return;
    }
    ASSERT_EQ(result, 0);
    const Files files = read_files(scratch_);
    const std::vector<std::u16string> seen = views(db);
    TUNEX_close(db);
    if (files == after_) {
      EXPECT_EQ(seen, after_views_);
      ++after_count_;
    } else {
      EXPECT_TRUE(allow_before);
      EXPECT_TRUE(files == before_) << "a state between before and after was loaded";
      EXPECT_EQ(seen, before_views_);
      ++before_count_;
    }
  }

  Files before_, after_;
  std::vector<std::u16string> before_views_, after_views_;
  std::vector<std::pair<FileOp, uint64_t>> ops_of_kind_;
  uint64_t all_ops_ = 0;
  int refused_ = 0, before_count_ = 0, after_count_ = 0;
};

TEST_P(CrashTest, PowerLossAtEveryOperation) {
  for (uint64_t k = 1; k <= all_ops_ + 1; ++k) {
    SCOPED_TRACE("power lost at operation " + std::to_string(k));
    const int db = open_changed();
    platform::fault_install(
        FaultPlan{.ops = platform::kAllFileOps, .trigger_at = k, .power_loss = true});
    TUNEX_update(db);
    TUNEX_close(db);
    platform::fault_clear();
    expect_before_after_or_refused(true);
  }
  // Every point was tried, and the last one lost nothing.
  EXPECT_EQ(uint64_t(refused_ + before_count_ + after_count_), all_ops_ + 1);
  EXPECT_GE(after_count_, 1);
  EXPECT_GE(before_count_ + refused_, 1);
  std::printf("%s: %llu power-loss points: %d before, %d refused, %d after\n", GetParam().name,
              static_cast<unsigned long long>(all_ops_ + 1), before_count_, refused_, after_count_);
}

TEST_P(CrashTest, IoErrorAtEveryOperation) {
  int points = 0;
  for (const auto& [op, count] : ops_of_kind_) {
    for (uint64_t k = 1; k <= count; ++k) {
      for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE("operation kind " + std::to_string(uint32_t(op)) + " number " +
                     std::to_string(k) + " fails with " + std::to_string(error));
        ++points;
        // Reported, and completed by the next update.
        int db = open_changed();
        platform::fault_install(FaultPlan{.ops = uint32_t(op), .trigger_at = k, .error = error});
        EXPECT_NE(TUNEX_update(db), 0);
        platform::fault_clear();
        EXPECT_EQ(TUNEX_update(db), 0);
        TUNEX_close(db);
        EXPECT_TRUE(read_files(scratch_) == after_) << "the retried update left other bytes";

        // Closed after the failure: refused, untouched, or complete (when only
        // the flush after the last flag write failed).
        db = open_changed();
        platform::fault_install(FaultPlan{.ops = uint32_t(op), .trigger_at = k, .error = error});
        TUNEX_update(db);
        platform::fault_clear();
        TUNEX_close(db);
        int reopened = -1;
        const int result = TUNEX_open(scratch_.folder().c_str(), &reopened);
        TUNEX_close(reopened);
        const bool intact =
            result == 0 && (read_files(scratch_) == before_ || read_files(scratch_) == after_);
        EXPECT_TRUE(result == -4 || intact) << "result " << result;
      }
    }
  }
  std::printf("%s: %d I/O fault points\n", GetParam().name, points);
}

INSTANTIATE_TEST_SUITE_P(States, CrashTest, testing::ValuesIn(kScenarios),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tunex
