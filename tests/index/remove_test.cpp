/*
 * Checks how ids are taken out of the index lists of a scratch database, either from one list or
 * from the lists of detail items in one call. The fixture opens the database and stores three
 * tracks. A test then writes list entries, runs the removal and reads the lists back, in places
 * also comparing dirty marks, serials and playlist member counts. Two tests go further: one lets
 * recorded removals wait until a list is read, the other makes an allocation fail partway.
 */
#include "index/remove.h"

#include <gtest/gtest.h>

#include <vector>

#include "index/lists.h"
#include "index/pending.h"
#include "platform/fault.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/list_contents.h"
#include "support/scratch.h"

namespace tunex {
namespace {

using test::put_attribute;
using test::put_detail;
using test::put_list;

using Entry = test::EntryTuple;

// List numbers, used to index the slot's chunks and to read lists back. The tests write the same
// lists by kind and flags, so the two must stay in step: KIND_TRACK with 0x0004 is read back as
// 10, and with 0x0008 as 11.
constexpr int kFolderList = 0, kTopValues = 3, kTracksByName = 10, kTracksByKey32 = 11;
constexpr int kMembersByName = 31, kMembersByKey32 = 32, kMembersByKey16 = 33;
constexpr int kBookmarks = 34, kRecycle = 35;
// Writing one block under these three flags fills lists 31, 32 and 33.
constexpr uint16_t kMembershipFlags[] = {0x0204, 0x0208, 0x0210};

class RemoveTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
    for (const char16_t* name : {u"t0", u"t1", u"t2"}) {
      tracks_.push_back(put_detail(db_, KIND_TRACK, ROOT_ID, name).id);
    }
  }

  DbSlot& slot() { return *open_slot(db_); }
  ItemId track(int i) const { return tracks_[i]; }
  // The set of the one detail record `id` names.
  DetailSet only(ItemId id) {
    // The returned set points at this member, so the index outlives the call. A second call
    // overwrites it, which changes what an earlier set names.
    only_ = index_of(id);
    return {&only_, 1, 8};
  }

  std::vector<Entry> entries(int list) { return test::list_contents(db_, list); }

  // Called after the lists are written, so that a mark seen later comes from the removal.
  void clear_index_dirty() { test::clear_index_dirty(db_); }
  // True only if both the index's first block and the list's own chunk are marked.
  bool index_dirty(int list) { return slot().index.first.dirty && slot().index.chunks[list].dirty; }

  // Gives each playlist its members in all three membership lists, in the
  // order given: {playlist, track} pairs.
  void put_members(const std::vector<std::pair<ItemId, ItemId>>& members) {
    std::vector<IndexEntry> block;
    for (const auto& [playlist, member] : members) block.push_back({1, playlist, member});
    for (uint16_t flags : kMembershipFlags) put_list(db_, KIND_TRACK, flags, block);
  }

  int db_ = -1;
  std::vector<ItemId> tracks_;
  int32_t only_ = -1;
};

TEST_F(RemoveTest, RemovesEveryEntryOfTheIdKeepingTheRestInOrder) {
  put_list(db_, KIND_BOOKMARKS, 0x0004,
           {{0, 0, track(0)}, {0, 0, track(1)}, {0, 0, track(0)}, {0, 0, track(2)}});
  clear_index_dirty();
  EXPECT_EQ(remove_id_from_list(slot(), kBookmarks, track(0)), 0);
  // The id stood at positions 0 and 2; both go, and the two survivors close up in their old order.
  EXPECT_EQ(entries(kBookmarks), (std::vector<Entry>{{0, 0, track(1)}, {0, 0, track(2)}}));
  EXPECT_TRUE(index_dirty(kBookmarks));
}

TEST_F(RemoveTest, AnIdNotListedKeepsTheEntriesAndMarksTheList) {
  put_list(db_, KIND_RECYCLE, 0x0004, {{0, 0, track(1)}});
  const uint64_t serial = list_serial(slot(), kRecycle);
  clear_index_dirty();
  EXPECT_EQ(remove_id_from_list(slot(), kRecycle, track(0)), 0);
  EXPECT_EQ(entries(kRecycle), (std::vector<Entry>{{0, 0, track(1)}}));
  EXPECT_TRUE(index_dirty(kRecycle));
  // The serial changes although the entries did not, so a new serial does not prove that the
  // contents differ.
  EXPECT_NE(list_serial(slot(), kRecycle), serial);
}

TEST_F(RemoveTest, AnEmptyListIsLeftUnmarked) {
  clear_index_dirty();
  EXPECT_EQ(remove_id_from_list(slot(), kRecycle, track(0)), 0);
  // The two marks are checked apart because index_dirty() would also be false with just one of
  // them clear.
  EXPECT_FALSE(slot().index.first.dirty);
  EXPECT_FALSE(slot().index.chunks[kRecycle].dirty);
}

