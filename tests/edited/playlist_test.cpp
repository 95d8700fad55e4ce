/*
 * Runs the library's playlist calls against a scratch catalogue of tracks and checks what each
 * leaves behind. A playlist shows up as an attribute record, as one entry in the playlist list and
 * as a block of entries repeated in three membership lists, while each member's mark word counts
 * the entries that name it. The fixture's helpers read these places directly, so a test makes a
 * call through the public functions and then compares records, lists and marks with what it
 * expects. Refusal tests take a snapshot first and require it to be equal afterwards. Two tests
 * make allocations fail, and the last one writes the catalogue and opens it again.
 */
#include "edited/playlists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "edited/list_fixture.h"
#include "edited/marks.h"
#include "edited/membership.h"
#include "platform/fault.h"

namespace tunex {
namespace {

using test::Entry;
using test::kMembershipLists;
using test::kPlaylistIndexList;
using test::u16;

// A playlist name in a buffer of the 32 units the library reads.
struct NameBuffer {
  // The zero initializer of `units` runs before this body, so units that set_field does not touch
  // read as zero.
  explicit NameBuffer(const std::string& name) { test::set_field(units, 32, u16(name)); }
  uint16_t units[32] = {};
};

class PlaylistTest : public test::TracksTest {
 protected:
  // The checks here are EXPECT, because ASSERT cannot be used in a function that returns a value.
  // After a failed call the test goes on with whatever id holds, which is 0 if the call did not
  // write it.
  ItemId add_playlist(const std::string& name, const std::vector<ItemId>& members) {
    const NameBuffer buffer(name);
    ItemId id = 0;
    EXPECT_EQ(TUNEX_add_playlist(db_, buffer.units, static_cast<int>(members.size()),
                                 members.data(), &id),
              0);
    return id;
  }

  // Looks the record up by the index part of the id alone, so it also reaches the record of a
  // deleted playlist. The result is dereferenced at once, so the index must name a slot that
  // exists.
  AttributeRecord& playlist(ItemId id) {
    return *attribute_at(slot(), kPlaylistList, index_of(id), false);
  }

