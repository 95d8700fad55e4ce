// Power loss and I/O errors at every file operation of an update, and a
// second power loss at every operation of the recovery that follows: the
// catalogue that opens afterwards is, byte for byte and view for view, the
// one before the update or the one after it. Never a mixture, never refused,
// nothing moved aside or deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "details/speedups.h"
#include "platform/fault.h"
#include "storage/checksum.h"
#include "storage/file_names.h"
#include "storage/journal.h"
#include "support/page_cache.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

namespace fs = std::filesystem;
using platform::FaultPlan;
using platform::FileOp;
using test::CacheMode;

using test::FolderBytes;

// The three table files.
struct Tables {
  std::vector<uint8_t> index, attributes, details;
  bool operator==(const Tables&) const = default;
};

Tables read_tables(const test::ScratchFolder& folder) {
  return {folder.bytes(kIndexFileName), folder.bytes(kAttributeFileName),
          folder.bytes(kDetailFileName)};
}

// What a host sees: the ids of a few paths, looked up first, as after an
// open (from the name index where it matches); every track with its name
// and marks in name order, the folder tree's top level, the playlists,
// bookmarks and recycle list.
std::vector<std::u16string> views(int db) {
  std::vector<std::u16string> seen;
  for (const char16_t* path : {u"Music\\t1.mp3", u"Music\\t4.mp3", u"Music\\Old\\t11.mp3",
                               u"Music\\t21.mp3", u"music\\T1100.MP3", u"Music\\Old", u"Music"}) {
    ItemId id = 0;
    const int result = TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(path), &id);
    seen.push_back(std::u16string(path) + u'=' + char16_t(result & 0xFFFF) + char16_t(id >> 16) +
                   char16_t(id & 0xFFFF));
  }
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
  int plays = 0;
  TUNEX_get_playinfo(db, &plays);
  seen.push_back(u"plays " + std::u16string(1, char16_t(plays)));
  return seen;
}

using Edit = std::function<void(int db)>;

struct Scenario {
  const char* name;
  Edit before;  // builds the catalogue the update starts from
  Edit change;  // the edits the update writes
  // Every how many power-loss points the recovery is swept as well.
  uint64_t recovery_stride;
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

void several_chunks(int db) {
  test::add(db, test::folder_record("", "Music"));
  add_tracks(db, 0, 1100, "Music");
  ASSERT_EQ(TUNEX_reset_node(db), 0);
}

void with_playlist(int db) {
  small_catalogue(db);
  ItemId playlist = 0;
  const ItemId member = id_of(db, "Music\\t0.mp3");
  ASSERT_EQ(
      TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(u"first"), 1, &member, &playlist),
      0);
}

const Scenario kScenarios[] = {
    {"Small", small_catalogue,
     [](int db) {
       add_tracks(db, 3, 5, "Music");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     },
     1},
    // More than one chunk of detail records and of attribute records.
    {"SeveralChunks", several_chunks,
     [](int db) {
       add_tracks(db, 1100, 1130, "Music");
       TUNEX_update_playinfo(db);
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     },
     5},
    // A few records of a large loaded chunk change, one is marked and left
    // as it was.
    {"FewRecordsOfALargeChunk", several_chunks,
     [](int db) {
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, "Music\\t5.mp3")), 0);
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, "Music\\t1000.mp3")), 0);
       PropatyRecord refreshed[] = {test::track_record(track(500, "Music")),
                                    test::track_record(track(700, "Music"))};
       refreshed[0].extra2 = 12345;
       ASSERT_EQ(TUNEX_add_propaty_file(db, 2, refreshed), 0);
     },
     5},
    {"Lists", with_playlist,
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
     },
     1},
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
     },
     1},
    // Few index bytes change: the index is written in place, under the journal.
    {"IndexInPlace",
     [](int db) {
       with_playlist(db);
       add_tracks(db, 3, 20, "Music");
       ASSERT_EQ(TUNEX_reset_node(db), 0);
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, "Music\\t5.mp3")), 0);
     },
     [](int db) {
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, "Music\\t1.mp3")), 0);
       ASSERT_EQ(TUNEX_delete_file_bookmark(db, id_of(db, "Music\\t5.mp3")), 0);
       ASSERT_EQ(TUNEX_insert_file_recycle(db, id_of(db, "Music\\t2.mp3")), 0);
     },
     1},
    // Only the play counter: the detail file's descriptor table alone.
    {"PlayCounter", small_catalogue, [](int db) { ASSERT_EQ(TUNEX_update_playinfo(db), 0); }, 1},
    // A value added to the first attribute list moves every list after it.
    {"EveryListMoves", with_playlist,
     [](int db) {
       ASSERT_EQ(
           TUNEX_add_propaty_file(db, 1,
                                  std::vector<PropatyRecord>{
                                      test::track_record({"Music", "new.mp3", "New", "a new genre",
                                                          "a new artist", "a new album", 1, 1})}
                                      .data()),
           0);
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     },
     1},
};

