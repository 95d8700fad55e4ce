#include "storage/write_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "details/speedups.h"
#include "index/lists.h"
#include "platform/fault.h"
#include "platform/memory.h"
#include "platform/switches.h"
#include "slots/slots.h"
#include "storage/file_names.h"
#include "storage/item_id.h"
#include "storage/speedups.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex {
namespace {

using platform::FaultPlan;
using platform::FileOp;
using test::read_u32;

constexpr uint32_t kWrites = static_cast<uint32_t>(FileOp::kWrite);

class WriteBackTest : public test::LibraryTest {
 protected:
  DbSlot& open_database() {
    db_ = open_scratch();
    return *open_slot(db_);
  }
  void reopen() {
    ASSERT_EQ(TUNEX_close(db_), 0);
    db_ = open_scratch();
  }
  // File writes made by one TUNEX_update.
  uint64_t writes_of_update() {
    platform::fault_install(FaultPlan{.ops = kWrites});
    EXPECT_EQ(TUNEX_update(db_), 0);
    const uint64_t writes = platform::fault_ops_seen();
    platform::fault_clear();
    return writes;
  }
  // The descriptor of `list` in the file: count and offset.
  std::pair<uint32_t, uint32_t> stored(const char* file, int descriptor_size, int list) {
    const std::vector<uint8_t> bytes = scratch_.bytes(file);
    const size_t d = 20 + size_t(list) * size_t(descriptor_size);
    return {read_u32(bytes, d + 4), read_u32(bytes, d + 8)};
  }

  int db_ = -1;
};

TEST_F(WriteBackTest, NothingChangedWritesNothing) {
  open_database();
  EXPECT_EQ(writes_of_update(), 0u);
}

TEST_F(WriteBackTest, AppendingMovesLaterListsAndStoresTotals) {
  test::write_table(
      scratch_, kAttributeFileName,
      test::table_file(kAttributeLayout, {{test::zero_records(kAttributeLayout, 100)},
                                          {},
                                          {test::zero_records(kAttributeLayout, 5)}}));
  DbSlot& slot = open_database();
  RecordSlot added = append_record(slot.attributes, 0);
  added.record[20] = 'x';
  ASSERT_EQ(TUNEX_update(db_), 0);

  EXPECT_EQ(scratch_.bytes(kAttributeFileName).size(), 160u + 106 * 88);
  EXPECT_EQ(slot.attributes.size, int32_t(160 + 106 * 88));
  EXPECT_EQ(stored(kAttributeFileName, 20, 0), std::make_pair(101u, 160u));
  EXPECT_EQ(stored(kAttributeFileName, 20, 1), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kAttributeFileName, 20, 2), std::make_pair(5u, 160u + 101 * 88));
  EXPECT_EQ(scratch_.bytes(kAttributeFileName)[160 + 100 * 88 + 20], 'x');
  // Memory goes on counting the first chunk only.
  EXPECT_EQ(descriptor(slot.attributes, slot.attributes.first, 0).count, 100u);
  EXPECT_EQ(read_u32(scratch_.bytes(kAttributeFileName), 12), 0u);

  reopen();
  DbSlot& again = *open_slot(db_);
  EXPECT_EQ(list_total(again.attributes, 0), 101);
  EXPECT_EQ(record_at(again.attributes, 0, 100, false)[20], 'x');
}

// Bytes written to each file of the folder, by name.
class WrittenBytes final : public platform::FileObserver {
 public:
  WrittenBytes() { platform::fault_observe(this); }
  ~WrittenBytes() { platform::fault_observe(nullptr); }
  WrittenBytes(const WrittenBytes&) = delete;
  WrittenBytes& operator=(const WrittenBytes&) = delete;
  void observe(const platform::FileEvent& event) override {
    if (event.op == FileOp::kOpen || event.op == FileOp::kCreate) {
      const std::string path(event.path);
      names_[event.fd] = path.substr(path.find_last_of("/\\") + 1);
    }
    if (event.op == FileOp::kWrite) bytes_[names_[event.fd]] += event.size;
    if (event.op == FileOp::kRead) read_[names_[event.fd]] += event.size;
  }
  // Descriptors opened before watching began count under "".
  uint64_t to(const std::string& name) { return bytes_[name]; }
  uint64_t read_from(const std::string& name) { return read_[name]; }
  uint64_t total() const {
    uint64_t sum = 0;
    for (const auto& [name, bytes] : bytes_) sum += bytes;
    return sum;
  }