  // The entries of one block, to be joined in list order.
  static std::vector<Entry> block(ItemId playlist, const std::vector<ItemId>& members) {
    // Each entry carries level 1, the playlist as its parent and the member as its item: block(p,
    // {a, b}) is (1, p, a), (1, p, b).
    std::vector<Entry> out;
    for (ItemId member : members) out.emplace_back(1, playlist, member);
    return out;
  }
  static std::vector<Entry> join(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // One expected value serves for all the lists, since the membership lists must hold the same
  // entries in the same order.
  void expect_membership_lists(const std::vector<Entry>& expected) {
    for (int list : kMembershipLists) EXPECT_EQ(entries(list), expected) << "list " << list;
  }

  // Keeps only the item id of each entry, so checks on names and order do not depend on the level
  // stored beside it.
  std::vector<ItemId> listed_playlists() {
    std::vector<ItemId> ids;
    for (const Entry& e : entries(kPlaylistIndexList)) ids.push_back(std::get<2>(e));
    return ids;
  }

  // Frees the record directly and not through a TUNEX_ delete call, which gives the tests a track
  // id whose slot is free.
  void free_track(ItemId id) {
    free_detail(slot(), detail_at(slot(), index_of(id), true), index_of(id));
  }

  // Everything the playlist functions write.
  struct Snapshot {
    // Position 0 is the playlist list and positions 1 to 5 are lists 31 to 35, in the order
    // snapshot() pushes them. The last playlist test reads positions 0 and 1 by number.
    std::vector<std::vector<Entry>> lists;
    std::vector<uint32_t> marks;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    Snapshot s;
    for (int list : {kPlaylistIndexList, 31, 32, 33, 34, 35}) s.lists.push_back(entries(list));
    // Only the fixture's own tracks are covered, in the order of tracks_, so two snapshots can be
    // compared place by place.
    for (ItemId id : tracks_) s.marks.push_back(marks(id));
    return s;
  }
};

// The members are given out of track order (2, 0, 4) to show that the block keeps the caller's
// order. A track's count is 3 after joining one playlist because each of the three membership
// lists adds one.
TEST_F(PlaylistTest, AddingMakesRecordListEntryAndBlocks) {
  const ItemId a = track(2), b = track(0), c = track(4);
  const ItemId id = add_playlist("mix", {a, b, c});
  EXPECT_EQ(id >> 24, KIND_PLAYLIST);
  EXPECT_EQ(playlist(id).level, 1);
  EXPECT_EQ(playlist(id).ref_count, 3);
  EXPECT_EQ(playlist(id).next_free, -1);
  EXPECT_EQ(test::field_text(playlist(id).name, 32), u16("mix"));
  EXPECT_EQ(entries(kPlaylistIndexList), std::vector<Entry>{Entry(0, 0, id)});
  expect_membership_lists(block(id, {a, b, c}));
  for (ItemId t : {a, b, c}) EXPECT_EQ(membership_count(t), 3u);
  EXPECT_EQ(membership_count(track(1)), 0u);
}

// The second call with the name "first" returns the old id, and the new members replace the old
// ones instead of joining them. Track c is then in both playlists, 3 entries for each, hence 6,
// while a and b fall back to 0. The replaced block moves behind that of "second", but the playlist
// list keeps its name order.
TEST_F(PlaylistTest, AddingAnExistingNameReplacesTheBlockAtTheEnd) {
  const ItemId a = track(0), b = track(1), c = track(2), d = track(3);
  const ItemId first = add_playlist("first", {a, b});
  const ItemId second = add_playlist("second", {c});
  EXPECT_EQ(add_playlist("first", {c, d}), first);

  EXPECT_EQ(listed_playlists(), (std::vector<ItemId>{first, second}));
  expect_membership_lists(join(block(second, {c}), block(first, {c, d})));
  EXPECT_EQ(membership_count(a), 0u);
  EXPECT_EQ(membership_count(b), 0u);
  EXPECT_EQ(membership_count(c), 6u);
  EXPECT_EQ(membership_count(d), 3u);
  EXPECT_EQ(playlist(first).ref_count, 2);
}

// A null member array is accepted when the count is 0. The playlist is listed, but it has no entry
// in the membership lists.
TEST_F(PlaylistTest, EmptyPlaylist) {
  const NameBuffer name("empty");
  ItemId id = 0;
  ASSERT_EQ(TUNEX_add_playlist(db_, name.units, 0, nullptr, &id), 0);
  EXPECT_EQ(playlist(id).ref_count, 0);
  EXPECT_EQ(listed_playlists(), std::vector<ItemId>{id});
  expect_membership_lists({});
}

// The names arrive as b, d, c, a, so the insertions cover an empty list, the end, the middle and
// the front.
TEST_F(PlaylistTest, PlaylistListStaysInNameOrder) {
  const ItemId b = add_playlist("b", {});
  const ItemId d = add_playlist("d", {});
  const ItemId c = add_playlist("c", {});
  const ItemId a = add_playlist("a", {});
  EXPECT_EQ(listed_playlists(), (std::vector<ItemId>{a, b, c, d}));
}

TEST_F(PlaylistTest, AnEqualNameGoesBeforeTheOneTheSearchMet) {
  const ItemId b = add_playlist("b", {});
  const ItemId d = add_playlist("d", {});
  const ItemId x = add_playlist("x", {});
  const NameBuffer same("d");
  ASSERT_EQ(TUNEX_rename_playlist(db_, x, same.units), 0);
  // Taking x out first gives the insertion a known start, {b, d}. It then meets a name equal to
  // that of x at d, and x has to land in front of it.
  ASSERT_EQ(remove_from_list(slot(), KIND_PLAYLIST, kEditedListFlags, x), 0);
  ASSERT_EQ(listed_playlists(), (std::vector<ItemId>{b, d}));
  ASSERT_EQ(insert_into_list(slot(), KIND_PLAYLIST, kEditedListFlags, x), 0);
  EXPECT_EQ(listed_playlists(), (std::vector<ItemId>{b, x, d}));
}

TEST_F(PlaylistTest, UpdateReportsEachEdit) {
  const ItemId a = track(0), b = track(1), c = track(2), d = track(3);
  const ItemId id = add_playlist("p", {a, b});
  // The fields in use are the track, a status and the operation, where 1 adds and 2 removes. The
  // status starts at 77 so that an unwritten one would show. From {a, b}: c is added, a is refused
  // as a member already, b is removed, and operation 0 is answered with "not found", which leaves
  // {a, c}. The call itself returns 0 even though two edits were refused.
  PlaylistEdit edits[] = {{c, 77, 1, 0}, {a, 77, 1, 0}, {b, 77, 2, 0}, {d, 77, 0, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, id, 4, edits), 0);
  EXPECT_EQ(edits[0].status, 0);
  EXPECT_EQ(edits[1].status, TUNEX_E_DUPLICATE);
  EXPECT_EQ(edits[2].status, 0);
  EXPECT_EQ(edits[3].status, TUNEX_E_NOT_FOUND);
  expect_membership_lists(block(id, {a, c}));
  EXPECT_EQ(membership_count(a), 3u);
  EXPECT_EQ(membership_count(b), 0u);
  EXPECT_EQ(membership_count(c), 3u);
  EXPECT_EQ(playlist(id).ref_count, 2);
}

// An updated block is written at the end of the lists, wherever it stood before. Updating "first"
// turns {a, b} into {b, d} behind the block of "second"; updating "second" then puts {c, e} last
// again. The other playlist's block must come through each update unchanged.
TEST_F(PlaylistTest, UpdateWorksOnItsOwnBlockWhereverItStands) {
  const ItemId a = track(0), b = track(1), c = track(2), d = track(3), e = track(4);
  const ItemId first = add_playlist("first", {a, b});
  const ItemId second = add_playlist("second", {c});
  PlaylistEdit front[] = {{a, 0, 2, 0}, {d, 0, 1, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, first, 2, front), 0);
  expect_membership_lists(join(block(second, {c}), block(first, {b, d})));

  PlaylistEdit back[] = {{e, 0, 1, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, second, 1, back), 0);
  expect_membership_lists(join(block(first, {b, d}), block(second, {c, e})));
  EXPECT_EQ(membership_count(a), 0u);
  EXPECT_EQ(membership_count(e), 3u);
}

TEST_F(PlaylistTest, ATrackAddedTwiceStandsTwice) {
  const ItemId a = track(0);
  const ItemId id = add_playlist("p", {});
  // Both edits succeed because the duplicate check looks at the block as it stood before the call,
  // when a was not yet a member. The track then has two entries in each of three lists, hence a
  // count of 6.
  PlaylistEdit edits[] = {{a, 9, 1, 0}, {a, 9, 1, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, id, 2, edits), 0);
  EXPECT_EQ(edits[0].status, 0);
  EXPECT_EQ(edits[1].status, 0);
  expect_membership_lists(block(id, {a, a}));
  EXPECT_EQ(membership_count(a), 6u);
}

TEST_F(PlaylistTest, UpdateRefusals) {
  const ItemId id = add_playlist("p", {track(0)});
  const ItemId gone = add_playlist("gone", {});
  ASSERT_EQ(TUNEX_delete_playlist(db_, gone), 0);
  const Snapshot before = snapshot();

  // No edits: done before anything else is looked at.
  EXPECT_EQ(TUNEX_update_playlist(db_, make_id(KIND_PLAYLIST, 900), 0, nullptr), 0);
  // An edit count of 0 returns success before the handle is examined as well, so handle 5 is not
  // refused here.
  EXPECT_EQ(TUNEX_update_playlist(5, id, 0, nullptr), 0);

  PlaylistEdit edit = {track(1), 77, 1, 0};
  // The three ids are an index beyond the list, index 0 and a deleted playlist. None may be
  // updated, and the edit's status keeps its 77 because the call gives up before reaching the
  // edits.
  for (ItemId missing : {make_id(KIND_PLAYLIST, 900), ItemId{KIND_PLAYLIST << 24}, gone}) {
    EXPECT_EQ(TUNEX_update_playlist(db_, missing, 1, &edit), TUNEX_E_NOT_FOUND);
  }
  EXPECT_EQ(edit.status, 77);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PlaylistTest, DeletingTakesEverythingAwayOnce) {
  const ItemId a = track(0), b = track(1);
  const ItemId first = add_playlist("first", {a, b});
  const ItemId second = add_playlist("second", {b});
  ASSERT_EQ(TUNEX_delete_playlist(db_, first), 0);

  // A freed record is recognized by a ref_count of -1 and a level of 0, and it becomes the head of
  // the free chain.
  EXPECT_EQ(playlist(first).ref_count, -1);
  EXPECT_EQ(playlist(first).level, 0);
  EXPECT_EQ(free_head(slot().attributes, kPlaylistList), index_of(first));
  EXPECT_EQ(listed_playlists(), std::vector<ItemId>{second});
  expect_membership_lists(block(second, {b}));
  EXPECT_EQ(membership_count(a), 0u);
  EXPECT_EQ(membership_count(b), 3u);

  const Snapshot before = snapshot();
  // The second delete must be refused without touching anything. The snapshot does not cover the
  // free chain, so its head is checked separately below.
  EXPECT_EQ(TUNEX_delete_playlist(db_, first), TUNEX_E_NOT_FOUND);
  EXPECT_EQ(TUNEX_delete_playlist(db_, make_id(KIND_PLAYLIST, 900)), TUNEX_E_NOT_FOUND);
  EXPECT_EQ(TUNEX_delete_playlist(2, second), TUNEX_E_ARGUMENT);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(free_head(slot().attributes, kPlaylistList), index_of(first));

  // The freed slot is handed out again with the same id.
  EXPECT_EQ(add_playlist("third", {a}), first);
  EXPECT_EQ(playlist(first).ref_count, 1);
  EXPECT_EQ(membership_count(a), 3u);
}

TEST_F(PlaylistTest, RenameStoresAtMost32UnitsAndLeavesTheRest) {
  const ItemId id = add_playlist("old name", {});
  const std::u16string forty(40, u'x');
  ASSERT_EQ(TUNEX_rename_playlist(db_, id, reinterpret_cast<const uint16_t*>(forty.c_str())), 0);
  EXPECT_EQ(test::field_text(playlist(id).name, 32), std::u16string(32, u'x'));

  const NameBuffer shorter("ab");
  // A shorter name overwrites only "ab" and a zero behind it. The units from position 3 on still
  // hold the x of the longer name, so readers must stop at the first zero.
  ASSERT_EQ(TUNEX_rename_playlist(db_, id, shorter.units), 0);
  EXPECT_EQ(test::field_text(playlist(id).name, 32), u16("ab"));
  EXPECT_EQ(playlist(id).name[2], 0);
  EXPECT_EQ(playlist(id).name[3], u'x');
  EXPECT_EQ(playlist(id).name[31], u'x');
}

TEST_F(PlaylistTest, RenameRefusals) {
  const ItemId id = add_playlist("p", {});
  const ItemId gone = add_playlist("gone", {});
  ASSERT_EQ(TUNEX_delete_playlist(db_, gone), 0);
  const Snapshot before = snapshot();
  const NameBuffer name("new");
  EXPECT_EQ(TUNEX_rename_playlist(db_, gone, name.units), TUNEX_E_NOT_FOUND);
  EXPECT_EQ(TUNEX_rename_playlist(db_, make_id(KIND_PLAYLIST, 900), name.units), TUNEX_E_NOT_FOUND);
  // The freed record keeps its old name, which shows that the refused call stored nothing before
  // it looked at the slot.
  EXPECT_EQ(test::field_text(playlist(gone).name, 32), u16("gone"));
  EXPECT_EQ(test::field_text(playlist(id).name, 32), u16("p"));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PlaylistTest, RenameBringsBackDeletedPlaylistsThatBrowsingSkips) {
  const ItemId alpha = add_playlist("alpha", {});
  const ItemId beta = add_playlist("beta", {});
  ASSERT_EQ(TUNEX_delete_playlist(db_, alpha), 0);
  ASSERT_EQ(listed_playlists(), std::vector<ItemId>{beta});
  const NameBuffer gamma("gamma");
  ASSERT_EQ(TUNEX_rename_playlist(db_, beta, gamma.units), 0);
  // The rename makes the list anew from the records, including the freed one. The first field is
  // the record's level, 0 for the deleted alpha and 1 for beta, which is what tells the two apart.
  EXPECT_EQ(entries(kPlaylistIndexList), (std::vector<Entry>{{0, 0, alpha}, {1, 0, beta}}));

  uint32_t count = 0;
  FolderCursor* cursor = nullptr;
  ASSERT_EQ(TUNEX_open_folder(db_, KIND_PLAYLIST << 24, LIST_ORDER_NAME, &count, &cursor), 0);
  // The count includes the deleted entry, but the search leaves it out: n goes in as room for 3
  // items and comes back as 1.
  EXPECT_EQ(count, 2u);
  FolderItem items[3] = {};
  uint32_t n = 3;
  EXPECT_EQ(TUNEX_find_folder(db_, cursor, &n, items), 0);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(items[0].id, beta);
  TUNEX_close_folder(db_, cursor);
}

TEST_F(PlaylistTest, PlaylistIdsAreTakenByTheirIndexOnly) {
  const ItemId a = track(0), b = track(1);
  const ItemId id = add_playlist("p", {a});
  // Swaps the kind in the top byte and keeps the 24 bits of the index. The calls below must find
  // the same playlist whatever that byte says.
  const auto with_kind = [id](uint32_t kind) { return (kind << 24) | (id & 0xFFFFFF); };

  PlaylistEdit edits[] = {{b, 0, 1, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, with_kind(KIND_TRACK), 1, edits), 0);
  expect_membership_lists(block(id, {a, b}));

  const NameBuffer name("q");
  ASSERT_EQ(TUNEX_rename_playlist(db_, with_kind(0), name.units), 0);
  EXPECT_EQ(test::field_text(playlist(id).name, 32), u16("q"));

  ASSERT_EQ(TUNEX_delete_playlist(db_, with_kind(KIND_RECYCLE)), 0);
  EXPECT_TRUE(listed_playlists().empty());
  expect_membership_lists({});
  EXPECT_EQ(membership_count(a), 0u);
  EXPECT_EQ(membership_count(b), 0u);
}

TEST_F(PlaylistTest, MembersMustNameLiveItems) {
  const ItemId a = track(0), b = track(1), freed = track(2);
  free_track(freed);
  const uint32_t freed_marks = marks(freed);
  // Freed tracks, an index past the end and index 0 are dropped without an error, and ref_count
  // counts only the two members kept. An update reports the same kind of ids edit by edit instead.
  const ItemId id = add_playlist("p", {a, past_end(), freed, ItemId{KIND_TRACK << 24}, b});
  expect_membership_lists(block(id, {a, b}));
  EXPECT_EQ(playlist(id).ref_count, 2);
  EXPECT_EQ(marks(freed), freed_marks);

  PlaylistEdit edits[] = {{freed, 0, 1, 0}, {past_end(), 0, 1, 0}, {track(3), 0, 1, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, id, 3, edits), 0);
  EXPECT_EQ(edits[0].status, TUNEX_E_NOT_FOUND);
  EXPECT_EQ(edits[1].status, TUNEX_E_NOT_FOUND);
  EXPECT_EQ(edits[2].status, 0);
  expect_membership_lists(block(id, {a, b, track(3)}));
  EXPECT_EQ(marks(freed), freed_marks);
}

TEST_F(PlaylistTest, AddRefusals) {
  const NameBuffer name("p");
  const ItemId members[] = {track(0)};
  ItemId id = 0;
  // A negative count is refused before a record is taken, so the id stays 0 and the list of
  // records stays empty.
  EXPECT_EQ(TUNEX_add_playlist(db_, name.units, -1, members, &id), TUNEX_E_ARGUMENT);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(list_total(slot().attributes, kPlaylistList), 0);

  // The very first allocation fails, and the call must leave neither a record nor a list entry nor
  // a count behind.
  platform::fault_install({.fail_allocation_at = 1});
  EXPECT_EQ(TUNEX_add_playlist(db_, name.units, 1, members, &id), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  EXPECT_EQ(list_total(slot().attributes, kPlaylistList), 0);
  EXPECT_TRUE(listed_playlists().empty());
  EXPECT_EQ(membership_count(track(0)), 0u);
}

TEST_F(PlaylistTest, AFailingListStopsTheOthers) {
  const ItemId a = track(0), b = track(1);
  const ItemId id = add_playlist("p", {a});
  PlaylistEdit edits[] = {{b, 0, 1, 0}};
  // The new member array, then list 31's array; list 32's fails.
  platform::fault_install({.fail_allocation_at = 3});
  EXPECT_EQ(TUNEX_update_playlist(db_, id, 1, edits), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  EXPECT_EQ(entries(31), block(id, {a, b}));
  EXPECT_EQ(entries(32), block(id, {a}));
  EXPECT_EQ(entries(33), block(id, {a}));
  EXPECT_EQ(membership_count(a), 3u);
  // Only list 31 took the new member, so b counts 1 and not 3. Counts follow the entries actually
  // installed, list by list.
  EXPECT_EQ(membership_count(b), 1u);
}

TEST(MembershipCount, NeverSpillsIntoTheMarkBits) {
  struct Case {
    uint32_t marks;
    int step;
    uint32_t expected;
  };
  // The count is the low 16 bits of the word and stops at 0 and 0xFFFF. Without the stop, adding 1
  // to 0x0101FFFF would carry and give 0x01020000, and taking 1 from 0x01010000 would borrow from
  // the mark bits.
  const Case cases[] = {
      {0x00000005, +1, 0x00000006}, {0x01010005, -1, 0x01010004}, {0x0000FFFE, +1, 0x0000FFFF},
      {0x0000FFFF, +1, 0x0000FFFF}, {0x0101FFFF, +1, 0x0101FFFF}, {0x00000000, -1, 0x00000000},
      {0x01010000, -1, 0x01010000}, {0x00010001, -1, 0x00010000},
  };
  for (const Case& c : cases) {
    uint32_t marks = c.marks;
    step_membership_count(marks, c.step);
    EXPECT_EQ(marks, c.expected) << std::hex << c.marks << " " << c.step;
  }
}

// Adding steps the count of a three times, but 0xFFFE stops at 0xFFFF after the first. Deleting
// steps it down three times to 0xFFFC, so a count that hit the limit does not return to its old
// value. For b, the count of 1 reaches 0 and stays there while its mark survives.
TEST_F(PlaylistTest, MarksSaturateAtBothEnds) {
  const ItemId a = track(0), b = track(1);
  marks(a) = MARK_BOOKMARKED | 0xFFFE;
  const ItemId first = add_playlist("first", {a, b});
  EXPECT_EQ(marks(a), MARK_BOOKMARKED | 0xFFFF);
  marks(b) = MARK_RECYCLED | 1;
  ASSERT_EQ(TUNEX_delete_playlist(db_, first), 0);
  EXPECT_EQ(marks(a), MARK_BOOKMARKED | 0xFFFC);
  EXPECT_EQ(marks(b), MARK_RECYCLED);
}

TEST_F(PlaylistTest, EverythingSurvivesUpdateAndReopen) {
  const ItemId a = track(0), b = track(1), c = track(2), d = track(3), e = track(4);
  const ItemId first = add_playlist("first", {a, b});
  const ItemId second = add_playlist("second", {c, a});
  const ItemId third = add_playlist("third", {e});
  PlaylistEdit edits[] = {{d, 0, 1, 0}, {c, 0, 2, 0}};
  ASSERT_EQ(TUNEX_update_playlist(db_, second, 2, edits), 0);
  ASSERT_EQ(TUNEX_delete_playlist(db_, third), 0);
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, d), 0);
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, b), 0);
  ASSERT_EQ(TUNEX_insert_file_recycle(db_, e), 0);
  const Snapshot before = snapshot();
  EXPECT_EQ(before.lists[0], (std::vector<Entry>{{0, 0, first}, {0, 0, second}}));
  // The update turned {c, a} into {a, d}, so this checks the edited state before it is written
  // out.
  EXPECT_EQ(before.lists[1], join(block(first, {a, b}), block(second, {a, d})));

  ASSERT_EQ(TUNEX_update(db_), 0);
  ASSERT_EQ(TUNEX_close(db_), 0);
  // The helpers reach the catalogue through db_, so it has to hold the new handle before the
  // snapshot is taken again.
  db_ = open_scratch();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(playlist(first).ref_count, 2);
  EXPECT_EQ(playlist(second).ref_count, 2);
  EXPECT_EQ(playlist(third).ref_count, -1);
  EXPECT_EQ(test::field_text(playlist(second).name, 32), u16("second"));
}

}  // namespace
}  // namespace tunex