using test::sweep_stride;

// Finds the operation, counted among `ops`, that writes the commit record.
class CommitFinder final : public platform::FileObserver {
 public:
  explicit CommitFinder(uint32_t ops) : ops_(ops) {}
  void observe(const platform::FileEvent& event) override {
    if ((uint32_t(event.op) & ops_) == 0) return;
    ++seen_;
    uint32_t magic = 0;
    if (event.op == FileOp::kWrite && event.size >= 4) std::memcpy(&magic, event.data, 4);
    if (magic == 0x31435854) commit_at_ = seen_;
    if (event.op == FileOp::kRename && std::string_view(event.target).ends_with(kIndexFileName)) {
      rename_at_ = seen_;
    }
  }
  uint64_t commit_at() const { return commit_at_; }
  // The rename of the temporary index; 0 when the index does not change.
  uint64_t rename_at() const { return rename_at_; }

 private:
  uint32_t ops_;
  uint64_t seen_ = 0;
  uint64_t commit_at_ = 0;
  uint64_t rename_at_ = 0;
};

class CrashTest : public test::LibraryTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int db = open_scratch();
    GetParam().before(db);
    ASSERT_EQ(TUNEX_update(db), 0);
    before_views_ = views(db);
    TUNEX_close(db);
    before_folder_ = test::snapshot(scratch_.folder());
    before_ = read_tables(scratch_);

    db = open_changed();
    platform::fault_install(FaultPlan{.ops = platform::kAllFileOps});
    ASSERT_EQ(TUNEX_update(db), 0);
    update_ops_ = platform::fault_ops_seen();
    platform::fault_clear();
    after_views_ = views(db);
    TUNEX_close(db);
    after_ = read_tables(scratch_);
    ASSERT_NE(before_, after_);
  }

  // The catalogue as it was before the update, opened and changed again.
  int open_changed() {
    test::restore(scratch_.folder(), before_folder_);
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    GetParam().change(db);
    return db;
  }

  // Opens what the disk holds now: it must be one of the two states. True
  // for the state after the update.
  bool expect_before_or_after() {
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    const Tables tables = read_tables(scratch_);
    const std::vector<std::u16string> seen = views(db);
    TUNEX_close(db);
    for (const char* aside : {"DNODE.O01", "DATALST.O01", "DATADTL.O01"}) {
      EXPECT_FALSE(scratch_.exists(aside));
    }
    if (tables == after_) {
      EXPECT_EQ(seen, after_views_);
      return true;
    }
    EXPECT_TRUE(tables == before_) << "a state between before and after was loaded";
    EXPECT_EQ(seen, before_views_);
    return false;
  }

  // The power is lost again at every operation of the open that recovers
  // from what is on the disk now, among those that change the disk (a loss
  // at a read is one at the next change).
  void sweep_recovery(CacheMode mode, std::mt19937& random) {
    const FolderBytes crashed = test::snapshot(scratch_.folder());
    platform::fault_install(FaultPlan{.ops = platform::kMutatingFileOps});
    int db = -1;
    EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    const uint64_t recovery_ops = platform::fault_ops_seen();
    platform::fault_clear();
    TUNEX_close(db);
    for (uint64_t k = 1; k <= recovery_ops; ++k) {
      SCOPED_TRACE("and again at recovery operation " + std::to_string(k));
      test::restore(scratch_.folder(), crashed);
      test::PageCache cache(scratch_.folder());
      platform::fault_install(
          FaultPlan{.ops = platform::kMutatingFileOps, .trigger_at = k, .power_loss = true});
      if (TUNEX_open(scratch_.folder().c_str(), &db) == 0) TUNEX_close(db);
      platform::fault_clear();
      cache.power_loss(mode, random);
      expect_before_or_after();
      ++recovery_points_;
    }
    test::restore(scratch_.folder(), crashed);
  }

  // Where the update of open_changed() writes its commit record and renames.
  CommitFinder watch_update() {
    CommitFinder finder(platform::kAllFileOps);
    const int db = open_changed();
    platform::fault_observe(&finder);
    EXPECT_EQ(TUNEX_update(db), 0);
    platform::fault_observe(nullptr);
    TUNEX_close(db);
    return finder;
  }

  // The update of open_changed() cut by a power loss at operation `k`.
  void crash_update_at(uint64_t k) {
    const int db = open_changed();
    platform::fault_install(
        FaultPlan{.ops = platform::kAllFileOps, .trigger_at = k, .power_loss = true});
    TUNEX_update(db);
    TUNEX_close(db);
    platform::fault_clear();
  }

  // Opens the folder whose journal was damaged into `damaged`: the old or
  // the new catalogue, or a refusal that changed nothing; where the damage
  // took the journal's magic, no journal of ours is left and the flagged
  // files are moved aside whole.
  // Read-only media see the same, in memory.
  void expect_recovered_or_refused(const FolderBytes& damaged, bool magic_gone) {
    int db = -1;
    platform::fault_install(FaultPlan{.read_only_error = EROFS});
    const int read_only = TUNEX_open(scratch_.folder().c_str(), &db);
    const std::vector<std::u16string> seen = read_only == 0 ? views(db) : before_views_;
    TUNEX_close(db);
    platform::fault_clear();
    EXPECT_TRUE(seen == before_views_ || seen == after_views_);
    EXPECT_TRUE(test::snapshot(scratch_.folder()) == damaged);
    const int result = TUNEX_open(scratch_.folder().c_str(), &db);
    TUNEX_close(db);
    EXPECT_EQ(read_only, result);
    if (result == TUNEX_OK) {
      expect_before_or_after();
    } else if (result == TUNEX_E_DAMAGED_JOURNAL) {
      EXPECT_TRUE(test::snapshot(scratch_.folder()) == damaged) << "a refusal changed the folder";
    } else {
      EXPECT_TRUE(magic_gone) << "open gave " << result;
      EXPECT_EQ(result, TUNEX_E_NO_LIST);
      EXPECT_EQ(scratch_.bytes("DATADTL.O01"), damaged.at(kDetailFileName));
    }
  }

  FolderBytes before_folder_;
  Tables before_, after_;
  std::vector<std::u16string> before_views_, after_views_;
  uint64_t update_ops_ = 0;
  uint64_t recovery_points_ = 0;
};