TEST_F(RemoveTest, RemovingTheOnlyEntryLeavesNoArray) {
  put_list(db_, KIND_BOOKMARKS, 0x0004, {{0, 0, track(2)}});
  EXPECT_EQ(remove_id_from_list(slot(), kBookmarks, track(2)), 0);
  EXPECT_EQ(list_entries(slot(), kBookmarks).count, 0u);
  // An emptied list has a null entry pointer as well as a count of 0.
  EXPECT_EQ(list_entries(slot(), kBookmarks).entries, nullptr);
}

// Each of the track's entries in the membership list ordered by name takes
// one member off its playlist; the other two membership lists hold the same
// entries and take none. No count goes below 0, and a deleted playlist keeps
// its -1.
TEST_F(RemoveTest, MembershipEntriesLowerTheirPlaylistsCounts) {
  // The starting counts are set by hand and need not match the entries written below, so each
  // result shows only what the removal subtracted.
  const auto twice = put_attribute(db_, KIND_PLAYLIST, u"twice", 3);
  const auto once = put_attribute(db_, KIND_PLAYLIST, u"once", 5);
  const auto empty = put_attribute(db_, KIND_PLAYLIST, u"empty", 0);
  const auto deleted = put_attribute(db_, KIND_PLAYLIST, u"deleted", -1);
  const auto without = put_attribute(db_, KIND_PLAYLIST, u"without", 4);
  const ItemId t = track(1), other = track(2);
  put_members({{twice.id, t},
               {twice.id, other},
               {twice.id, t},
               {once.id, t},
               {empty.id, t},
               {deleted.id, t},
               {without.id, other}});

  EXPECT_EQ(remove_details_from_lists(slot(), only(t)), 0);
  // Two entries in the by-name list give 3 - 2 = 1. Counting all three lists would subtract 6.
  EXPECT_EQ(twice.record->ref_count, 1);
  EXPECT_EQ(once.record->ref_count, 4);
  EXPECT_EQ(empty.record->ref_count, 0);
  EXPECT_EQ(deleted.record->ref_count, -1);
  EXPECT_EQ(without.record->ref_count, 4);
  for (int list : {kMembersByName, kMembersByKey32, kMembersByKey16}) {
    // The entries naming the other track stay in all three lists, including the one in a playlist
    // that also lost members.
    EXPECT_EQ(entries(list), (std::vector<Entry>{{1, twice.id, other}, {1, without.id, other}}))
        << list;
  }
}

// Every entry naming the freed detail slot goes from the lists of detail
// items, whatever kind byte it carries; the category lists are not looked at.
TEST_F(RemoveTest, DetailRemovalMatchesTheIndexWhateverTheKindByte) {
  const auto playlist = put_attribute(db_, KIND_PLAYLIST, u"p", 2);
  const int32_t index = index_of(track(1));
  // These ids share the track's index and differ from its id only in kind, so comparing whole ids
  // would miss them.
  const ItemId as_folder = make_id(KIND_FOLDER, index), as_image = make_id(KIND_IMAGE, index);
  const ItemId as_top = make_id(KIND_TOP, index);
  put_list(db_, 1, 0x0007, {{1, ROOT_ID, track(0)}, {1, ROOT_ID, as_folder}});
  put_list(db_, KIND_TRACK, 0x0004, {{2, ROOT_ID, track(1)}, {2, ROOT_ID, track(2)}});
  put_list(db_, KIND_BOOKMARKS, 0x0004, {{0, 0, as_image}});
  put_list(db_, KIND_RECYCLE, 0x0004, {{0, 0, track(1)}, {0, 0, track(0)}});
  put_list(db_, KIND_TOP, 0x0004, {{1, 0, as_top}});
  put_members({{playlist.id, track(1)}, {playlist.id, track(0)}});

  EXPECT_EQ(remove_details_from_lists(slot(), only(track(1))), 0);
  EXPECT_EQ(entries(kFolderList), (std::vector<Entry>{{1, ROOT_ID, track(0)}}));
  EXPECT_EQ(entries(kTracksByName), (std::vector<Entry>{{2, ROOT_ID, track(2)}}));
  EXPECT_EQ(list_entries(slot(), kBookmarks).count, 0u);
  EXPECT_EQ(entries(kRecycle), (std::vector<Entry>{{0, 0, track(0)}}));
  // This entry carries the same index yet stays, because the list holds categories and there the
  // number does not name a detail record.
  EXPECT_EQ(entries(kTopValues), (std::vector<Entry>{{1, 0, as_top}}));
  EXPECT_EQ(entries(kMembersByKey16), (std::vector<Entry>{{1, playlist.id, track(0)}}));
  EXPECT_EQ(playlist.record->ref_count, 1);
}

