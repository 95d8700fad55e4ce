/*
 * Exercises the detail list through its internal calls: allocating a record, finding it by name,
 * freeing its slot, growing the list and copying a record out. Each test opens a scratch database
 * and mostly works through put(), which asks allocate_detail for a slot and then fills in the
 * fields that later searches compare. An id holds the kind in its top byte and the record's index
 * plus one below it, so index 0 of the folders' kind is 0x01000001. Freed slots form a chain
 * through next_free, starting at head(), and are handed out before the file grows.
 */
#include "details/detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "storage/item_id.h"
#include "support/chunks.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex::test {
namespace {

class DetailTest : public LibraryTest {
 protected:
  // Opens the scratch database, its detail file first written with `loaded`
  // zeroed records when that is not 0.
  DbSlot& open_with(uint32_t loaded) {
    // The file has to be in place before the open, which is what loads it.
    if (loaded != 0) {
      write_table(scratch_, kDetailFileName,
                  table_file(kDetailLayout, {{zero_records(kDetailLayout, loaded)}}));
    }
    db_ = open_scratch();
    return slot();
  }
  DbSlot& slot() { return *open_slot(db_); }

  static PropatyRecord item(uint32_t kind, const std::string& name) {
    PropatyRecord record{};
    record.kind = kind;
    set_field(record.name, kNameUnits, u16(name));
    return record;
  }

  // Allocates a slot for the item and fills it as adding would.
  ItemId put(uint32_t kind, const std::string& name, ItemId parent = ROOT_ID, int32_t depth = 1) {
    PropatyRecord record = item(kind, name);
    // Fills in record.id as well as returning the slot; the parent goes in because an item of the
    // same kind, name and parent is returned instead of a new one.
    DetailRecord* slot_record = allocate_detail(slot(), parent, &record);
    EXPECT_NE(slot_record, nullptr);
    if (slot_record == nullptr) return 0;
    slot_record->kind = kind;
    slot_record->depth = depth;
    slot_record->parent = parent;
    // A reused slot arrives zeroed, and 0 is a valid slot index, so "no next slot" has to be
    // written as -1.
    slot_record->next_free = -1;
    std::memcpy(slot_record->name, record.name, sizeof(slot_record->name));
    return record.id;
  }

  void free_item(ItemId id) {
    free_detail(slot(), detail_at(slot(), index_of(id), true), index_of(id));
  }

  // A depth of -1 leaves the depth out of the match; the name is passed with its length, not by a
  // terminator.
  ItemId find(uint32_t kind, const std::string& name, ItemId parent = ROOT_ID, int32_t depth = -1) {
    const std::u16string text = u16(name);
    return find_detail_by_name(slot(), depth, parent, kind,
                               reinterpret_cast<const uint16_t*>(text.data()), text.size(),
                               nullptr);
  }

  // A reference into the descriptor, so that a test can also plant a bad head.
  int32_t& head() { return free_head(slot().details, kDetailList); }

