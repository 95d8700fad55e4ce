/*
 * Exercises adding items to a catalogue, updating them by refresh, rename or move, and finding
 * them by path. The tests build host records, pass them through the library's TUNEX_ calls on db_,
 * and then read the stored records behind the returned ids to check parents, depths, child counts
 * and attribute counts. Index lists start empty in a new database, so several tests use a filled
 * or empty list as the sign of whether an update rebuilt it. Where a change has to reach the file,
 * the database is written, closed and opened again before the check. Fault plans make an
 * allocation fail, to pin down what a half-finished call leaves behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "catalogue/add.h"
#include "catalogue/catalogue_fixture.h"
#include "details/detail.h"
#include "index/lists.h"
#include "index/rebuild.h"
#include "platform/fault.h"
#include "platform/memory.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {
namespace {

// Put into an id before a call, so that a test can tell an id the call left alone from one it
// stored, 0 included.
constexpr ItemId kUnwritten = 0xDEADBEEF;

// Adds short forms of the library calls and list readers to the fixture. They all work on the
// database open in db_, so a test that replaces db_ can go on using them.
class AddTest : public CatalogueTest {
 protected:
  // Names and titles sit in fixed-width fields that a long value can fill without a terminator, so
  // the reader is given the width as its bound.
  std::u16string name_of(ItemId id) { return field_text(detail(id).name, kNameUnits); }
  std::u16string title_of(ItemId id) { return field_text(detail(id).title, kTitleUnits); }

  // The result of TUNEX_get_id; *id keeps kUnwritten when nothing is stored.
  int get_id(const std::string& path, ItemId* id) {
    // The library reads 16-bit units up to a terminator. The range copy takes the characters
    // alone, so the zero is appended by hand.
    const std::u16string text = u16(path);
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    *id = kUnwritten;
    return TUNEX_get_id(db_, units.data(), id);
  }
  ItemId id_at(const std::string& path) {
    // A failed lookup is reported here, but the test goes on, and the caller then gets kUnwritten
    // if nothing was stored.
    ItemId id = 0;
    EXPECT_EQ(get_id(path, &id), 0) << path;
    return id;
  }

  // The record is taken by value, so setting its id leaves the caller's copy, often an entry in a
  // table of cases, unchanged.
  int update(int mode, PropatyRecord record, ItemId id) {
    record.id = id;
    return TUNEX_update_propaty_file(db_, mode, &record);
  }
  // The record carries the new parent's path and an empty name; a move takes the path and leaves
  // the stored name alone. The kind is the one the host claims, which a test may choose to differ
  // from the item's real kind.
  int move(ItemId id, uint32_t kind, const std::string& path) {
    PropatyRecord record = folder_record(path, "");
    record.kind = kind;
    return update(UPDATE_MOVE, record, id);
  }

  // Scans the list entry by entry for the id. A list that has not been built has no entries and
  // gives false.
  bool listed(uint16_t kind, uint16_t flags, ItemId id) {
    const ListEntries list = list_entries(slot(), find_list(slot(), kind, flags));
    for (uint32_t i = 0; i < list.count; ++i) {
      if (list.entries[i].item_id == id) return true;
    }
    return false;
  }
  // Zero means the list is empty, which in a database that holds matching items shows that no
  // rebuild has taken place.
  uint32_t list_count(uint16_t kind, uint16_t flags) {
    return list_entries(slot(), find_list(slot(), kind, flags)).count;
  }
  // Makes `id` the only entry of an entry-by-entry list.
  void put_in_list(uint16_t kind, uint16_t flags, ItemId id) {
    // The list is replaced whole: whatever it held before, it has exactly this one entry
    // afterwards.
    auto* entries = platform::allocate_array<IndexEntry>(1);
    entries[0] = {0, 0, id};
    install_list(slot(), find_list(slot(), kind, flags), entries, 1);
  }

  // Writes the changes out and swaps db_ for a freshly opened database, so later reads come from
  // the file. References obtained from detail() or attribute() earlier belong to the closed
  // database; read them again by id. A failed ASSERT here leaves this helper but not the calling
  // test.
  void reopen() {
    ASSERT_EQ(TUNEX_update(db_), 0);
    ASSERT_EQ(TUNEX_close(db_), 0);
    db_ = open_scratch();
  }
};

// The title follows from the name, while genre and artist are fixed. Two songs with the default
// album therefore share all their attribute values, and tests that need a different album pass
// one.
TrackFields song(const std::string& path, const std::string& name,
                 const std::string& low = "Album") {
  return {path, name, "Title of " + name, "Genre", "Artist", low};
}

// The items sharing a name are added in the reverse of the expected precedence, image first and
// folder last. A lookup that took the first match in storage order would return the wrong one.
TEST_F(AddTest, GetIdResolvesPathsIgnoringCaseWithFoldersBeforeTracksBeforeImages) {
  const ItemId music = add(db_, folder_record("", "Music"));
  const ItemId rock = add(db_, folder_record("Music", "Rock"));
  const ItemId track = add(db_, track_record(song("Music\\Rock", "Song")));
  const ItemId cover = add(db_, image_record("Music\\Rock", "Cover"));
  const ItemId same_image = add(db_, image_record("Music", "Same"));
  const ItemId same_track = add(db_, track_record(song("Music", "Same")));
  const ItemId same_folder = add(db_, folder_record("Music", "Same"));
  const ItemId both_image = add(db_, image_record("Music", "Both"));
  const ItemId both_track = add(db_, track_record(song("Music", "Both")));
  // A shared name makes no duplicate across kinds: the track is stored beside the image, not
  // merged into it.
  EXPECT_NE(same_image, same_track);
  EXPECT_NE(both_image, both_track);

  struct Case {
    std::string path;
    int result;
    ItemId id;
  };
  // Leading, doubled and trailing separators count for nothing, and a path of separators alone is
  // the root. A track ends the path, so the steps after it are not looked up. "Rock" fails because
  // the first step is sought directly under the root, and "Cover2" because a matching prefix is
  // not enough.
  const Case cases[] = {
      {"", 0, ROOT_ID},
      {"\\\\\\", 0, ROOT_ID},
      {"Music", 0, music},
      {"music\\rock", 0, rock},
      {"\\MUSIC\\\\Rock\\", 0, rock},
      {"Music\\Rock\\song", 0, track},
      {"Music\\Rock\\Song\\whatever\\follows", 0, track},
      {"Music\\Rock\\Cover", 0, cover},
      {"Music\\Same", 0, same_folder},
      {"Music\\Both", 0, both_track},
      {"Rock", TUNEX_E_NOT_FOUND, kUnwritten},
      {"Music\\Jazz", TUNEX_E_NOT_FOUND, kUnwritten},
      {"Music\\Rock\\Cover2", TUNEX_E_NOT_FOUND, kUnwritten},
  };
  for (const Case& c : cases) {
    ItemId id = 0;
    EXPECT_EQ(get_id(c.path, &id), c.result) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
  }
}

// Pins the cut-off with a path whose meaning changes right after it: read in full it names
// Rock\Jazz, read to 256 units it names Rock.
TEST_F(AddTest, GetIdReadsAtMost256UnitsOfItsPath) {
  const ItemId rock = add(db_, folder_record("", "Rock"));
  add(db_, folder_record("Rock", "Jazz"));
  std::u16string path = u"Rock";
  // "Rock" takes 4 units and 252 separators fill it up to 256, so "Jazz" starts at the first unit
  // that is not read. The separators left at the end are ignored like any trailing ones.
  path.resize(256, u'\\');
  path += u"Jazz";
  std::vector<uint16_t> units(path.begin(), path.end());
  units.push_back(0);
  ItemId id = 0;
  EXPECT_EQ(TUNEX_get_id(db_, units.data(), &id), 0);
  EXPECT_EQ(id, rock);
}

// The root's direct children have depth 1, so a track in Music has depth 2. The image gives its
// folder as "\music\", which shows that a record's path is resolved as loosely as one given to
// TUNEX_get_id.
TEST_F(AddTest, AddedItemsSitUnderTheirFolderAndRaiseItsChildCount) {
  const ItemId music = add(db_, folder_record("", "Music"));
  const ItemId track = add(db_, track_record(song("Music", "Song")));
  const ItemId image = add(db_, image_record("\\music\\", "Cover", 7));
  EXPECT_EQ(detail(music).depth, 1);
  EXPECT_EQ(detail(music).parent, ROOT_ID);
  EXPECT_EQ(detail(music).child_count, 2u);
  EXPECT_EQ(kind_of(track), KIND_TRACK);
  EXPECT_EQ(detail(track).kind, kTrackWord);
  EXPECT_EQ(detail(track).depth, 2);
  EXPECT_EQ(detail(track).parent, music);
  // A live record carries -1 here, since it is not linked into the list of free slots.
  EXPECT_EQ(detail(track).next_free, -1);
  EXPECT_EQ(title_of(track), u"Title of Song");
  EXPECT_EQ(kind_of(image), KIND_IMAGE);
  EXPECT_EQ(detail(image).key32, 7u);
  // An image is not filed under any top value, so the id stays 0.
  EXPECT_EQ(detail(image).top_id, 0u);
}

// Resolving the parent stops at the track, so "ignored" is dropped and the image hangs below Song
// at depth 4. The same rule makes the image unreachable by path: looking up Song\Cover ends at
// Song.
TEST_F(AddTest, APathThroughATrackPutsTheItemUnderTheTrack) {
  add(db_, folder_record("", "A"));
  add(db_, folder_record("A", "B"));
  const ItemId track = add(db_, track_record(song("A\\B", "Song")));
  const ItemId image = add(db_, image_record("A\\B\\Song\\ignored", "Cover"));
  EXPECT_EQ(detail(image).parent, track);
  EXPECT_EQ(detail(image).depth, detail(track).depth + 1);
  EXPECT_EQ(detail(track).child_count, 1u);
  EXPECT_EQ(id_at("A\\B\\Song\\Cover"), track);
}

// The second record differs in letter case and in key, so the add has to recognise the item by
// name regardless of case, return its id, and still take over nothing from the new record.
TEST_F(AddTest, AFolderOrImageAddedAgainIsLeftAsItWas) {
  struct Case {
    PropatyRecord first;
    PropatyRecord again;
  };
  PropatyRecord folder = folder_record("", "Music", 1);
  set_field(folder.title, kTitleUnits, u"Old title");
  PropatyRecord folder_again = folder_record("", "MUSIC", 2);
  set_field(folder_again.title, kTitleUnits, u"New title");
  const Case cases[] = {
      {folder, folder_again},
      {image_record("", "Cover.jpg", 1), image_record("", "cover.JPG", 2)},
  };
  for (const Case& c : cases) {
    const ItemId id = add(db_, c.first);
    // Taken after the first add, so an unchanged total shows that the second one used no new slot.
    const int32_t total = list_total(slot().details, kDetailList);
    EXPECT_EQ(add(db_, c.again), id);
    EXPECT_EQ(list_total(slot().details, kDetailList), total);
    EXPECT_EQ(detail(id).key32, 1u);
    EXPECT_EQ(field_text(detail(id).name, kNameUnits), field_text(c.first.name, kNameUnits));
    EXPECT_EQ(title_of(id), field_text(c.first.title, kTitleUnits));
  }
}

// Unlike folders and images, a known track is overwritten by the new record. Marks and image id
// are written straight into the stored record here, because the track fields a host gives have no
// place for them.
TEST_F(AddTest, ATrackAddedAgainTakesTheNewValuesAndKeepsMarksImageAndChildren) {
  add(db_, folder_record("", "Music"));
  const ItemId track = add(db_, track_record(song("Music", "Song", "Old album")));
  const ItemId cover = add(db_, image_record("Music\\Song", "Cover"));
  detail(track).marks = MARK_BOOKMARKED | 3;
  detail(track).image_id = cover;

  TrackFields fields = song("music", "SONG", "New album");
  fields.title = "New title";
  fields.key32 = 9;
  fields.key16 = 4;
  EXPECT_EQ(add(db_, track_record(fields)), track);
  const DetailRecord& r = detail(track);
  EXPECT_EQ(name_of(track), u"SONG");
  EXPECT_EQ(title_of(track), u"New title");
  EXPECT_EQ(r.key32, 9u);
  EXPECT_EQ(r.key16, 4u);
  EXPECT_EQ(r.marks, MARK_BOOKMARKED | 3);
  EXPECT_EQ(r.image_id, cover);
  EXPECT_EQ(r.child_count, 1u);
  EXPECT_EQ(detail(id_at("Music")).child_count, 1u) << "a re-add is no new child";
  uint16_t old_album[kAttributeNameUnits];
  set_field(old_album, kAttributeNameUnits, u"Old album");
  // A result of 0 means no such value. The old album had this single track, so filing the track
  // under the new album dropped its count to nothing and took the value out of the list.
  EXPECT_EQ(find_attribute(slot(), 1, 0, KIND_LOW, attribute_list_of(KIND_LOW), old_album, nullptr,
                           false),
            0u)
      << "the old album lost its only track";
  EXPECT_EQ(field_text(attribute(r.low_id).name, kAttributeNameUnits), u"New album");
  EXPECT_EQ(attribute(r.low_id).ref_count, 1);
  // Genre still has one artist below it, so its count is 1 both before and after the re-add.
  EXPECT_EQ(attribute(r.top_id).ref_count, 1);
}

// A re-add takes the track out of the lists that a rebuild derives from the records and does not
// put it back; that waits for the next rebuild. Bookmarks and playlists hold choices that cannot
// be derived again, so the entries put there by hand have to stay.
TEST_F(AddTest, ATrackAddedAgainLeavesTheDerivedListsOnly) {
  add(db_, folder_record("", "Music"));
  const ItemId track = add(db_, track_record(song("Music", "Song")));
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  put_in_list(KIND_BOOKMARKS, LIST_ORDER_NAME, track);
  put_in_list(KIND_TRACK, LIST_GROUP_PLAYLIST | LIST_ORDER_NAME, track);
  ASSERT_TRUE(listed(1, 0x0007, track));
  ASSERT_TRUE(listed(11, 0x0044, track));

  EXPECT_EQ(add(db_, track_record(song("Music", "Song"))), track);
  EXPECT_FALSE(listed(1, 0x0007, track));
  EXPECT_FALSE(listed(11, 0x0004, track));
  EXPECT_FALSE(listed(11, 0x0044, track));
  EXPECT_TRUE(listed(KIND_BOOKMARKS, LIST_ORDER_NAME, track));
  EXPECT_TRUE(listed(KIND_TRACK, LIST_GROUP_PLAYLIST | LIST_ORDER_NAME, track));
  // The track is taken off its old album before it is filed again. Without that step the same
  // album would count it twice.
  EXPECT_EQ(attribute(detail(track).low_id).ref_count, 1);
}

// A track is filed in three trees: top over mid over low, mid over low, and low alone. A leaf
// counts the tracks filed at it, while a value above a leaf counts the different values directly
// below it.
TEST_F(AddTest, TracksAreCountedIntoTheirCategoryTrees) {
  const std::string long_top(32, 'T');  // fills the field without a NUL
  auto track = [&](const std::string& name, const std::string& top, const std::string& low) {
    // The lambda returns a copy of the record, so the ids compared below stay as they were when
    // that track was added.
    return detail(add(db_, track_record({"", name, name, top, "Artist", low})));
  };
  const DetailRecord one = track("one", long_top, "Album 1");
  const DetailRecord two = track("two", long_top, "Album 2");
  // A value's identity includes its place in the tree. Both tracks share the top value and the
  // artist below it, but the differing albums give separate leaves in all three trees.
  EXPECT_EQ(two.top_id, one.top_id);
  EXPECT_EQ(two.top_mid_id, one.top_mid_id);
  EXPECT_NE(two.top_mid_low_id, one.top_mid_low_id);
  EXPECT_EQ(two.mid_id, one.mid_id);
  EXPECT_NE(two.mid_low_id, one.mid_low_id);
  EXPECT_NE(two.low_id, one.low_id);

  struct Expected {
    ItemId id;
    int32_t level;
    ItemId parent_id;
    int32_t ref_count;
    std::u16string name;
  };
  // Values at level 1 have parent 0; deeper ones name the value above them.
  auto check = [&](const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
      const AttributeRecord& r = attribute(e.id);
      SCOPED_TRACE(testing::Message() << "attribute " << std::hex << e.id);
      EXPECT_EQ(r.level, e.level);
      EXPECT_EQ(r.parent_id, e.parent_id);
      EXPECT_EQ(r.ref_count, e.ref_count);
      EXPECT_EQ(r.next_free, -1);
      EXPECT_EQ(field_text(r.name, kAttributeNameUnits), e.name);
    }
  };
  // Two tracks share the top value, yet its count is 1 because it has one artist below it. That
  // artist counts 2, for its two albums, and each album leaf counts its single track.
  check({
      {one.top_id, 1, 0, 1, u16(long_top)},
      {one.top_mid_id, 2, one.top_id, 2, u"Artist"},
      {one.top_mid_low_id, 3, one.top_mid_id, 1, u"Album 1"},
      {two.top_mid_low_id, 3, one.top_mid_id, 1, u"Album 2"},
      {one.mid_id, 1, 0, 2, u"Artist"},
      {one.mid_low_id, 2, one.mid_id, 1, u"Album 1"},
      {two.mid_low_id, 2, one.mid_id, 1, u"Album 2"},
      {one.low_id, 1, 0, 1, u"Album 1"},
      {two.low_id, 1, 0, 1, u"Album 2"},
  });

  // The same values again raise only the leaves; a new top value starts a
  // tree of its own while the mid tree is shared.
  const DetailRecord three = track("three", long_top, "Album 1");
  const DetailRecord four = track("four", "Jazz", "Album 1");
  EXPECT_EQ(three.top_mid_low_id, one.top_mid_low_id);
  EXPECT_NE(four.top_mid_id, one.top_mid_id);
  EXPECT_EQ(four.mid_low_id, one.mid_low_id);
  // Tracks one, three and four are Artist with Album 1, so that leaf in the mid tree counts 3,
  // while Artist above it still counts 2 albums. In the top tree four went under Jazz, which
  // leaves one and three to make 2.
  check({
      {one.top_id, 1, 0, 1, u16(long_top)},
      {one.top_mid_id, 2, one.top_id, 2, u"Artist"},
      {one.top_mid_low_id, 3, one.top_mid_id, 2, u"Album 1"},
      {four.top_id, 1, 0, 1, u"Jazz"},
      {four.top_mid_id, 2, four.top_id, 1, u"Artist"},
      {four.top_mid_low_id, 3, four.top_mid_id, 1, u"Album 1"},
      {one.mid_id, 1, 0, 2, u"Artist"},
      {one.mid_low_id, 2, one.mid_id, 3, u"Album 1"},
      {one.low_id, 1, 0, 3, u"Album 1"},
  });
}

// Records below a released value can outlive it and are found again when its slot, and so its id,
// is reused. Their counts must start afresh with the new value: adding to what was left would give
// the album leaf 2 instead of 1.
TEST_F(AddTest, ANewValueSetsUpItsWholeTreeOverRecordsFoundBelowIt) {
  const DetailRecord first = detail(add(db_, track_record(song("", "one"))));
  // Only the top value goes back to the free list: the next track gets its
  // slot as a new value and finds the old records below it.
  const int32_t top = index_of(first.top_id);
  release_attribute_slot(slot(), 0, top, attribute_at(slot(), 0, top, true));
  const DetailRecord second = detail(add(db_, track_record(song("", "two"))));
  ASSERT_EQ(second.top_id, first.top_id);
  ASSERT_EQ(second.top_mid_low_id, first.top_mid_low_id);
  EXPECT_EQ(attribute(second.top_id).ref_count, 1);
  EXPECT_EQ(attribute(second.top_mid_id).ref_count, 1);
  EXPECT_EQ(attribute(second.top_mid_low_id).ref_count, 1);
  // Nothing was released in the mid tree, so its leaf counts both tracks in the ordinary way.
  EXPECT_EQ(attribute(second.mid_low_id).ref_count, 2) << "the mid tree was found whole";
}

// Runs the two ways of refreshing a track, adding it again and UPDATE_REFRESH, against the same
// expectations. Each round brings a new album, title and key, so values left over from the round
// before cannot pass.
TEST_F(AddTest, ARefreshedTrackKeepsWhatTheHostDoesNotGiveAndReachesTheFile) {
  add(db_, folder_record("", "Music"));
  const ItemId track = add(db_, track_record(song("Music", "Song")));
  const ItemId cover = add(db_, image_record("Music\\Song", "Cover"));
  // These two writes have to outlast the reopens below, so they go through detail_at with true
  // instead of through detail(), which passes false.
  detail_at(slot(), index_of(track), true)->marks = MARK_RECYCLED | 1;
  detail_at(slot(), index_of(track), true)->image_id = cover;

  struct Case {
    int mode;  // 0: added again
    uint32_t key32;
    std::string album;
  };
  const Case cases[] = {{0, 5, "Other album"}, {UPDATE_REFRESH, 6, "Third album"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    // Nothing is dirty after a reopen: the refresh itself has to mark.
    reopen();
    TrackFields fields = song("Music", "Song", c.album);
    fields.title = c.album + " title";
    fields.key32 = c.key32;
    if (c.mode == 0) {
      EXPECT_EQ(add(db_, track_record(fields)), track);
    } else {
      EXPECT_EQ(update(c.mode, track_record(fields), track), 0);
      // An explicit refresh rebuilds the track lists, whereas adding the track again leaves it out
      // of them.
      EXPECT_TRUE(listed(11, 0x0004, track));
    }
    reopen();
    const DetailRecord& r = detail(track);
    EXPECT_EQ(title_of(track), u16(fields.title));
    EXPECT_EQ(r.key32, c.key32);
    EXPECT_EQ(r.marks, MARK_RECYCLED | 1);
    EXPECT_EQ(r.image_id, cover);
    EXPECT_EQ(r.child_count, 1u);
    EXPECT_EQ(field_text(attribute(r.low_id).name, kAttributeNameUnits), u16(c.album));
    EXPECT_EQ(attribute(r.low_id).ref_count, 1);
  }
}

// The depth change of the moved folder is applied to its whole tree. C goes from 3 to 1, a shift
// of -2, so D and t go from 4 to 2 and u from 5 to 3. E lies outside the tree and keeps 2.
TEST_F(AddTest, MovingAFolderShiftsTheDepthsOfItsTree) {
  add(db_, folder_record("", "A"));
  add(db_, folder_record("A", "B"));
  const ItemId c = add(db_, folder_record("A\\B", "C"));
  const ItemId d = add(db_, folder_record("A\\B\\C", "D"));
  const ItemId t = add(db_, track_record(song("A\\B\\C", "t")));
  const ItemId u = add(db_, track_record(song("A\\B\\C\\D", "u")));
  const ItemId elsewhere = add(db_, folder_record("A", "E"));
  ASSERT_EQ(detail(c).depth, 3);
  // Folders exist but the list is still empty, so finding C in it after the move proves a rebuild.
  EXPECT_EQ(list_count(1, 0x0007), 0u);

  EXPECT_EQ(move(c, kFolderWord, ""), 0);
  EXPECT_EQ(detail(c).parent, ROOT_ID);
  EXPECT_EQ(detail(c).depth, 1);
  EXPECT_EQ(detail(d).depth, 2);
  EXPECT_EQ(detail(t).depth, 2);
  EXPECT_EQ(detail(u).depth, 3);
  EXPECT_EQ(detail(elsewhere).depth, 2);
  EXPECT_EQ(id_at("c\\d\\u"), u);
  ItemId id = 0;
  EXPECT_EQ(get_id("A\\B\\C", &id), TUNEX_E_NOT_FOUND);
  EXPECT_EQ(detail(id_at("A\\B")).child_count, 1u) << "moves leave child counts alone";
  EXPECT_TRUE(listed(1, 0x0007, c)) << "the folder lists are rebuilt";
  // Moving a folder does not rebuild the track lists, even though tracks moved along with it.
  EXPECT_EQ(list_count(11, 0x0004), 0u);

  EXPECT_EQ(move(t, kTrackWord, "A\\E"), 0);
  EXPECT_EQ(detail(t).parent, elsewhere);
  EXPECT_EQ(detail(t).depth, 3);
  EXPECT_EQ(id_at("A\\E\\t"), t);
}

// Moves can stack folders as deep as the list is long; shifting such a
// tree must not need the host's stack.
TEST_F(AddTest, MovingATreeAsDeepAsTheListShiftsItWhole) {
  constexpr int kDepth = 60000;
  add(db_, folder_record("", "New"));
  const ItemId top = add(db_, folder_record("", "top"));
  ItemId deepest = top;
  for (int depth = 1; depth < kDepth; ++depth) {
    // Folders are attached by their parent's id, so no path of tens of thousands of steps has to
    // be written. With top at depth 1, the 59999 folders added here bring the deepest one to
    // 60000.
    deepest = put_detail(db_, KIND_FOLDER, deepest, u"f").id;
  }
  ASSERT_EQ(detail(deepest).depth, kDepth);
  EXPECT_EQ(move(top, kFolderWord, "New"), 0);
  // Under New, top goes from depth 1 to 2, and the same shift of 1 must reach the far end of the
  // chain.
  EXPECT_EQ(detail(top).depth, 2);
  EXPECT_EQ(detail(deepest).depth, kDepth + 1);
}

// Every live item's path, as TUNEX_get_path gives it, leads TUNEX_get_id
// back to the item, or to the track or image above it, where a path ends.
void expect_every_path_found(int db) {
  // Siblings must not share a name, even across kinds. Their paths would be equal, and the lookup
  // would return the folder or track first and fail the check for the other.
  DbSlot& slot = *open_slot(db);
  for (int32_t g = 0; g < list_total(slot.details, kDetailList); ++g) {
    const DetailRecord& record = *detail_at(slot, g, false);
    // Slots of deleted items stay within the total and have to be passed over.
    if (!is_item_kind(record.kind)) continue;
    const ItemId id = make_id(kind_of(record.kind), g);
    ItemId expected = id;
    // Climbs to the root and keeps the last track or image met, which is the topmost one, because
    // a lookup coming down from the root stops there. For A\Song\cover the expected id is Song's.
    for (ItemId above = record.parent; above != ROOT_ID;) {
      const DetailRecord& parent = *detail_at(slot, index_of(above), false);
      if (parent.kind != kFolderWord) expected = above;
      above = parent.parent;
    }
    uint16_t path[kPathUnits] = {};
    ASSERT_EQ(TUNEX_get_path(db, id, path), 0) << id;
    ItemId found = 0;
    EXPECT_EQ(TUNEX_get_id(db, path, &found), 0) << id;
    EXPECT_EQ(found, expected) << id;
  }
}

// A move carries the whole tree below the item: children in slots stored
// before it, items under a track, and whatever kind the host's record names.
TEST_F(AddTest, AMoveShiftsEverythingUnderTheItemWhereverItIsStored) {
  const ItemId old = add(db_, folder_record("", "Old"));
  add(db_, folder_record("", "A"));
  const ItemId b = add(db_, folder_record("A", "B"));
  ASSERT_EQ(TUNEX_delete_file(db_, old), 0);
  // Takes Old's slot, before its parent B.
  const ItemId reused = add(db_, folder_record("A\\B", "c"));
  // Makes sure the slot really was reused. Otherwise the child would lie after its parent, and a
  // single forward pass over the records could pass this test.
  ASSERT_LT(index_of(reused), index_of(b));
  const ItemId inner = add(db_, track_record(song("A\\B\\c", "t")));
  const ItemId song_id = add(db_, track_record(song("A", "Song")));
  const ItemId cover = add(db_, image_record("A\\Song", "cover"));
  ASSERT_EQ(detail(cover).depth, 3);

  // B goes from depth 2 to 1, so c goes from 3 to 2 and the track inside it from 4 to 3.
  EXPECT_EQ(move(b, kFolderWord, ""), 0);
  EXPECT_EQ(detail(b).depth, 1);
  EXPECT_EQ(detail(reused).depth, 2);
  EXPECT_EQ(detail(inner).depth, 3);
  EXPECT_EQ(id_at("B\\c\\t"), inner);

  EXPECT_EQ(move(song_id, kTrackWord, ""), 0);
  EXPECT_EQ(detail(song_id).depth, 1);
  EXPECT_EQ(detail(cover).depth, 2);

  // The host calls the folder an image: nothing is rebuilt, but its tree moves.
  EXPECT_EQ(move(b, kImageWord, "A"), 0);
  // B is back at depth 2 under A, which puts c at 3 and its track at 4 again.
  EXPECT_EQ(detail(reused).depth, 3);
  EXPECT_EQ(detail(inner).depth, 4);
  expect_every_path_found(db_);
}

TEST_F(AddTest, MovingAnImageRebuildsNothing) {
  const ItemId folder = add(db_, folder_record("", "Music"));
  const ItemId image = add(db_, image_record("", "Cover"));
  EXPECT_EQ(move(image, kImageWord, "Music"), 0);
  EXPECT_EQ(detail(image).parent, folder);
  EXPECT_EQ(detail(image).depth, 2);
  // The folder Music would be an entry of this list after a rebuild, so an empty list shows that
  // none was run.
  EXPECT_EQ(list_count(1, 0x0007), 0u);
}

// An item placed below itself would form a ring of parents that no climb to the root could leave.
// The track and image cases hit the same rule through path resolution: "Pic\beyond" stops at Pic,
// which is the item being moved.
TEST_F(AddTest, MovesIntoTheItemsOwnTreeAreRefused) {
  const ItemId a = add(db_, folder_record("", "A"));
  const ItemId b = add(db_, folder_record("A", "B"));
  add(db_, folder_record("A\\B", "C"));
  const ItemId t = add(db_, track_record(song("A", "t")));
  const ItemId pic = add(db_, image_record("", "Pic"));
  struct Case {
    ItemId id;
    uint32_t kind;
    std::string path;
  };
  const Case cases[] = {
      {a, kFolderWord, "A"},   {a, kFolderWord, "A\\B\\C"},      {b, kFolderWord, "a\\b\\c"},
      {t, kTrackWord, "A\\t"}, {pic, kImageWord, "Pic\\beyond"},
  };
  for (const Case& c : cases) {
    // A copy, because detail() returns a reference to the live record and would show any change on
    // both sides of the comparison.
    const DetailRecord before = detail(c.id);
    EXPECT_EQ(move(c.id, c.kind, c.path), TUNEX_E_ARGUMENT) << c.path;
    EXPECT_EQ(detail(c.id).parent, before.parent) << c.path;
    EXPECT_EQ(detail(c.id).depth, before.depth) << c.path;
  }
  EXPECT_EQ(move(b, kFolderWord, "A"), 0) << "its own parent is no descendant";
}

// A folder's title is not taken, and an empty title leaves a track's old one in place. The lists
// follow what changed: track lists are rebuilt when a track's title was taken, folder lists for a
// renamed folder or track, and neither for an image.
TEST_F(AddTest, RenameTakesTheNameAndANonEmptyTrackTitle) {
  struct Case {
    PropatyRecord item;
    std::string title;
    std::u16string expected_title;
    bool folder_lists_rebuilt;
    bool track_lists_rebuilt;
  };
  PropatyRecord folder = folder_record("", "Folder");
  set_field(folder.title, kTitleUnits, u"Folder title");
  const Case cases[] = {
      {track_record(song("", "Song")), "New title", u"New title", true, true},
      {track_record(song("", "Song")), "", u"Title of Song", true, false},
      {folder, "New title", u"Folder title", true, false},
      {image_record("", "Cover"), "New title", u"", false, false},
  };
  // Each case opens a database of its own through db_, so that its lists start empty and a rebuild
  // by one case cannot show up in the next.
  TUNEX_close(db_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << std::hex << c.item.kind << " title " << c.title);
    ScratchFolder folder_of_case;
    ASSERT_EQ(TUNEX_open(folder_of_case.folder().c_str(), &db_), 0);
    // With another folder and track present, a rebuilt list is not empty whatever the case adds.
    // Without them the image case would see zero entries even after a rebuild.
    add(db_, folder_record("", "Other"));
    add(db_, track_record(song("", "Other track")));
    const ItemId id = add(db_, c.item);
    PropatyRecord rename = c.item;
    set_field(rename.name, kNameUnits, u"Renamed");
    set_field(rename.title, kTitleUnits, u16(c.title));
    EXPECT_EQ(update(UPDATE_RENAME, rename, id), 0);
    EXPECT_EQ(name_of(id), u"Renamed");
    EXPECT_EQ(title_of(id), c.expected_title);
    EXPECT_EQ(list_count(1, 0x0007) != 0, c.folder_lists_rebuilt);
    EXPECT_EQ(list_count(11, 0x0004) != 0, c.track_lists_rebuilt);
    // Closed before the scratch folder of this case goes out of scope.
    TUNEX_close(db_);
  }
}

// An update checks its mode, the record's kind, the new path and the id, and a refusal must leave
// the stored records as they were.
TEST_F(AddTest, UpdatesRefuseBadModesKindsAndIds) {
  const ItemId folder = add(db_, folder_record("", "Music"));
  const ItemId track = add(db_, track_record(song("Music", "Song")));
  const ItemId gone = add(db_, track_record(song("Music", "Gone")));
  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  // Indexes run from 0 to the total less one, so the total itself is the first index without a
  // record.
  const int32_t past_end = list_total(slot().details, kDetailList);
  PropatyRecord odd = folder_record("", "Odd");
  odd.kind = 0x05000000;
  struct Case {
    const char* what;
    int mode;
    PropatyRecord record;
    ItemId id;
    int result;
  };
  const Case cases[] = {
      {"mode 4", 4, track_record(song("", "Song")), track, TUNEX_E_ARGUMENT},
      {"mode 0", 0, track_record(song("", "Song")), track, TUNEX_E_ARGUMENT},
      {"refresh of a folder", UPDATE_REFRESH, folder_record("", "Music"), folder, TUNEX_E_ARGUMENT},
      {"move with a playlist kind", UPDATE_MOVE, odd, folder, TUNEX_E_ARGUMENT},
      {"rename with a playlist kind", UPDATE_RENAME, odd, folder, TUNEX_E_ARGUMENT},
      {"move to nowhere", UPDATE_MOVE, folder_record("Nowhere", ""), folder, TUNEX_E_NOT_FOUND},
      {"id past the end", UPDATE_RENAME, folder_record("", "X"), make_id(KIND_FOLDER, past_end),
       TUNEX_E_NOT_FOUND},
      {"id with index part 0", UPDATE_RENAME, folder_record("", "X"), kFolderWord,
       TUNEX_E_NOT_FOUND},
      {"move of a deleted track", UPDATE_MOVE, track_record(song("", "Gone")), gone,
       TUNEX_E_NOT_FOUND},
      {"rename of a deleted track", UPDATE_RENAME, track_record(song("", "Back")), gone,
       TUNEX_E_NOT_FOUND},
      {"refresh of a deleted track", UPDATE_REFRESH, track_record(song("Music", "Gone")), gone,
       TUNEX_E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update(c.mode, c.record, c.id), c.result) << c.what;
  }
  // Checked once after the whole table: the folder keeps its name and parent, no slot was added,
  // and the deleted track's slot is still free, so no refused update brought it back.
  EXPECT_EQ(name_of(folder), u"Music");
  EXPECT_EQ(detail(folder).parent, ROOT_ID);
  EXPECT_EQ(list_total(slot().details, kDetailList), past_end);
  EXPECT_EQ(detail(gone).kind, kFreeWord);
  EXPECT_EQ(update(0x10000 | UPDATE_RENAME, folder_record("", "Pop"), folder), 0)
      << "the mode is taken as 16 bits";
  EXPECT_EQ(name_of(folder), u"Pop");
}

// Records are added in order and there is no rollback. The one before the failure stays, and the
// one after it is not tried.
TEST_F(AddTest, AddingStopsAtTheFirstRecordThatFails) {
  PropatyRecord odd = folder_record("", "Odd");
  odd.kind = 0x05000000;
  struct Case {
    const char* what;
    PropatyRecord bad;
    int result;
  };
  const Case cases[] = {
      {"kind that names no item", odd, TUNEX_E_ARGUMENT},
      {"path that names nothing", folder_record("Nowhere", "X"), TUNEX_E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The first folder's name includes the case's description. With the same name in both cases,
    // the second run would find the existing folder and the total would not grow by one.
    std::vector<PropatyRecord> records = {folder_record("", std::string("First ") + c.what), c.bad,
                                          folder_record("", "Never")};
    // Ids preset this way show which records the call got to: the failing one and the one after it
    // keep the value.
    for (PropatyRecord& r : records) r.id = kUnwritten;
    const int32_t total = list_total(slot().details, kDetailList);
    EXPECT_EQ(TUNEX_add_propaty_file(db_, 3, records.data()), c.result) << c.what;
    EXPECT_EQ(list_total(slot().details, kDetailList), total + 1) << c.what;
    EXPECT_EQ(kind_of(records[0].id), KIND_FOLDER) << c.what;
    EXPECT_EQ(records[1].id, kUnwritten) << c.what;
    EXPECT_EQ(records[2].id, kUnwritten) << c.what;
  }
}

TEST_F(AddTest, RunningOutOfMemoryWhileFilingATrackReportsIt) {
  const ItemId music = add(db_, folder_record("", "Music"));
  std::vector<PropatyRecord> records;
  // A hundred different genres give the top list a hundred values, while the shared artist and
  // album add no further values to the low list.
  for (int i = 0; i < 100; ++i) {
    records.push_back(track_record(
        {"Music", "t" + std::to_string(i), "", "Genre " + std::to_string(i), "Artist", "Album"}));
  }
  ASSERT_EQ(TUNEX_add_propaty_file(db_, 100, records.data()), 0);
  // The top list's loaded chunk is full: the next value needs a new chunk.
  platform::FaultPlan plan;
  // Set to the first allocation after the plan is installed, which here is the chunk for the new
  // top value.
  plan.fail_allocation_at = 1;
  platform::fault_install(plan);
  PropatyRecord record = track_record({"Music", "t100", "", "Genre 100", "Artist", "Album"});
  EXPECT_EQ(TUNEX_add_propaty_file(db_, 1, &record), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  // The failure comes after the track has its record and id but before its folder is updated, so
  // Music still counts 100 children and not 101.
  EXPECT_EQ(kind_of(record.id), KIND_TRACK);
  EXPECT_EQ(detail(music).child_count, 100u);
}

// The item is put in its new place before memory is needed for shifting the tree below it. The
// call reports the failure, yet B already has depth 1, while C keeps the 3 it had under A\B.
TEST_F(AddTest, RunningOutOfMemoryWhileShiftingAMovedTreeKeepsTheMove) {
  add(db_, folder_record("", "A"));
  const ItemId b = add(db_, folder_record("A", "B"));
  const ItemId c = add(db_, folder_record("A\\B", "C"));
  platform::FaultPlan plan;
  plan.fail_allocation_at = 1;
  platform::fault_install(plan);
  EXPECT_EQ(move(b, kFolderWord, ""), TUNEX_E_NO_MEMORY);
  platform::fault_clear();
  EXPECT_EQ(detail(b).depth, 1);
  EXPECT_EQ(detail(c).depth, 3);
}

// Bad slots and null pointers: tests/api/arguments_test.cpp.
TEST_F(AddTest, NoRecordsNeedNoArray) {
  EXPECT_EQ(TUNEX_add_propaty_file(db_, 0, nullptr), 0);
  // A total of 0 also shows that the root has no detail record, so code that climbs through
  // parents has to stop at ROOT_ID instead of reading it.
  EXPECT_EQ(list_total(slot().details, kDetailList), 0);
}

TEST_F(AddTest, ALargeCatalogueSurvivesUpdateAndReopen) {
  constexpr int kFolders = 10;
  constexpr int kTracks = 3000;
  std::vector<PropatyRecord> records;
  for (int f = 0; f < kFolders; ++f) {
    // Folders go ahead of the tracks because the records are added in order, and a track whose
    // path names nothing yet would stop the whole call.
    records.push_back(folder_record("", "Folder " + std::to_string(f)));
  }
  for (int t = 0; t < kTracks; ++t) {
    const std::string n = std::to_string(t);
    records.push_back(
        track_record({"Folder " + std::to_string(t % kFolders), "Track " + n, "Title " + n,
                      "Genre " + std::to_string(t % 3), "Artist " + std::to_string(t % 30),
                      "Album " + std::to_string(t % 300)}));
  }
  ASSERT_EQ(TUNEX_add_propaty_file(db_, static_cast<uint32_t>(records.size()), records.data()), 0);
  const ItemId last = records.back().id;
  // Slots are handed out one after another in an empty database, so the last of 3010 records has
  // index 3009.
  EXPECT_EQ(index_of(last), kFolders + kTracks - 1);
  ASSERT_EQ(rebuild_all_lists(slot()), 0);

  // Track 2999 was in Album 299, and the refresh moves it to a genre, artist and album not used
  // before. The counts checked below belong to Track 0's values and are not affected.
  TrackFields fields = {"Folder 9", "Track 2999", "Retitled", "Genre 9", "Artist", "Album"};
  EXPECT_EQ(update(UPDATE_REFRESH, track_record(fields), last), 0);
  reopen();

  EXPECT_EQ(id_at("folder 9\\track 2999"), last);
  EXPECT_EQ(title_of(last), u"Retitled");
  EXPECT_EQ(id_at("Folder 3\\Track 1503"), records[kFolders + 1503].id);
  // 3000 tracks spread over 10 folders give 300 in each.
  EXPECT_EQ(detail(id_at("Folder 0")).child_count, 300u);
  // Album 0 holds tracks 0, 300 and so on up to 2700, which makes 10. Artist 0 also counts 10, but
  // those are albums: 0, 30 and so on up to 270.
  const ItemId album = detail(records[kFolders].id).low_id;
  EXPECT_EQ(attribute(album).ref_count, 10);
  EXPECT_EQ(attribute(detail(records[kFolders].id).mid_id).ref_count, 10);
  EXPECT_TRUE(listed(11, 0x0004, last));
}

}  // namespace
}  // namespace tunex::test