 private:
  std::map<int, std::string> names_;
  std::map<std::string, uint64_t> bytes_;
  std::map<std::string, uint64_t> read_;
};

TEST_F(WriteBackTest, ARecordChangedInPlaceWritesOnlyThatRecord) {
  test::write_table(scratch_, kDetailFileName,
                    test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 3)}}));
  DbSlot& slot = open_database();
  record_at(slot.details, 0, 1, true)[24] = 'n';
  // Both header writes (flag set, flag cleared) and the record; the
  // descriptor table stays.
  {
    WrittenBytes written;
    ASSERT_EQ(TUNEX_update(db_), 0);
    EXPECT_EQ(written.to(""), 20u + 384 + 20);
    // The journal: its header, the three facts, the old header and record
    // with their entry heads and checksums, the commit record and summary,
    // the invalidation.
    EXPECT_EQ(written.to("TUNEX.JNL"),
              96u + 3 * (16 + 8) + (16 + 20 + 8) + (16 + 384 + 8) + 16 + 16 + 96);
  }
  EXPECT_EQ(scratch_.bytes(kDetailFileName)[44 + 384 + 24], 'n');
  // The marks are cleared: nothing changed, nothing written.
  EXPECT_EQ(writes_of_update(), 0u);
  // A record marked dirty but unchanged is compared, not written.
  record_at(slot.details, 0, 2, true);
  EXPECT_EQ(writes_of_update(), 0u);
}

// An edit of a track in a large loaded chunk: its update writes the records
// whose bytes changed, found without reading the file back, and an edit that
// leaves the bytes as they were writes none. With single marks off the
// chunk is compared with the file: the same bytes written, the chunk read.
TEST_F(WriteBackTest, AnEditWritesTheRecordsItChangedWithoutReadingTheFile) {
  constexpr int kTracks = 3000;
  constexpr uint64_t kFlags = 2 * 20;  // the header, flag set and cleared
  std::vector<PropatyRecord> tracks(kTracks);
  for (int i = 0; i < kTracks; ++i) {
    tracks[i].kind = kTrackWord;
    test::set_field(tracks[i].name, 86, test::u16("t" + std::to_string(i) + ".mp3"));
    test::set_field(tracks[i].mid_name, 32, test::u16("artist"));
  }
  open_database();
  ASSERT_EQ(TUNEX_add_propaty_file(db_, kTracks, tracks.data()), 0);
  const std::u16string name = test::u16("list");
  ItemId playlist = 0;
  ASSERT_EQ(TUNEX_add_playlist(db_, reinterpret_cast<const uint16_t*>(name.c_str()), 0, nullptr,
                               &playlist),
            0);
  ASSERT_EQ(TUNEX_update(db_), 0);
  const ItemId track = tracks[1234].id;
  const auto edit_playlist = [&](int db, uint16_t operation) {
    PlaylistEdit edit{track, 0, operation, 0};
    return TUNEX_update_playlist(db, playlist, 1, &edit);
  };
  const struct {
    const char* edit;
    std::function<int(int db)> run;
    uint64_t written;  // to the attribute and detail files
    bool compared;     // the chunk, with single marks off
  } kCases[] = {
      {"bookmark", [&](int db) { return TUNEX_insert_file_bookmark(db, track); }, kFlags + 384,
       true},
      {"bookmark again", [&](int db) { return TUNEX_insert_file_bookmark(db, track); }, 0, false},
      {"unchanged refresh",
       [&](int db) {
         PropatyRecord same = tracks[1234];
         return TUNEX_add_propaty_file(db, 1, &same);
       },
       0, true},
      {"refresh",
       [&](int db) {
         ++tracks[1234].extra2;
         PropatyRecord newer = tracks[1234];
         return TUNEX_add_propaty_file(db, 1, &newer);
       },
       kFlags + 384, true},
      {"playlist edit", [&](int db) { return edit_playlist(db, 1); }, kFlags + 384, true},
      // The descriptor table alone.
      {"play counter", TUNEX_update_playinfo, kFlags + 24, false},
  };
  for (const uint32_t speedups : {platform::kAllSpeedups, platform::kAllSpeedups & ~kRecordMarks}) {
    platform::set_speedups(speedups);
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.edit << ", speedups " << std::hex << speedups);
      reopen();
      const int result = c.run(db_);
      EXPECT_TRUE(result == 0 || result == TUNEX_E_DUPLICATE) << result;
      WrittenBytes written;
      ASSERT_EQ(TUNEX_update(db_), 0);
      EXPECT_EQ(written.to(""), c.written);
      const uint64_t chunk = uint64_t{kTracks} * 384;
      if (speedups == platform::kAllSpeedups) {
        // At most the old bytes of what is overwritten, for the journal.
        EXPECT_LE(written.read_from(""), c.written + 1024);
      } else if (c.compared) {
        EXPECT_GE(written.read_from(""), chunk);
      }
    }
    // The bookmark and the member go for the next round.
    ASSERT_EQ(TUNEX_delete_file_bookmark(db_, track), 0);
    ASSERT_EQ(edit_playlist(db_, 2), 0);
    ASSERT_EQ(TUNEX_update(db_), 0);
  }
  platform::set_speedups(platform::kAllSpeedups);
}