TEST_P(CrashTest, PowerLossAtEveryOperation) {
  std::mt19937 random(20261225);
  const uint64_t stride = sweep_stride();
  for (const CacheMode mode : {CacheMode::kPlain, CacheMode::kDrop, CacheMode::kRandom}) {
    int points = 0, before = 0, after = 0;
    // The sample always ends at the point past the last operation.
    for (uint64_t k = 1; k <= update_ops_ + 1;
         k = k == update_ops_ + 1 ? k + 1 : std::min(k + stride, update_ops_ + 1)) {
      SCOPED_TRACE(std::string(test::mode_name(mode)) + ": power lost at operation " +
                   std::to_string(k));
      const int db = open_changed();
      {
        test::PageCache cache(scratch_.folder());
        platform::fault_install(
            FaultPlan{.ops = platform::kAllFileOps, .trigger_at = k, .power_loss = true});
        TUNEX_update(db);
        TUNEX_close(db);
        platform::fault_clear();
        cache.power_loss(mode, random);
      }
      if ((k - 1) % (GetParam().recovery_stride * stride) == 0) sweep_recovery(mode, random);
      ++points;
      (expect_before_or_after() ? after : before) += 1;
    }
    // The last point lost nothing the update did.
    EXPECT_GE(after, 1);
    EXPECT_GE(before, 1);
    std::printf("%s, %s page cache: %d power-loss points: %d before, %d after\n", GetParam().name,
                test::mode_name(mode), points, before, after);
  }
  std::printf("%s: %llu second power-loss points in recoveries\n", GetParam().name,
              static_cast<unsigned long long>(recovery_points_));
}