  int db_ = -1;
};

TEST_F(DetailTest, NewItemsTakeSlotsInOrderAndGrowTheFile) {
  DbSlot& s = open_with(0);
  const int32_t size = s.details.size;
  EXPECT_EQ(put(kFolderWord, "Music"), 0x01000001u);
  EXPECT_EQ(put(kTrackWord, "a.mp3", 0x01000001u, 2), 0x0B000002u);
  EXPECT_EQ(put(kImageWord, "cover.jpg", 0x01000001u, 2), 0x0C000003u);
  // Each record takes 384 bytes, so three add 1152 to the size.
  EXPECT_EQ(s.details.size, size + 3 * 384);
  EXPECT_EQ(list_total(s.details, kDetailList), 3);
  EXPECT_TRUE(s.details.first.dirty);
  EXPECT_TRUE(test::marked(s.details.chunks[0]));
}

TEST_F(DetailTest, ExistingItemComesBackUnchangedIgnoringCase) {
  DbSlot& s = open_with(0);
  const ItemId music = put(kFolderWord, "Music");
  // A value that put() never writes: it would be lost if the second allocation cleared or replaced
  // the record.
  detail_at(s, index_of(music), false)->child_count = 7;
  const int32_t size = s.details.size;

  PropatyRecord again = item(kFolderWord, "mUSIC");
  DetailRecord* record = allocate_detail(s, ROOT_ID, &again);
  EXPECT_EQ(record, detail_at(s, index_of(music), false));
  EXPECT_EQ(again.id, music);
  EXPECT_EQ(record->depth, 1);
  EXPECT_EQ(record->child_count, 7u);
  EXPECT_EQ(field_text(record->name, kNameUnits), u"Music");
  EXPECT_EQ(s.details.size, size);

  // Another kind or another parent makes another item.
  EXPECT_EQ(put(kTrackWord, "Music"), 0x0B000002u);
  EXPECT_EQ(put(kFolderWord, "Music", music, 2), 0x01000003u);
}

TEST_F(DetailTest, FindByNameMatchesKindParentDepthAndWholeName) {
  open_with(0);
  const ItemId music = put(kFolderWord, "Music");
  const ItemId rock = put(kFolderWord, "Rock", music, 2);
  const ItemId song = put(kTrackWord, "Ça.mp3", rock, 3);

  EXPECT_EQ(find(kFolderWord, "music"), music);
  EXPECT_EQ(find(kFolderWord, "ROCK", music, 2), rock);
  // Depth 0 matches any depth just as -1 does: Rock lies at depth 2 and is found, while asking for
  // depth 3 below misses it.
  EXPECT_EQ(find(kFolderWord, "Rock", music, 0), rock);
  EXPECT_EQ(find(kFolderWord, "Rock", music, 3), 0u);
  EXPECT_EQ(find(kFolderWord, "Rock"), 0u);
  EXPECT_EQ(find(kTrackWord, "Rock", music), 0u);
  // Neither a prefix of the stored name nor a longer name that starts with it may match.
  EXPECT_EQ(find(kFolderWord, "Roc", music), 0u);
  EXPECT_EQ(find(kFolderWord, "Rocks", music), 0u);
  // Case is ignored beyond ASCII too: Ç and ç are equal.
  EXPECT_EQ(find(kTrackWord, "çA.MP3", rock), song);

  // The name is taken by its length: a component of a longer path.
  const std::u16string path = u"Music\\Rock";
  DetailRecord* found = nullptr;
  // Length 5 cuts "Music" out of "Music\Rock"; the 4 units used further down give "Musi", which
  // matches nothing.
  EXPECT_EQ(find_detail_by_name(slot(), -1, ROOT_ID, kFolderWord,
                                reinterpret_cast<const uint16_t*>(path.data()), 5, &found),
            music);
  EXPECT_EQ(found, detail_at(slot(), index_of(music), false));
  DetailRecord* untouched = found;
  EXPECT_EQ(find_detail_by_name(slot(), -1, ROOT_ID, kFolderWord,
                                reinterpret_cast<const uint16_t*>(path.data()), 4, &untouched),
            0u);
  // A failed search leaves the caller's pointer as it was.
  EXPECT_EQ(untouched, found);
}

TEST_F(DetailTest, NameFillingItsWholeFieldIsFound) {
  open_with(0);
  const std::string full(kNameUnits, 'n');
  const ItemId id = put(kFolderWord, full);
  // The record's name ends at its field, not at the next field's units.
  std::memcpy(detail_at(slot(), index_of(id), false)->title, u"tail", 8);
  EXPECT_EQ(find(kFolderWord, full), id);
  // The title now starts with 't', so a comparison that ran on past the name field would wrongly
  // match this longer name.
  EXPECT_EQ(find(kFolderWord, full + "t"), 0u);
}

TEST_F(DetailTest, FreedSlotsAreReusedLastFreedFirst) {
  DbSlot& s = open_with(0);
  std::vector<ItemId> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(put(kTrackWord, "t" + std::to_string(i)));
  // Cleared so that the flag seen below can only come from freeing.
  s.details.first.dirty = false;
  free_item(ids[4]);
  free_item(ids[2]);
  EXPECT_TRUE(s.details.first.dirty);
  // Freeing 4 and then 2 pushes each on the front, giving the chain 2, 4, -1.
  EXPECT_EQ(head(), 2);
  EXPECT_EQ(detail_at(s, 2, false)->next_free, 4);
  EXPECT_EQ(detail_at(s, 4, false)->next_free, -1);
  EXPECT_EQ(detail_at(s, 2, false)->kind, kFreeWord);
  EXPECT_EQ(detail_at(s, 2, false)->depth, 0);
  const int32_t size = s.details.size;

  PropatyRecord folder = item(kFolderWord, "f");
  DetailRecord* reused = allocate_detail(s, ROOT_ID, &folder);
  // Index 2 gives the low part 3. The slot held a track before: the kind belongs to the new item,
  // not to the slot.
  EXPECT_EQ(folder.id, 0x01000003u);
  EXPECT_EQ(reused, detail_at(s, 2, false));
  const DetailRecord zero{};
  // A reused slot is cleared of the old item; setting kind, parent and name is left to the caller,
  // as put() does.
  EXPECT_EQ(std::memcmp(reused, &zero, sizeof(zero)), 0);
  EXPECT_EQ(head(), 4);

  EXPECT_EQ(put(kImageWord, "i"), 0x0C000005u);
  EXPECT_EQ(head(), -1);
  EXPECT_EQ(s.details.size, size);
  // The total counts slots, free or not, so freeing and reusing leave it at 6.
  EXPECT_EQ(list_total(s.details, kDetailList), 6);
  // With the chain empty the next item is appended at index 6, hence the low part 7.
  EXPECT_EQ(put(kImageWord, "j"), 0x0C000007u);
}

TEST_F(DetailTest, FreeSlotKeepsItsNameButIsNeverFound) {
  DbSlot& s = open_with(0);
  const ItemId music = put(kFolderWord, "Music");
  put(kFolderWord, "Other");
  free_item(music);
  EXPECT_EQ(field_text(detail_at(s, 0, false)->name, kNameUnits), u"Music");
  // The name still matches, but the slot's kind is now kFreeWord, so a search for a folder passes
  // it by.
  EXPECT_EQ(find(kFolderWord, "Music"), 0u);

  PropatyRecord again = item(kFolderWord, "Music");
  DetailRecord* record = allocate_detail(s, ROOT_ID, &again);
  EXPECT_EQ(again.id, music);
  EXPECT_EQ(record->depth, 0);  // a fresh slot, not the old item
}

TEST_F(DetailTest, FreeHeadInNoChunkFallsBackToAppending) {
  open_with(0);
  put(kFolderWord, "a");
  // Only index 0 exists, so 5000 lies outside the list. The item is appended at index 1 and the
  // bad head stays as it is.
  head() = 5000;
  EXPECT_EQ(put(kFolderWord, "b"), 0x01000002u);
  EXPECT_EQ(head(), 5000);
}

// With 999 loaded, one place is left in the first chunk, so the new records get depths 0, 1, 1. A
// chunk loaded with 1000 or more takes none, even one of 1500.
struct LoadedCase {
  uint32_t loaded;
  std::vector<int32_t> depths;  // chunk depth of each new record, in order
};

class DetailGrowthTest : public DetailTest, public testing::WithParamInterface<LoadedCase> {};

TEST_P(DetailGrowthTest, NewRecordsFillTheLastChunkThenChainOne) {
  const LoadedCase& p = GetParam();
  DbSlot& s = open_with(p.loaded);
  const int32_t size = s.details.size;
  for (size_t i = 0; i < p.depths.size(); ++i) {
    const ItemId id = put(kTrackWord, "t" + std::to_string(i));
    // Nothing is free in the loaded file, so new records continue straight after the loaded ones.
    const auto index = static_cast<int32_t>(p.loaded + i);
    EXPECT_EQ(id, make_id(KIND_TRACK, index));
    EXPECT_EQ(chunk_depth(s.details, kDetailList, index), p.depths[i]) << "record " << index;
  }
  EXPECT_EQ(s.details.size, size + static_cast<int32_t>(p.depths.size()) * 384);
  EXPECT_EQ(list_total(s.details, kDetailList), static_cast<int32_t>(p.loaded + p.depths.size()));
  // Only the chunks that took a record are marked: a full loaded one holds
  // no change.
  for (const ChunkRef& c : ChunkWalk(s.details, kDetailList)) {
    EXPECT_TRUE(c.node->dirty);
    // With 999 loaded the first chunk now ends at 1000, past 999, and must be marked; with 1000
    // loaded it still ends at 1000 and must not be.
    EXPECT_EQ(test::marked(*c.chunk), c.base + int64_t{c.count()} > p.loaded) << c.base;
  }
}

INSTANTIATE_TEST_SUITE_P(Loaded, DetailGrowthTest,
                         testing::Values(LoadedCase{999, {0, 1, 1}}, LoadedCase{1000, {1, 1}},
                                         LoadedCase{1500, {1, 1}}));

TEST_F(DetailTest, SecondChunkFillsToAThousandBeforeAThird) {
  DbSlot& s = open_with(1000);
  // Appends bare records at indices 1000 to 1999, which fill the second chunk exactly; the next
  // one, 2000, has to open a third.
  for (int i = 0; i < 1000; ++i) ASSERT_NE(append_record(s.details, kDetailList).record, nullptr);
  EXPECT_EQ(put(kFolderWord, "x"), make_id(KIND_FOLDER, 2000));
  EXPECT_EQ(chunk_depth(s.details, kDetailList, 1999), 1);
  EXPECT_EQ(chunk_depth(s.details, kDetailList, 2000), 2);
}

// Each of the allocations a new chunk needs (node, its table, chunk, its
// records) may fail; the chains stay as they were and nothing is handed out.
TEST_F(DetailTest, FailedNewChunkLeavesTheListAsItWas) {
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    // Each round starts from a newly written file; in the first round nothing is open yet.
    if (db_ >= 0) TUNEX_close(db_);
    // The 1000 loaded records fill the first chunk, so the next item cannot avoid allocating a new
    // one.
    DbSlot& s = open_with(1000);
    const int32_t size = s.details.size;
    // Installed after the open, so the count starts with the allocations of allocate_detail
    // itself.
    platform::fault_install({.fail_allocation_at = failing});
    PropatyRecord record = item(kFolderWord, "x");
    // A nonzero id, to show that failure resets it to 0 and no stale id reaches the caller.
    record.id = 0x12345678;
    EXPECT_EQ(allocate_detail(s, ROOT_ID, &record), nullptr);
    platform::fault_clear();
    EXPECT_EQ(record.id, 0u);
    EXPECT_EQ(s.details.first.next, nullptr);
    EXPECT_EQ(s.details.chunks[0].next, nullptr);
    EXPECT_EQ(s.details.size, size);
    EXPECT_EQ(list_total(s.details, kDetailList), 1000);
    // The same item then succeeds at index 1000: the failed try used up no slot.
    EXPECT_EQ(put(kFolderWord, "x"), make_id(KIND_FOLDER, 1000));
  }
}