// A failed update may leave the file with the new bytes: a record changed
// back afterwards to the bytes it had when marked must still be written.
TEST_F(WriteBackTest, AfterAFailedUpdateMarkedRecordsAreComparedWithTheFile) {
  test::write_table(scratch_, kDetailFileName,
                    test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 3000)}}));
  DbSlot& slot = open_database();
  // The name index, written after the journal, would take the last write.
  platform::set_speedups(platform::kAllSpeedups & ~kNameFile);
  record_at(slot.details, 0, 7, true)[24] = 'a';
  const uint64_t writes = writes_of_update();
  ASSERT_GT(writes, 0u);
  // The last write, the journal's invalidation, fails: the update stands.
  record_at(slot.details, 0, 7, true)[24] = 'b';
  platform::fault_install(FaultPlan{.ops = kWrites, .trigger_at = writes, .error = EIO});
  EXPECT_EQ(TUNEX_update(db_), EIO);
  platform::fault_clear();
  record_at(slot.details, 0, 7, true)[24] = 'a';
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(scratch_.bytes(kDetailFileName)[44 + 7 * 384 + 24], 'a');
  platform::set_speedups(platform::kAllSpeedups);
}

// What an update costs: a few times the bytes that changed.
TEST_F(WriteBackTest, AnUpdateWritesAboutWhatChanged) {
  DbSlot& slot = open_database();
  for (int i = 0; i < 3000; ++i) append_record(slot.details, 0).record[24] = 'a';
  ASSERT_EQ(TUNEX_update(db_), 0);
  reopen();
  DbSlot& again = *open_slot(db_);
  {
    // The play counter alone.
    WrittenBytes written;
    descriptor_as<DetailDescriptor>(again.details, again.details.first, 0).play_count = 7;
    again.details.first.dirty = true;
    ASSERT_EQ(TUNEX_update(db_), 0);
    EXPECT_LT(written.total(), 1024u);
  }
  {
    // One record in a hundred, spread over the file.
    WrittenBytes written;
    for (int i = 0; i < 3000; i += 100) record_at(again.details, 0, i, true)[30] = 'b';
    ASSERT_EQ(TUNEX_update(db_), 0);
    const uint64_t changed = 30 * 384;
    EXPECT_LE(written.to(""), changed + 40);
    EXPECT_LE(written.to("TUNEX.JNL"), changed + 30 * 32 + 400);
  }
}

// Records changed a record or two apart go out in one write with the records
// between, which the file holds already; farther apart, each in a write of
// its own. The file ends the same either way.
TEST_F(WriteBackTest, RecordsChangedCloseTogetherGoOutInOneWrite) {
  test::write_table(scratch_, kDetailFileName,
                    test::table_file(kDetailLayout, {{test::zero_records(kDetailLayout, 40)}}));
  DbSlot& slot = open_database();
  const struct {
    uint32_t speedups;
    char mark;
    uint64_t bytes;  // to the detail file, both header flags with them
  } kCases[] = {
      {platform::kAllSpeedups, 'n', 20 + 3 * 384 + 384 + 20},
      {platform::kAllSpeedups & ~kGatheredWrites, 'm', 20 + 3 * 384 + 20},
  };
  for (const auto& c : kCases) {
    platform::set_speedups(c.speedups);
    for (const int record : {1, 3, 30}) record_at(slot.details, 0, record, true)[24] = c.mark;
    WrittenBytes written;
    ASSERT_EQ(TUNEX_update(db_), 0);
    EXPECT_EQ(written.to(""), c.bytes);
    const std::vector<uint8_t> bytes = scratch_.bytes(kDetailFileName);
    for (int record = 0; record < 40; ++record) {
      const bool marked = record == 1 || record == 3 || record == 30;
      EXPECT_EQ(bytes[44 + record * 384 + 24], marked ? c.mark : 0) << record;
    }
  }
  platform::set_speedups(platform::kAllSpeedups);
}