// Removals recorded for the derived lists reach each list when it is next
// read, whichever lists were read in between, and survive the catalogue
// outgrowing what the stamps were kept for since the last removal.
TEST_F(RemoveTest, RecordedRemovalsReachEveryListAfterGrowthAndEarlierReads) {
  const std::vector<IndexEntry> all{
      {2, ROOT_ID, track(0)}, {2, ROOT_ID, track(1)}, {2, ROOT_ID, track(2)}};
  put_list(db_, KIND_TRACK, 0x0004, all);
  put_list(db_, KIND_TRACK, 0x0008, all);
  const int32_t first = index_of(track(0)), second = index_of(track(1)), far = 70000;

  // Only the by-name list is read after this removal; the by-key list still has it outstanding.
  ASSERT_EQ(remove_details_from_lists(slot(), {&first, 1, 3}), 0);
  EXPECT_EQ(entries(kTracksByName),
            (std::vector<Entry>{{2, ROOT_ID, track(1)}, {2, ROOT_ID, track(2)}}));
  // No list holds index 70000. The call raises the set's last value from 3 to 70001 while the
  // first removal still waits for the by-key list.
  ASSERT_EQ(remove_details_from_lists(slot(), {&far, 1, far + 1}), 0);
  // First read of this list since it was written: track 0 must be gone although another removal
  // came in between.
  EXPECT_EQ(entries(kTracksByKey32),
            (std::vector<Entry>{{2, ROOT_ID, track(1)}, {2, ROOT_ID, track(2)}}));

  ASSERT_EQ(remove_details_from_lists(slot(), {&second, 1, 3}), 0);
  // Brings the lists up to date without reading them one by one, so the next removal starts with
  // nothing outstanding.
  apply_all_pending(slot());
  const int32_t last = index_of(track(2));
  ASSERT_EQ(remove_details_from_lists(slot(), {&last, 1, 3}), 0);
  // The three removals together took all three tracks, so a removal lost on the way would leave an
  // entry here.
  for (int list : {kTracksByName, kTracksByKey32}) {
    EXPECT_EQ(list_entries(slot(), list).count, 0u) << list;
  }
}

// Out of memory leaves the list as it was, its playlists' counts included;
// over all lists, those before the failing one have already lost the id.
TEST_F(RemoveTest, OutOfMemoryLeavesTheListUnchanged) {
  const auto playlist = put_attribute(db_, KIND_PLAYLIST, u"p", 2);
  put_members({{playlist.id, track(0)}, {playlist.id, track(1)}});
  const uint64_t serial = list_serial(slot(), kMembersByName);
  platform::fault_install(platform::FaultPlan{.fail_allocation_at = 1});
  EXPECT_EQ(remove_id_from_list(slot(), kMembersByName, track(0)), TUNEX_E_NO_MEMORY);
  // Cleared before the lists are read back, so the checks themselves run without the fault.
  platform::fault_clear();
  EXPECT_EQ(entries(kMembersByName),
            (std::vector<Entry>{{1, playlist.id, track(0)}, {1, playlist.id, track(1)}}));
  EXPECT_EQ(list_serial(slot(), kMembersByName), serial);
  EXPECT_EQ(playlist.record->ref_count, 2);

  const std::vector<IndexEntry> both{{0, 0, track(2)}, {0, 0, track(0)}};
  put_list(db_, KIND_BOOKMARKS, 0x0004, both);
  put_list(db_, KIND_RECYCLE, 0x0004, both);
  // The three membership lists get through and the fourth allocation fails at the bookmarks. The
  // number depends on how many allocations the removal makes per list, so a change there moves the
  // point of failure.
  platform::fault_install(platform::FaultPlan{.fail_allocation_at = 4});
  EXPECT_EQ(remove_details_from_lists(slot(), only(track(0))), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  for (int list : {kMembersByName, kMembersByKey32, kMembersByKey16}) {
    EXPECT_EQ(entries(list), (std::vector<Entry>{{1, playlist.id, track(1)}})) << list;
  }
  EXPECT_EQ(entries(kBookmarks), (std::vector<Entry>{{0, 0, track(2)}, {0, 0, track(0)}}));
  // The recycle list comes after the failing one and is not reached.
  EXPECT_EQ(entries(kRecycle), (std::vector<Entry>{{0, 0, track(2)}, {0, 0, track(0)}}));
  // The by-name list was finished before the failure, so its count stays lowered, 2 - 1 = 1; the
  // error does not undo completed lists.
  EXPECT_EQ(playlist.record->ref_count, 1);
}

}  // namespace
}  // namespace tunex