TEST_P(CrashTest, IoErrorAtEveryOperation) {
  // Closes and hints change nothing on the disk, and a lock is not an update's.
  const uint32_t ops = platform::kAllFileOps & ~uint32_t(FileOp::kClose) &
                       ~uint32_t(FileOp::kLock) & ~uint32_t(FileOp::kStartWriteback) &
                       ~uint32_t(FileOp::kDropCache);
  // The operations of the update without the name index, which it reads
  // before and writes after the update's own.
  platform::set_speedups(platform::kAllSpeedups & ~kNameFile);
  int db = open_changed();
  platform::fault_install(FaultPlan{.ops = ops});
  TUNEX_update(db);
  const uint64_t update_ops = platform::fault_ops_seen();
  platform::fault_clear();
  TUNEX_close(db);
  platform::set_speedups(platform::kAllSpeedups);
  CommitFinder finder(ops);
  const int counted = open_changed();
  platform::fault_observe(&finder);
  platform::fault_install(FaultPlan{.ops = ops});
  TUNEX_update(counted);
  const uint64_t count = platform::fault_ops_seen();
  platform::fault_clear();
  platform::fault_observe(nullptr);
  TUNEX_close(counted);
  const uint64_t commit_at = finder.commit_at();
  int points = 0;
  uint64_t name_file_points = 0;
  for (uint64_t k = 1; k <= count; k += sweep_stride()) {
    for (const int error : {ENOSPC, EIO}) {
      SCOPED_TRACE("operation " + std::to_string(k) + " fails with " + std::to_string(error));
      ++points;
      // Reported, and completed by the next update as a clean one would.
      db = open_changed();
      platform::fault_install(FaultPlan{.ops = ops, .trigger_at = k, .error = error});
      const int result = TUNEX_update(db);
      platform::fault_clear();
      // A step of the name index failed: the update stands, and every
      // answer is still exact.
      if (result == TUNEX_OK) {
        ++name_file_points;
        TUNEX_close(db);
        EXPECT_TRUE(read_tables(scratch_) == after_);
        EXPECT_TRUE(expect_before_or_after());
        continue;
      }
      EXPECT_EQ(result, error);
      EXPECT_EQ(TUNEX_update(db), 0);
      TUNEX_close(db);
      EXPECT_TRUE(read_tables(scratch_) == after_) << "the retried update left other bytes";

      // Closed after the failure: before when it came before the commit
      // record was written, after when it came later.
      db = open_changed();
      platform::fault_install(FaultPlan{.ops = ops, .trigger_at = k, .error = error});
      TUNEX_update(db);
      platform::fault_clear();
      TUNEX_close(db);
      const bool committed = commit_at != 0 && k > commit_at;
      const bool index_only = commit_at == 0;
      const bool after = expect_before_or_after();
      if (!index_only) {
        EXPECT_EQ(after, committed);
      }
    }
  }
  // No failure of the update's own steps passes unreported.
  if (sweep_stride() == 1) {
    EXPECT_EQ(name_file_points, 2 * (count - update_ops));
  }
  std::printf("%s: %d I/O fault points\n", GetParam().name, points);
}