// Files of some MiB are handed to the device while they are written. A
// writeback that cannot be started, or a cache that cannot be dropped,
// changes nothing: the update writes the catalogue whole.
TEST_F(WriteBackTest, HintsThatFailChangeNothing) {
  DbSlot& slot = open_database();
  constexpr uint32_t kEntries = 400000;  // 4.8 MB of index
  constexpr int kRecords = 12000;        // 4.6 MB of detail records
  const auto install = [&](ItemId first) {
    auto* entries = platform::allocate_array<IndexEntry>(kEntries);
    ASSERT_NE(entries, nullptr);
    for (uint32_t i = 0; i < kEntries; ++i) entries[i] = {1, ROOT_ID, first + i};
    install_list(slot, 0, entries, kEntries);
  };
  install(0x0B000001);
  for (int i = 0; i < kRecords; ++i) append_record(slot.details, 0).record[24] = 'a';
  constexpr uint32_t kHints =
      static_cast<uint32_t>(FileOp::kStartWriteback) | static_cast<uint32_t>(FileOp::kDropCache);
  platform::fault_install(FaultPlan{.ops = kHints});
  ASSERT_EQ(TUNEX_update(db_), 0);
  const uint64_t hints = platform::fault_ops_seen();
  platform::fault_clear();
  // The old index's cache dropped, a start for each file.
  EXPECT_GE(hints, 3u);
  for (uint64_t k = 1; k <= hints; ++k) {
    const auto mark = static_cast<uint8_t>('a' + k);
    install(0x0B000000 + mark);
    for (int i = 0; i < kRecords; ++i) record_at(slot.details, 0, i, true)[24] = mark;
    platform::fault_install(FaultPlan{.ops = kHints, .trigger_at = k, .error = EIO});
    ASSERT_EQ(TUNEX_update(db_), 0);
    EXPECT_GT(platform::fault_ops_seen(), 0u);
    platform::fault_clear();
    const std::vector<uint8_t> index = scratch_.bytes(kIndexFileName);
    EXPECT_EQ(read_u32(index, index.size() - 4), 0x0B000000u + mark + kEntries - 1);
    const std::vector<uint8_t> details = scratch_.bytes(kDetailFileName);
    EXPECT_EQ(details[details.size() - 384 + 24], mark);
  }
}

TEST_F(WriteBackTest, IndexListsAreLaidOutBackToBack) {
  DbSlot& slot = open_database();
  auto* two = platform::allocate_array<IndexEntry>(2);
  two[0] = {1, ROOT_ID, 0x01000001};
  two[1] = {1, ROOT_ID, 0x0B000002};
  auto* one = platform::allocate_array<IndexEntry>(1);
  one[0] = {0, 0, 0x0B000002};
  install_list(slot, 0, two, 2);
  install_list(slot, 34, one, 1);
  ASSERT_EQ(TUNEX_update(db_), 0);

  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u + 3 * 12);
  EXPECT_EQ(stored(kIndexFileName, 16, 0), std::make_pair(2u, 596u));
  EXPECT_EQ(stored(kIndexFileName, 16, 1), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kIndexFileName, 16, 34), std::make_pair(1u, 596u + 24));
  EXPECT_EQ(read_u32(scratch_.bytes(kIndexFileName), 12), 0u);
  EXPECT_FALSE(scratch_.exists("DNODE.NEW"));

  // The list emptied again takes no bytes and offset 0.
  install_list(slot, 0, nullptr, 0);
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(scratch_.bytes(kIndexFileName).size(), 596u + 12);
  EXPECT_EQ(stored(kIndexFileName, 16, 0), std::make_pair(0u, 0u));
  EXPECT_EQ(stored(kIndexFileName, 16, 34), std::make_pair(1u, 596u));

  reopen();
  ListEntries bookmarks = list_entries(*open_slot(db_), 34);
  ASSERT_EQ(bookmarks.count, 1u);
  EXPECT_EQ(bookmarks.entries[0].item_id, 0x0B000002u);
}

TEST_F(WriteBackTest, AFileOfEmptyListsIsHeaderAndDescriptors) {
  DbSlot& slot = open_database();
  slot.details.first.dirty = true;
  slot.attributes.first.dirty = true;
  ASSERT_EQ(TUNEX_update(db_), 0);
  EXPECT_EQ(slot.details.size, 44);
  EXPECT_EQ(slot.attributes.size, 160);
  EXPECT_EQ(scratch_.bytes(kDetailFileName).size(), 44u);
}

}  // namespace
}  // namespace tunex