TEST_F(DetailTest, FileAtItsSizeBoundTakesNoNewRecord) {
  DbSlot& s = open_with(0);
  const ItemId kept = put(kFolderWord, "a");
  // One more record of 384 bytes would bring the size to INT32_MAX + 1, which does not fit its
  // type.
  s.details.size = INT32_MAX - 383;
  PropatyRecord record = item(kFolderWord, "b");
  EXPECT_EQ(allocate_detail(s, ROOT_ID, &record), nullptr);
  EXPECT_EQ(record.id, 0u);
  EXPECT_EQ(list_total(s.details, kDetailList), 1);

  // A free slot is still handed out: it is already in the file.
  free_item(kept);
  EXPECT_EQ(put(kFolderWord, "b"), kept);
}

TEST_F(DetailTest, ReadDetailCopiesOrReportsNoSuchRecord) {
  DbSlot& s = open_with(0);
  const ItemId id = put(kTrackWord, "a.mp3");
  detail_at(s, index_of(id), false)->key32 = 42;

  DetailRecord out;
  EXPECT_EQ(read_detail(s, index_of(id), &out), 0);
  EXPECT_EQ(std::memcmp(&out, detail_at(s, index_of(id), false), sizeof(out)), 0);

  const DetailRecord zero{};
  // Just before the list, just past its single record, past a whole chunk's worth, and the largest
  // index.
  for (const int32_t index : {-1, 1, 1000, INT32_MAX}) {
    SCOPED_TRACE(index);
    // Filled with junk first, so that the zeros below prove the output is cleared on failure.
    std::memset(&out, 0xAB, sizeof(out));
    EXPECT_EQ(read_detail(s, index, &out), TUNEX_E_NOT_FOUND);
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);
  }
  // The low part of this id is 0, which stands for no record, as indices are stored plus one.
  EXPECT_EQ(read_detail(s, index_of(0x0B000000), &out), TUNEX_E_NOT_FOUND);
}

}  // namespace
}  // namespace tunex::test