// On read-only media a journal left by an update cut short is applied to the
// image only: the catalogue browses as the old or the new one, and nothing
// on the disk changes; once writable, the same catalogue opens.
TEST_P(CrashTest, OnReadOnlyMediaAJournalIsAppliedInMemoryOnly) {
  int points = 0;
  for (uint64_t k = 1; k <= update_ops_; k += 3 * sweep_stride()) {
    SCOPED_TRACE("power lost at operation " + std::to_string(k));
    int db = open_changed();
    platform::fault_install(
        FaultPlan{.ops = platform::kAllFileOps, .trigger_at = k, .power_loss = true});
    TUNEX_update(db);
    TUNEX_close(db);
    const FolderBytes crashed = test::snapshot(scratch_.folder());
    platform::fault_install(FaultPlan{.read_only_error = EROFS});
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    const std::vector<std::u16string> seen = views(db);
    EXPECT_TRUE(seen == before_views_ || seen == after_views_);
    EXPECT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
    platform::fault_clear();
    EXPECT_TRUE(test::snapshot(scratch_.folder()) == crashed);
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    EXPECT_EQ(views(db), seen);
    TUNEX_close(db);
    ++points;
  }
  std::printf("%s: %d read-only recoveries\n", GetParam().name, points);
}

// A journal left by an update cut short before its commit record, beside
// files that another program has made anew (the same content, stamped at
// their own creation): it does not fit them, so the open is refused and
// changes nothing. Once the journal is gone, their flags make them a
// foreign update's, moved aside.
TEST_P(CrashTest, AJournalOfOtherFilesIsRefused) {
  const CommitFinder finder = watch_update();
  if (finder.commit_at() == 0) GTEST_SKIP() << "the index alone changes: no journal";
  crash_update_at(finder.commit_at());
  for (const char* name : {kAttributeFileName, kDetailFileName}) {
    std::vector<uint8_t> bytes = scratch_.bytes(name);
    bytes[16] ^= 1;
    fs::remove(scratch_.file(name));
    scratch_.write(name, bytes);
  }
  const FolderBytes found = test::snapshot(scratch_.folder());
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), TUNEX_E_DAMAGED_JOURNAL);
  EXPECT_TRUE(test::snapshot(scratch_.folder()) == found);
  fs::remove(scratch_.file(kJournalFileName));
  const std::vector<uint8_t> details = scratch_.bytes(kDetailFileName);
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), TUNEX_E_NO_LIST);
  EXPECT_EQ(scratch_.bytes("DATADTL.O01"), details);
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
  TUNEX_close(db);
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u);
}

// Cut at every operation and copied to another folder (other file numbers,
// another path, as a copy, a remount or a renumbered device gives), the
// catalogue recovers there exactly as it does in place.
TEST_P(CrashTest, ACopyRecoversAsInPlace) {
  int points = 0;
  for (uint64_t k = 1; k <= update_ops_; k += sweep_stride()) {
    SCOPED_TRACE("power lost at operation " + std::to_string(k));
    crash_update_at(k);
    const FolderBytes crashed = test::snapshot(scratch_.folder());
    const test::ScratchFolder copy;
    test::restore(copy.folder(), crashed);
    expect_before_or_after();
    int db = -1;
    ASSERT_EQ(TUNEX_open(copy.folder().c_str(), &db), 0);
    TUNEX_close(db);
    EXPECT_TRUE(read_tables(copy) == read_tables(scratch_));
    ++points;
  }
  std::printf("%s: %d crash states copied\n", GetParam().name, points);
}

