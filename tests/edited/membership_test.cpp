/*
 * Checks that the bookmark and recycle lists in the index agree with the mark bits kept in the
 * detail records. The same tests run for both lists, driven by a table that names each list's
 * exported functions, its index list and its bit. Inserting sets the bit before the list is
 * touched, so a refused or failed insert can leave the bit set without a new entry. The last tests
 * cover the binary search for a name's insert position and the gathering of the names it searches.
 */
#include "edited/membership.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "edited/list_fixture.h"
#include "platform/fault.h"
#include "storage/format.h"

namespace tunex {
namespace {

using test::Entry;
using test::u16;

// The exported functions of one list edited by insertion.
struct InsertionList {
  // Becomes the suffix of the test names, so it may hold only letters, digits and underscores.
  const char* name;
  int (*insert)(int, ItemId);
  int (*remove)(int, ItemId);
  uint16_t kind;
  int list;
  uint32_t bit;
  // The bit of the other list, which operations on this one must leave alone.
  uint32_t other_bit;
};

const InsertionList kInsertionLists[] = {
    {"Bookmarks", TUNEX_insert_file_bookmark, TUNEX_delete_file_bookmark, KIND_BOOKMARKS,
     test::kBookmarkList, MARK_BOOKMARKED, MARK_RECYCLED},
    {"Recycle", TUNEX_insert_file_recycle, TUNEX_delete_file_recycle, KIND_RECYCLE,
     test::kRecycleList, MARK_RECYCLED, MARK_BOOKMARKED},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InsertionList; otherwise failures show the parameter as raw bytes.
void PrintTo(const InsertionList& list, std::ostream* out) {
  *out << list.name;
}

class MembershipTest : public test::TracksTest, public testing::WithParamInterface<InsertionList> {
 protected:
  int insert(ItemId id) { return GetParam().insert(db_, id); }
  int remove(ItemId id) { return GetParam().remove(db_, id); }
  std::vector<Entry> listed() { return entries(GetParam().list); }
  bool marked(ItemId id) { return (marks(id) & GetParam().bit) != 0; }
  // These lists have no levels or groups, so an entry holds only its item id.
  static Entry inserted(ItemId id) { return {0, 0, id}; }

  void set_detail_chunks_dirty(bool dirty) {
    for (const ChunkRef& ref : ChunkWalk(slot().details, kDetailList)) ref.chunk->dirty = dirty;
  }
  bool any_detail_chunk_dirty() {
    for (const ChunkRef& ref : ChunkWalk(slot().details, kDetailList)) {
      if (ref.chunk->dirty) return true;
    }
    return false;
  }
};

INSTANTIATE_TEST_SUITE_P(BothLists, MembershipTest, testing::ValuesIn(kInsertionLists),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(MembershipTest, KeepsInsertionOrderAndMirrorsTheBit) {
  // Out of both id and name order, so a list that sorted its entries would fail the comparison.
  const ItemId a = track(2), b = track(0), c = track(1);
  for (ItemId id : {a, b, c}) EXPECT_EQ(insert(id), 0);
  EXPECT_EQ(listed(), (std::vector<Entry>{inserted(a), inserted(b), inserted(c)}));
  for (ItemId id : {a, b, c}) {
    EXPECT_TRUE(marked(id));
    EXPECT_EQ(marks(id) & GetParam().other_bit, 0u);
  }

  EXPECT_EQ(remove(b), 0);
  EXPECT_EQ(listed(), (std::vector<Entry>{inserted(a), inserted(c)}));
  EXPECT_FALSE(marked(b));
  EXPECT_TRUE(marked(a));
}

TEST_P(MembershipTest, SecondInsertIsRefusedAfterSettingTheBit) {
  const ItemId a = track(0);
  ASSERT_EQ(insert(a), 0);
  // Makes list and bit disagree: the entry stays while its bit is gone. The refused insert below
  // sets the bit again, which shows that the bit is written before the duplicate is noticed.
  marks(a) &= ~GetParam().bit;
  EXPECT_EQ(insert(a), TUNEX_E_DUPLICATE);
  EXPECT_EQ(listed(), std::vector<Entry>{inserted(a)});
  EXPECT_TRUE(marked(a));
}

TEST_P(MembershipTest, EveryEntryGoesWithAllBits) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(insert(track(i)), 0);
  // The id 0xFFFFFFFF stands for every entry of the list.
  EXPECT_EQ(remove(0xFFFFFFFF), 0);
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(list_entries(slot(), GetParam().list).entries, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(marked(track(i)));
  // Emptying a list that is already empty succeeds as well.
  EXPECT_EQ(remove(0xFFFFFFFF), 0);
}

TEST_P(MembershipTest, RemovingAnUnlistedItemClearsItsBit) {
  ASSERT_EQ(insert(track(0)), 0);
  // The opposite mismatch: a bit with no entry behind it. Removal still clears it and reports
  // success.
  marks(track(1)) |= GetParam().bit;
  slot().index.first.dirty = false;
  EXPECT_EQ(remove(track(1)), 0);
  EXPECT_EQ(listed(), std::vector<Entry>{inserted(track(0))});
  EXPECT_FALSE(marked(track(1)));
  // The index is marked as changed even though no entry was taken out.
  EXPECT_TRUE(slot().index.first.dirty);
}

TEST_P(MembershipTest, IdsNamingNoLiveRecordChangeNothing) {
  const ItemId freed = track(3);
  // Frees the record directly, leaving an id whose index is in range but whose slot is free.
  free_detail(slot(), detail_at(slot(), index_of(freed), true), index_of(freed));
  // Read after freeing, so that only a change made by the inserts can show.
  const uint32_t freed_marks = marks(freed);
  slot().index.first.dirty = false;
  set_detail_chunks_dirty(false);

  // An index beyond the list, a freed slot, and an id whose low part of 0 names no record. Each
  // insert returns 0 all the same, so a caller cannot tell from the result that nothing was
  // listed.
  for (ItemId id : {past_end(), freed, ItemId{KIND_TRACK << 24}}) {
    EXPECT_EQ(insert(id), 0);
    EXPECT_TRUE(listed().empty());
  }
  EXPECT_EQ(marks(freed), freed_marks);
  EXPECT_FALSE(slot().index.first.dirty);
  EXPECT_FALSE(any_detail_chunk_dirty());
}

TEST_P(MembershipTest, OneBitPerList) {
  const ItemId a = track(0);
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, a), 0);
  ASSERT_EQ(TUNEX_insert_file_recycle(db_, a), 0);
  // Removal from one list must clear that list's bit alone, though the item is in both.
  EXPECT_EQ(remove(a), 0);
  EXPECT_FALSE(marked(a));
  EXPECT_NE(marks(a) & GetParam().other_bit, 0u);
}

TEST_P(MembershipTest, MissingList) {
  // A list is found by the kind in its descriptor; with 0 there, insertion, removal and emptying
  // all report that it is missing.
  descriptor_as<IndexDescriptor>(slot().index, slot().index.first, GetParam().list).list_kind = 0;
  EXPECT_EQ(insert(track(0)), TUNEX_E_NO_LIST);
  EXPECT_EQ(remove(track(0)), TUNEX_E_NO_LIST);
  EXPECT_EQ(remove(0xFFFFFFFF), TUNEX_E_NO_LIST);
}

TEST_P(MembershipTest, OutOfMemoryLeavesTheListButNotTheBit) {
  ASSERT_EQ(insert(track(0)), 0);
  // The first allocation after this point fails, so the list cannot grow to take the second entry.
  platform::fault_install({.fail_allocation_at = 1});
  EXPECT_EQ(insert(track(1)), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  EXPECT_EQ(listed(), std::vector<Entry>{inserted(track(0))});
  // The bit was set before the allocation failed and is not taken back.
  EXPECT_TRUE(marked(track(1)));
}

// Names in list order, for the binary search over name slots.
std::vector<NameSlot> name_slots(const std::vector<std::string>& names) {
  std::vector<NameSlot> slots(names.size(), NameSlot{});
  for (size_t i = 0; i < names.size(); ++i) {
    test::set_field(slots[i].units, kNameUnits, u16(names[i]));
  }
  return slots;
}

// The result is an index from 0 to the count. Among equal names it is the one the halving meets
// first, not the first or last of them: three equal names give 1, and four after an "a" give 2,
// the middle of five.
TEST(FindInsertPosition, StopsAtAnEqualNameElseGoesAfterSmallerNames) {
  struct Case {
    std::vector<std::string> names;
    std::string key;
    uint32_t position;
  };
  const Case cases[] = {
      {{"m"}, "a", 0},
      {{"m"}, "m", 0},
      {{"m"}, "z", 1},
      {{"b", "d"}, "a", 0},
      {{"b", "d"}, "c", 1},
      {{"b", "d"}, "d", 1},
      {{"b", "d"}, "e", 2},
      {{"b", "d", "f"}, "b", 0},
      {{"b", "d", "f"}, "c", 1},
      {{"b", "d", "f"}, "f", 2},
      {{"b", "d", "f"}, "g", 3},
      // The search meets the middle one of equal names first.
      {{"b", "b", "b"}, "b", 1},
      {{"a", "b", "b", "b", "b"}, "b", 2},
      // Exact unit order: upper case sorts first, a prefix before its longer names.
      {{"B", "a"}, "A", 0},
      {{"ab", "abc"}, "a", 0},
      {{"ab", "abc"}, "abd", 2},
  };
  for (const Case& c : cases) {
    const std::vector<NameSlot> slots = name_slots(c.names);
    const std::u16string key = u16(c.key);
    EXPECT_EQ(find_insert_position(slots.data(), static_cast<uint32_t>(slots.size()),
                                   reinterpret_cast<const uint16_t*>(key.c_str()), 32),
              c.position)
        << c.key;
  }
}

class CollectNamesTest : public test::TracksTest {};

TEST_F(CollectNamesTest, ReadsDetailNamesAndStopsAtAMissingRecord) {
  // Out of name order on purpose: slot i must hold the name of entry i, with no sorting on the
  // way.
  const IndexEntry present[] = {{0, 0, track(1)}, {0, 0, track(0)}};
  NameSlot slots[2] = {};
  ASSERT_EQ(collect_names(slot(), KIND_TRACK, present, 2, slots), 0);
  EXPECT_EQ(test::field_text(slots[0].units, kNameUnits), u16("track1.mp3"));
  EXPECT_EQ(test::field_text(slots[1].units, kNameUnits), u16("track0.mp3"));

  const IndexEntry missing[] = {{0, 0, past_end()}};
  EXPECT_EQ(collect_names(slot(), KIND_TRACK, missing, 1, slots), TUNEX_E_NOT_FOUND);
  // The same id is also reported as not found when it is looked up as a playlist.
  EXPECT_EQ(collect_names(slot(), KIND_PLAYLIST, missing, 1, slots), TUNEX_E_NOT_FOUND);
}

}  // namespace
}  // namespace tunex