// A flush fails once, at every flush of the update, and the device never
// gets what it was to write while the cache keeps showing it; the host
// closes and opens again, in the same process or in another one that knows
// nothing of the failure, then the power goes.
TEST_P(CrashTest, WhatAFailedFlushLeftIsNotTrusted) {
  const uint32_t flushes = uint32_t(FileOp::kFlush) | uint32_t(FileOp::kFlushFolder);
  int db = open_changed();
  platform::fault_install(FaultPlan{.ops = flushes});
  ASSERT_EQ(TUNEX_update(db), 0);
  const uint64_t count = platform::fault_ops_seen();
  platform::fault_clear();
  TUNEX_close(db);
  std::mt19937 random(20270101);
  int points = 0;
  for (const bool other_process : {false, true}) {
    for (const CacheMode mode : {CacheMode::kDrop, CacheMode::kRandom}) {
      for (uint64_t k = 1; k <= count; k += sweep_stride()) {
        SCOPED_TRACE(std::string(test::mode_name(mode)) + ": flush " + std::to_string(k) +
                     " fails" + (other_process ? ", reopened by another process" : ""));
        db = open_changed();
        {
          test::PageCache cache(scratch_.folder());
          platform::fault_install(FaultPlan{.ops = flushes, .trigger_at = k, .error = EIO});
          // The flushes of the name index come after the update's own, and
          // theirs is no failure of the update.
          const int result = TUNEX_update(db);
          if (result != TUNEX_OK) {
            EXPECT_EQ(result, EIO);
          }
          platform::fault_clear();
          TUNEX_close(db);
          if (other_process) platform::fault_forget_flush_failures();
          EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
          TUNEX_close(db);
          cache.power_loss(mode, random);
        }
        expect_before_or_after();
        ++points;
      }
    }
  }
  std::printf("%s: %d failed flushes\n", GetParam().name, points);
}

// Two updates with equal salts (as two processes without address
// randomisation, started in the same second, once drew): what the earlier
// one left in the journal, its commit record included, never completes a
// later one cut short.
TEST_P(CrashTest, AnEarlierUpdateNeverCompletesALaterOne) {
  if (watch_update().commit_at() == 0) GTEST_SKIP() << "the index alone changes: no journal";
  const FaultPlan same_salt{.ops = platform::kAllFileOps, .fixed_random = 0x5A175A175A175A17};
  int db = open_changed();
  platform::fault_install(same_salt);
  ASSERT_EQ(TUNEX_update(db), 0);
  const uint64_t ops = platform::fault_ops_seen();
  platform::fault_clear();
  TUNEX_close(db);
  FolderBytes stale = before_folder_;
  stale[kJournalFileName] = scratch_.bytes(kJournalFileName);
  int points = 0;
  for (uint64_t k = 1; k <= ops; k += sweep_stride()) {
    SCOPED_TRACE("power lost at operation " + std::to_string(k));
    test::restore(scratch_.folder(), stale);
    ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
    GetParam().change(db);
    FaultPlan plan = same_salt;
    plan.trigger_at = k;
    plan.power_loss = true;
    platform::fault_install(plan);
    TUNEX_update(db);
    TUNEX_close(db);
    platform::fault_clear();
    expect_before_or_after();
    ++points;
  }
  std::printf("%s: %d power-loss points after an update of the same salt\n", GetParam().name,
              points);
}

// The journal as the previous release wrote it: no count, no facts, no
// summary, every checksum seeded from the header without the count. One of
// an index written in place has no such form: it stays as it is.
std::vector<uint8_t> in_earlier_layout(const std::vector<uint8_t>& ours) {
  JournalHeader header;
  if (ours.size() < sizeof(header)) return ours;
  std::memcpy(&header, ours.data(), sizeof(header));
  if (header.magic != 0x314A5854 || header.reserved == 0) return ours;
  const uint32_t count = header.reserved;
  header.reserved = 0;
  header.checksum = checksum_of(header.salt, &header, offsetof(JournalHeader, checksum));
  std::vector<uint8_t> earlier(sizeof(header));
  std::memcpy(earlier.data(), &header, sizeof(header));
  const auto append = [&](const void* bytes, size_t size) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    earlier.insert(earlier.end(), from, from + size);
  };
  size_t position = sizeof(header);
  uint32_t entries = 0;
  for (uint32_t e = 0; e < count && position + 16 <= ours.size(); ++e) {
    uint32_t size = 0;
    uint32_t file = 0;
    std::memcpy(&file, &ours[position], sizeof(file));
    std::memcpy(&size, &ours[position + 4], sizeof(size));
    if (file == kJournalIndex) return ours;
    if (position + 16 + size + 8 > ours.size()) return earlier;
    if (e >= kJournalFacts) {
      const uint64_t sum = checksum_of(header.checksum, &ours[position], 16 + size);
      append(&ours[position], 16 + size);
      append(&sum, sizeof(sum));
      ++entries;
    }
    position += 16 + size + 8;
  }
  uint32_t magic = 0;
  if (position + 4 <= ours.size()) std::memcpy(&magic, &ours[position], sizeof(magic));
  if (magic == 0x31435854) {
    struct {
      uint32_t magic, entries;
      uint64_t checksum;
    } record{magic, entries, 0};
    record.checksum = checksum_of(header.checksum, &record, 8);
    append(&record, sizeof(record));
  }
  return earlier;
}

// What an update cut short at any point leaves, its journal rewritten as
// the previous release would have written it: a card brought from a host
// with that release recovers here to the old or the new catalogue.
TEST_P(CrashTest, AJournalOfTheEarlierLayoutRecovers) {
  int points = 0;
  for (uint64_t k = 1; k <= update_ops_; k += sweep_stride()) {
    SCOPED_TRACE("power lost at operation " + std::to_string(k));
    crash_update_at(k);
    if (scratch_.exists(kJournalFileName)) {
      scratch_.write(kJournalFileName, in_earlier_layout(scratch_.bytes(kJournalFileName)));
    }
    expect_before_or_after();
    ++points;
  }
  std::printf("%s: %d crash states in the earlier layout\n", GetParam().name, points);
}

// Where every entry, the header and the commit record begin and end, and a
// sample of the bytes between: the places to damage or cut a journal at.
std::vector<size_t> journal_landmarks(const std::vector<uint8_t>& journal) {
  std::vector<size_t> at;
  const size_t step = std::max<size_t>(16, journal.size() / 64) * sweep_stride();
  for (size_t p = 0; p < journal.size(); p += step) at.push_back(p);
  for (size_t p = 0; p < 8; ++p) at.push_back(p);
  size_t position = 96;
  while (position + 16 <= journal.size()) {
    uint32_t file = 0, size = 0;
    std::memcpy(&file, &journal[position], 4);
    std::memcpy(&size, &journal[position + 4], 4);
    for (const size_t p : {position, position + 16 + size / 2}) {
      if (p < journal.size()) at.push_back(p);
    }
    if (file > kJournalIndex) break;  // the commit record
    position += 16 + size + 8;
  }
  for (size_t p = position; p < position + 32 && p < journal.size(); ++p) at.push_back(p);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// A journal with a bit flipped in its header, any entry or the commit
// record, or cut at any length, in the states an update leaves between its
// flags and its end: the old or the new catalogue, or a refusal that changes
// nothing; never what part of the entries would make.
TEST_P(CrashTest, ADamagedJournalIsAppliedWholeOrNotAtAll) {
  const CommitFinder finder = watch_update();
  if (finder.commit_at() == 0) GTEST_SKIP() << "the index alone changes: no journal";
  std::vector<uint64_t> states = {finder.commit_at(), finder.commit_at() + 2};
  if (finder.rename_at() != 0) states.push_back(finder.rename_at() + 2);
  int points = 0, refused = 0;
  for (const uint64_t k : states) {
    crash_update_at(k);
    const FolderBytes crashed = test::snapshot(scratch_.folder());
    const std::vector<uint8_t>& journal = crashed.at(kJournalFileName);
    for (const size_t p : journal_landmarks(journal)) {
      for (const bool cut : {false, true}) {
        SCOPED_TRACE("power lost at operation " + std::to_string(k) + ", journal " +
                     (cut ? "cut at " : "flipped at ") + std::to_string(p));
        FolderBytes damaged = crashed;
        std::vector<uint8_t>& bytes = damaged[kJournalFileName];
        if (cut) {
          bytes.resize(p);
        } else {
          bytes[p] ^= 0x10;
        }
        test::restore(scratch_.folder(), damaged);
        expect_recovered_or_refused(damaged, p < 4);
        refused +=
            scratch_.exists(kJournalFileName) && test::snapshot(scratch_.folder()) == damaged;
        ++points;
      }
    }
  }
  EXPECT_GT(refused, 0);
  std::printf("%s: %d damaged journals, %d refused\n", GetParam().name, points, refused);
}

INSTANTIATE_TEST_SUITE_P(States, CrashTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tunex
