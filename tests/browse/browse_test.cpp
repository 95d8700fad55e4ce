/*
 * Drives the exported folder-view calls against a scratch database: open picks a list and a run of
 * entries in it, the two find calls page through that run, and close ends the view. BrowseTest
 * opens the database and keeps the cursors its open helper makes, so that teardown can close them.
 * One derived fixture builds a small catalogue through add and a rebuild; the other writes lists
 * and records directly, which allows split runs or ids with no record. Outputs are filled with
 * marker values beforehand, so a check can tell what a call left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "browse/views.h"
#include "details/detail.h"
#include "index/lists.h"
#include "slots/slots.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/records.h"
#include "support/scratch.h"

namespace tunex::test {
namespace {

// Put into 32-bit outputs before a call; finding it afterwards shows that the call wrote nothing
// there. Zero would not do, since it is a valid count.
constexpr uint32_t kUnwritten = 0xDEADBEEF;
// Differs from the terminator 0, so the end of a written name can be told from the units behind
// it.
constexpr uint16_t kUntouched = 0xAAAA;

FolderItem blank_item() {
  return {kUnwritten, kUnwritten};
}
// The whole name array is filled, not just its first unit, so that a test can also check the units
// past the terminator.
FolderItem2 blank_item2() {
  FolderItem2 item;
  item.id = kUnwritten;
  item.marks = kUnwritten;
  std::fill(std::begin(item.name), std::end(item.name), kUntouched);
  return item;
}

class BrowseTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
  }
  void TearDown() override {
    // Runs before the base teardown. Slot 0 is passed whatever db_ holds by then, and a cursor
    // whose view has gone stale can still be closed, as StaleViewsAreRefused checks.
    for (FolderCursor* cursor : open_) TUNEX_close_folder(0, cursor);
    LibraryTest::TearDown();
  }

  // Call it only while db_ is open: open_slot gives null for a closed slot.
  DbSlot& slot() { return *open_slot(db_); }

  // Opens a view expected to succeed; the fixture closes it at the end.
  FolderCursor* open(ItemId id, int flags, uint32_t* count = nullptr) {
    // Starts as the marker, so a caller of a failed open that left the count alone gets kUnwritten
    // and not a believable 0.
    uint32_t n = kUnwritten;
    FolderCursor* cursor = nullptr;
    EXPECT_EQ(TUNEX_open_folder(db_, id, flags, &n, &cursor), 0);
    if (cursor != nullptr) open_.push_back(cursor);
    if (count != nullptr) *count = n;
    return cursor;
  }
  void close(FolderCursor* cursor) {
    EXPECT_EQ(TUNEX_close_folder(db_, cursor), 0);
    open_.erase(std::find(open_.begin(), open_.end(), cursor));
  }

  // Every id the view still returns, paging with `capacity`.
  template <typename Item>
  std::vector<ItemId> ids_by(int (*find)(int, FolderCursor*, uint32_t*, Item*),
                             FolderCursor* cursor, uint32_t capacity) {
    std::vector<ItemId> out;
    std::vector<Item> items(capacity);
    // The count goes in as the capacity and comes out as the number of items filled, so it must be
    // set again before each call. A page of 0 ends the loop: with capacity 16 and five entries the
    // pages are 5 and 0. Each page must also return status 0, so lists ending in a missing record
    // can't be read this way.
    for (uint32_t n = capacity; n != 0;) {
      n = capacity;
      EXPECT_EQ(find(db_, cursor, &n, items.data()), 0);
      for (uint32_t i = 0; i < n; ++i) out.push_back(items[i].id);
    }
    return out;
  }
  // Reads from the cursor's present position and leaves the view used up; a further reading from
  // the start needs a new open.
  std::vector<ItemId> ids(FolderCursor* cursor) { return ids_by(TUNEX_find_folder, cursor, 16); }
  std::vector<ItemId> ids2(FolderCursor* cursor) { return ids_by(TUNEX_find_folder2, cursor, 16); }

  int db_ = -1;
  // Holds just the cursors made by open(). A test that calls TUNEX_open_folder itself must close
  // what it gets.
  std::vector<FolderCursor*> open_;
};

// A catalogue added and rebuilt through the exported functions:
//   A/ (B/ (t2), t1, t3), C/
// t1: Rock, Ann, First; t2: Rock, Bob, Second; t3: Jazz, Ann, First.
class CatalogueBrowseTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    a_ = add(db_, folder_record("", "A"));
    b_ = add(db_, folder_record("A", "B"));
    c_ = add(db_, folder_record("", "C"));
    t1_ = add(db_, track_record({.path = "A",
                                 .name = "t1",
                                 .title = "One",
                                 .top = "Rock",
                                 .mid = "Ann",
                                 .low = "First"}));
    t2_ = add(db_, track_record({.path = "A\\B",
                                 .name = "t2",
                                 .title = "Two",
                                 .top = "Rock",
                                 .mid = "Bob",
                                 .low = "Second"}));
    t3_ = add(db_, track_record({.path = "A",
                                 .name = "t3",
                                 .title = "Three",
                                 .top = "Jazz",
                                 .mid = "Ann",
                                 .low = "First"}));
    ASSERT_EQ(TUNEX_reset_node(db_), 0);
    // A copy taken after the rebuild, so its attribute ids are the ones the rebuilt lists use; the
    // tests pass them as keys to open.
    track1_ = *detail_at(slot(), index_of(t1_), false);
  }

  ItemId a_, b_, c_, t1_, t2_, t3_;
  DetailRecord track1_;
};

// The high byte of an id is its kind. With a low part of 0 the id asks for the whole list of that
// kind, or the top level for folders; any other low part narrows a list to the entries under that
// value. Flags decide between lists: a top value opened with 0x0004 shows its top-mid values, with
// 0x0044 its tracks.
TEST_F(CatalogueBrowseTest, OpenChoosesTheListAndNarrowsIt) {
  const DetailRecord& t = track1_;
  struct Case {
    const char* what;
    ItemId id;
    int flags;
    uint16_t kind;
    // The flags of the list that was chosen, which can differ from those passed in: 0x0004 on a
    // folder finds the list 0x0007, and 0x0010 on a low value finds the track list 0x0110. Bits
    // above the low 16 are dropped, so 0x10008 finds 0x0008.
    uint16_t list_flags;
    // Follows from the three tracks. They make three top-mid pairs, Rock/Ann, Rock/Bob and
    // Jazz/Ann, but two mid-low pairs, because t1 and t3 share Ann/First.
    uint32_t count;
  } cases[] = {
      {"the top level", 0x01000000, 0x0004, 1, 0x0007, 2},
      {"a folder by name", a_, 0x0004, 1, 0x0007, 3},
      {"a folder by key32", a_, 0x0008, 1, 0x000B, 3},
      {"a sub-folder", b_, 0x0010, 1, 0x0013, 1},
      {"an empty folder", c_, 0x0004, 1, 0x0007, 0},
      {"all top values", 0x02000000, 0x0004, 2, 0x0004, 2},
      {"a top value's top-mid values", t.top_id, 0x0004, 6, 0x0007, 2},
      {"a top value's tracks", t.top_id, 0x0044, 11, 0x0044, 2},
      {"all mid values", 0x03000000, 0x0004, 3, 0x0004, 2},
      {"a mid value's mid-low values", t.mid_id, 0x0004, 7, 0x0007, 1},
      {"a mid value's tracks", t.mid_id, 0x0088, 11, 0x0088, 2},
      {"all low values", 0x04000000, 0x0004, 4, 0x0004, 2},
      {"a low value's tracks", t.low_id, 0x0010, 11, 0x0110, 2},
      {"all top-mid values", 0x06000000, 0x0007, 6, 0x0007, 3},
      {"a top-mid value's top-mid-low values", t.top_mid_id, 0x0004, 8, 0x0007, 1},
      {"a top-mid value's tracks", t.top_mid_id, 0x0404, 11, 0x0404, 1},
      {"all mid-low values", 0x07000000, 0x0007, 7, 0x0007, 2},
      {"a mid-low value's tracks", t.mid_low_id, 0x0004, 11, 0x0804, 2},
      {"all top-mid-low values", 0x08000000, 0x0007, 8, 0x0007, 3},
      {"a top-mid-low value's tracks", t.top_mid_low_id, 0x0008, 11, 0x1008, 1},
      {"the playlists", 0x05000000, 0x0004, 5, 0x0004, 0},
      {"a playlist's members", 0x05000001, 0x0004, 11, 0x0204, 0},
      {"the bookmark list", 0x09000000, 0x0004, 9, 0x0004, 0},
      {"the recycle list", 0x0A000000, 0x0004, 10, 0x0004, 0},
      {"the bookmark kind with an index", 0x09000001, 0x0004, 11, 0x0204, 0},
      {"the recycle kind with an index", 0x0A000001, 0x0008, 11, 0x0208, 0},
      {"all tracks", 0x0B000000, 0x0004, 11, 0x0004, 3},
      {"flags above 16 bits", 0x0B000000, 0x10008, 11, 0x0008, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t count = kUnwritten;
    const FolderCursor* cursor = open(c.id, c.flags, &count);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->key, c.id);
    EXPECT_EQ(cursor->list_kind, c.kind);
    EXPECT_EQ(cursor->list_flags, c.list_flags);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(cursor->count, c.count);
    EXPECT_EQ(cursor->position, cursor->first);
  }
}

// Two refusals are told apart. TUNEX_E_NO_LIST means that no list matches the id and flags;
// TUNEX_E_ARGUMENT means a bad slot, or an id with an index whose kind can't be opened as a view.
// So 0x0C000000 gives the first and 0x0C000001 the second, and id 0 and id 1 differ in the same
// way.
TEST_F(CatalogueBrowseTest, OpenRefusesWhatNoListShows) {
  struct Case {
    const char* what;
    int db;
    ItemId id;
    int flags;
    int result;
  } cases[] = {
      {"a top value by key32", db_, track1_.top_id, 0x0008, TUNEX_E_NO_LIST},
      {"all top-mid values by name only", db_, 0x06000000, 0x0004, TUNEX_E_NO_LIST},
      {"id 0", db_, 0, 0x0004, TUNEX_E_NO_LIST},
      {"the image kind", db_, 0x0C000000, 0x0004, TUNEX_E_NO_LIST},
      {"a track", db_, t1_, 0x0004, TUNEX_E_ARGUMENT},
      {"an image with an index", db_, 0x0C000001, 0x0004, TUNEX_E_ARGUMENT},
      {"kind 0 with an index", db_, 0x00000001, 0x0004, TUNEX_E_ARGUMENT},
      {"a slot that is not open", 1, 0x0B000000, 0x0004, TUNEX_E_ARGUMENT},
      {"a slot number beyond the two", 2, 0x0B000000, 0x0004, TUNEX_E_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t count = kUnwritten;
    // Any non-null address serves as the marker here; it is compared and not followed. Starting
    // from null would not tell an output left alone from one set to null.
    FolderCursor* cursor = reinterpret_cast<FolderCursor*>(&count);
    EXPECT_EQ(TUNEX_open_folder(c.db, c.id, c.flags, &count, &cursor), c.result);
    EXPECT_EQ(count, kUnwritten);
    EXPECT_EQ(cursor, reinterpret_cast<FolderCursor*>(&count));
  }
}

TEST_F(CatalogueBrowseTest, ViewsReturnTheirRunInListOrder) {
  EXPECT_EQ(ids(open(0x01000000, 0x0004)), (std::vector<ItemId>{a_, c_}));
  EXPECT_EQ(ids(open(a_, 0x0004)), (std::vector<ItemId>{b_, t1_, t3_}));
  EXPECT_EQ(ids(open(b_, 0x0004)), (std::vector<ItemId>{t2_}));
  EXPECT_EQ(ids(open(track1_.top_id, 0x0044)), (std::vector<ItemId>{t1_, t2_}));

  FolderCursor* first_tracks = open(track1_.low_id, 0x0004);
  FolderItem2 items[4] = {blank_item2(), blank_item2(), blank_item2(), blank_item2()};
  uint32_t n = 4;
  ASSERT_EQ(TUNEX_find_folder2(db_, first_tracks, &n, items), 0);
  ASSERT_EQ(n, 2u);
  // For a track the name is its title, not its file name: these two are t1 and t3.
  EXPECT_EQ(field_text(items[0].name, 64), u"One");
  EXPECT_EQ(field_text(items[1].name, 64), u"Three");
}

// Starts with no catalogue: each test writes the records and lists it needs, including ones that a
// rebuild need not produce.
class ListBrowseTest : public BrowseTest {};

// A view is one unbroken run of entries whose second field is the opened key. An entry of level 0
// does not start the run even when its key matches, so in the second case the run begins at 1 with
// two entries. In the third, the entry at 2 has the key but lies behind a foreign one and is left
// out, giving a count of 1.
TEST_F(ListBrowseTest, NarrowingKeepsTheFirstRunOfTheKey) {
  const ItemId top = make_id(KIND_TOP, 0), other = make_id(KIND_TOP, 1);
  const ItemId a = make_id(KIND_TOP_MID, 0), b = make_id(KIND_TOP_MID, 1);
  const ItemId d = make_id(KIND_TOP_MID, 2);
  struct Case {
    const char* what;
    std::vector<IndexEntry> entries;
    uint32_t first;
    uint32_t count;
  } cases[] = {
      {"a run in the middle", {{2, other, d}, {2, top, a}, {2, top, b}, {2, other, d}}, 1, 2},
      {"a released value of level 0", {{0, top, d}, {2, top, a}, {2, top, b}}, 1, 2},
      {"only the first run", {{2, top, a}, {2, other, d}, {2, top, b}}, 0, 1},
      {"no entry of the key", {{2, other, a}, {2, other, b}}, 0, 0},
      {"an empty list", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list must be in place before the view is opened, because replacing a list makes the
    // views over it stale. Opening a top value with 0x0004 reads the top-mid list stored under
    // 0x0007.
    put_list(db_, KIND_TOP_MID, 0x0007, c.entries);
    uint32_t count = kUnwritten;
    const FolderCursor* cursor = open(top, 0x0004, &count);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(count, c.count);
    // Counted from the start of the whole list, not of the run; it is 0 when the run is empty.
    EXPECT_EQ(cursor->first, c.first);
    EXPECT_EQ(cursor->position, c.first);
  }
}

TEST_F(ListBrowseTest, PagingConsumesTheViewInSteps) {
  std::vector<ItemId> tracks;
  for (int i = 0; i < 5; ++i) tracks.push_back(put_detail(db_, KIND_TRACK, ROOT_ID, u"t").id);
  put_list(db_, KIND_TRACK, 0x0004, plain_entries(tracks));
  FolderCursor* cursor = open(0x0B000000, 0x0004);

  std::vector<ItemId> seen;
  std::vector<uint32_t> sizes;
  // One call more than the five entries need at two a page: the fourth shows that a used-up view
  // gives 0 items with status 0, not an error.
  for (int call = 0; call < 4; ++call) {
    // One element more than the capacity passed, so that a write past the capacity would show in
    // the last one.
    FolderItem items[3] = {blank_item(), blank_item(), blank_item()};
    uint32_t n = 2;
    EXPECT_EQ(TUNEX_find_folder(db_, cursor, &n, items), 0);
    sizes.push_back(n);
    for (uint32_t i = 0; i < n; ++i) seen.push_back(items[i].id);
    EXPECT_EQ(items[2].id, kUnwritten);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 2, 1, 0}));
  EXPECT_EQ(seen, tracks);
}

// Hidden entries are skipped before the capacity is tested. With no room at all, the call still
// moves from the unreferenced value at 0 to the shown one at 1, and stops there without consuming
// it.
TEST_F(ListBrowseTest, CapacityZeroStopsOnTheFirstEntryShown) {
  const ItemId gone = put_attribute(db_, KIND_TOP, u"Gone", 0).id;
  const ItemId kept = put_attribute(db_, KIND_TOP, u"Kept").id;
  put_list(db_, KIND_TOP, 0x0004, plain_entries({gone, kept}));
  FolderCursor* cursor = open(0x02000000, 0x0004);

  FolderItem item = blank_item();
  uint32_t n = 0;
  EXPECT_EQ(TUNEX_find_folder(db_, cursor, &n, &item), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(item.id, kUnwritten);
  EXPECT_EQ(cursor->position, 1u);
  EXPECT_EQ(ids(cursor), (std::vector<ItemId>{kept}));
}

// Mode 1 hides values whose reference count is 0, but the two find calls differ for top values:
// TUNEX_find_folder2 still returns them. For the low and top-mid-low values tested here both calls
// hide them, and in mode 0 both show them.
TEST_F(ListBrowseTest, ExecModeOneHidesValuesNoTrackReferences) {
  struct Case {
    uint8_t kind;
    uint16_t flags;
    uint16_t mode;
    bool find_shows;
    bool find2_shows;
  } cases[] = {
      {KIND_TOP, 0x0004, 1, false, true},          {KIND_TOP, 0x0004, 0, true, true},
      {KIND_LOW, 0x0004, 1, false, false},         {KIND_LOW, 0x0004, 0, true, true},
      {KIND_TOP_MID_LOW, 0x0007, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.kind} << " in mode " << c.mode);
    const ItemId before = put_attribute(db_, c.kind, u"a").id;
    // The last argument is the reference count; 0 makes this the value that mode 1 may hide. It
    // sits between two shown ones, so the skip happens in mid-page.
    const ItemId released = put_attribute(db_, c.kind, u"b", 0).id;
    const ItemId after = put_attribute(db_, c.kind, u"c").id;
    put_list(db_, c.kind, c.flags, plain_entries({before, released, after}));
    TUNEX_set_execmode(c.mode, 0);

    const std::vector<ItemId> all{before, released, after}, shown{before, after};
    // Each find call gets its own view, since reading one through uses it up.
    EXPECT_EQ(ids(open(make_id(c.kind, -1), c.flags)), c.find_shows ? all : shown);
    EXPECT_EQ(ids2(open(make_id(c.kind, -1), c.flags)), c.find2_shows ? all : shown);
  }
}

// A count of -1 marks a deleted playlist, while 0 is just an empty one and stays visible. Unlike
// the hiding of unreferenced values, this skip does not depend on the exec mode.
TEST_F(ListBrowseTest, DeletedPlaylistsAreSkippedByFindFolderOnly) {
  const ItemId mix = put_attribute(db_, KIND_PLAYLIST, u"Mix", 2).id;
  const ItemId gone = put_attribute(db_, KIND_PLAYLIST, u"Old", -1).id;
  const ItemId empty = put_attribute(db_, KIND_PLAYLIST, u"Empty", 0).id;
  put_list(db_, KIND_PLAYLIST, 0x0004, plain_entries({mix, gone, empty}));

  for (uint16_t mode : {0, 1}) {
    TUNEX_set_execmode(mode, 0);
    EXPECT_EQ(ids(open(0x05000000, 0x0004)), (std::vector<ItemId>{mix, empty}));
  }
  FolderItem2 items[4] = {blank_item2(), blank_item2(), blank_item2(), blank_item2()};
  uint32_t n = 4;
  ASSERT_EQ(TUNEX_find_folder2(db_, open(0x05000000, 0x0004), &n, items), 0);
  ASSERT_EQ(n, 3u);
  // The deleted playlist keeps its place between the other two.
  EXPECT_EQ(items[1].id, gone);
  EXPECT_EQ(field_text(items[1].name, 64), u"Old");
}

// One list mixes six kinds of element, to show which fields each gets. An element name has 64
// units including the terminator, so the longer titles and names are cut to 63. Marks are written
// for tracks alone, and an id with no record still takes up an element.
TEST_F(ListBrowseTest, ElementsCarryMarksAndNamesOfTheirKind) {
  const PutDetail track = put_detail(db_, KIND_TRACK, ROOT_ID, u"file");
  set_field(track.record->title, kTitleUnits, std::u16string(kTitleUnits, u't'));
  track.record->marks = MARK_RECYCLED | MARK_BOOKMARKED | 3;
  const PutDetail folder = put_detail(db_, KIND_FOLDER, ROOT_ID, std::u16string(80, u'f'));
  // Set so that the test can tell a folder's marks from the marker: the element must keep
  // kUnwritten, not receive 5.
  folder.record->marks = 5;
  const ItemId image = put_detail(db_, KIND_IMAGE, ROOT_ID, std::u16string(kNameUnits, u'i')).id;
  const ItemId value = put_attribute(db_, KIND_TOP, std::u16string(kAttributeNameUnits, u'v')).id;
  const ItemId playlist = put_attribute(db_, KIND_PLAYLIST, u"Mix").id;
  // No record is put at this index, so the read of it fails.
  const ItemId missing = make_id(KIND_TRACK, 50);
  const std::vector<ItemId> listed{track.id, folder.id, image, value, playlist, missing};
  put_list(db_, KIND_TRACK, 0x0004, plain_entries(listed));

  struct Expected {
    uint32_t marks;
    std::u16string name;
  } expected[] = {
      {MARK_RECYCLED | MARK_BOOKMARKED | 3, std::u16string(63, u't')},
      {kUnwritten, std::u16string(63, u'f')},
      {kUnwritten, std::u16string(63, u'i')},
      {kUnwritten, std::u16string(kAttributeNameUnits, u'v')},
      {kUnwritten, u"Mix"},
      {kUnwritten, u""},
  };
  constexpr size_t kCount = std::size(expected);

  FolderItem items[kCount];
  std::fill(std::begin(items), std::end(items), blank_item());
  uint32_t n = kCount;
  // The last read, of the missing track, decides the status.
  EXPECT_EQ(TUNEX_find_folder(db_, open(0x0B000000, 0x0004), &n, items), TUNEX_E_NOT_FOUND);
  ASSERT_EQ(n, kCount);

  FolderItem2 named[kCount];
  std::fill(std::begin(named), std::end(named), blank_item2());
  n = kCount;
  EXPECT_EQ(TUNEX_find_folder2(db_, open(0x0B000000, 0x0004), &n, named), TUNEX_E_NOT_FOUND);
  ASSERT_EQ(n, kCount);

  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].id, listed[i]);
    EXPECT_EQ(items[i].marks, expected[i].marks);
    EXPECT_EQ(named[i].id, listed[i]);
    EXPECT_EQ(named[i].marks, expected[i].marks);
    // Just the id is written for a missing record; the name does not even get a terminator, so the
    // length checks below can't apply.
    if (listed[i] == missing) {
      EXPECT_EQ(named[i].name[0], kUntouched);
      continue;
    }
    const size_t length = expected[i].name.size();
    EXPECT_EQ(std::u16string(named[i].name, named[i].name + length), expected[i].name);
    EXPECT_EQ(named[i].name[length], 0);
    // Nothing is padded behind the terminator: for Mix it stands at unit 3, and units 4 to 63 keep
    // their filling. For a name of 63 units the range is empty and the check holds by itself.
    EXPECT_TRUE(std::all_of(named[i].name + length + 1, std::end(named[i].name),
                            [](uint16_t u) { return u == kUntouched; }));
  }
}

// A failed read does not stop the page, and a later good read clears its error. A missing track
// followed by a good one gives 0, the reverse order gives TUNEX_E_NOT_FOUND, and both fill two
// elements. A caller can't take status 0 to mean that every record was found.
TEST_F(ListBrowseTest, StatusIsThatOfTheLastRead) {
  const ItemId track = put_detail(db_, KIND_TRACK, ROOT_ID, u"t").id;
  const ItemId missing = make_id(KIND_TRACK, 50);
  const ItemId value = put_attribute(db_, KIND_TOP, u"v").id;
  struct Case {
    std::vector<ItemId> listed;
    int find;
    int find2;
  } cases[] = {
      {{missing, track}, 0, 0},
      {{track, missing}, TUNEX_E_NOT_FOUND, TUNEX_E_NOT_FOUND},
      // find_folder reads no attribute record; find_folder2 does.
      {{missing, value}, TUNEX_E_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    put_list(db_, KIND_TRACK, 0x0004, plain_entries(c.listed));
    FolderItem items[2];
    FolderItem2 named[2];
    uint32_t n = 2;
    EXPECT_EQ(TUNEX_find_folder(db_, open(0x0B000000, 0x0004), &n, items), c.find);
    EXPECT_EQ(n, 2u);
    n = 2;
    EXPECT_EQ(TUNEX_find_folder2(db_, open(0x0B000000, 0x0004), &n, named), c.find2);
    EXPECT_EQ(n, 2u);
  }
}

// Each case opens a view, makes one change and then expects both find calls to refuse it. Closing
// and opening again does not revive an old cursor, even if the database gets the same slot number.
TEST_F(ListBrowseTest, StaleViewsAreRefused) {
  ScratchFolder other;
  auto reopen = [this] { db_ = open_scratch(); };
  struct Case {
    const char* what;
    std::function<void()> change;
    int db_used;  // -1: the cursor's own
  } cases[] = {
      {"a rebuild", [this] { TUNEX_reset_node(db_); }, -1},
      {"the list replaced", [this] { put_list(db_, KIND_TRACK, 0x0004, {}); }, -1},
      {"the slot closed", [this] { TUNEX_close(db_); }, -1},
      {"the slot closed and opened again",
       [&] {
         TUNEX_close(db_);
         reopen();
       },
       -1},
      {"the library destroyed", [] { TUNEX_destroy(); }, -1},
      {"the library initialised", [] { TUNEX_init(0); }, -1},
      {"initialised and opened again",
       [&] {
         TUNEX_init(0);
         reopen();
       },
       -1},
      {"another open database",
       [&] {
         int second = -1;
         TUNEX_open(other.folder().c_str(), &second);
       },
       1},
      {"a slot number beyond the two", [] {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have closed the slot or shut the library down, so the database is opened
    // again before records are put into it.
    if (open_slot(db_) == nullptr) reopen();
    const ItemId track = put_detail(db_, KIND_TRACK, ROOT_ID, u"t").id;
    put_list(db_, KIND_TRACK, 0x0004, plain_entries({track, track}));
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    // Opened without the fixture's helper, because the test closes this cursor itself below and
    // teardown must not see it.
    ASSERT_EQ(TUNEX_open_folder(db_, 0x0B000000, 0x0004, &count, &cursor), 0);
    // Kept because some changes open the database again and assign db_.
    const int own_db = db_;
    c.change();
    const int db = c.db_used < 0 ? own_db : c.db_used;

    FolderItem item = blank_item();
    FolderItem2 named = blank_item2();
    uint32_t n = 1;
    EXPECT_EQ(TUNEX_find_folder(db, cursor, &n, &item), TUNEX_E_ARGUMENT);
    // A refusal sets the count to 0, so a paging loop that looks just at the count still ends. The
    // item is left alone.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(item.id, kUnwritten);
    n = 1;
    EXPECT_EQ(TUNEX_find_folder2(db, cursor, &n, &named), TUNEX_E_ARGUMENT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(named.id, kUnwritten);
    // A stale cursor still has to be closed, and that succeeds even after the library was
    // destroyed or initialised again.
    EXPECT_EQ(TUNEX_close_folder(own_db, cursor), 0);
    // Frees the second slot for the next case; it is in use just after the case that opens another
    // database.
    TUNEX_close(1);
  }
}

TEST_F(ListBrowseTest, ChangesElsewhereLeaveAViewUsable) {
  const ItemId track = put_detail(db_, KIND_TRACK, ROOT_ID, u"t").id;
  put_list(db_, KIND_TRACK, 0x0004, plain_entries({track}));
  FolderCursor* cursor = open(0x0B000000, 0x0004);
  // Same kind but other flags, so this is a different list from the one the view reads. Replacing
  // the list under 0x0004 would have made the view stale.
  put_list(db_, KIND_TRACK, 0x0008, plain_entries({track}));
  TUNEX_set_execmode(0, 0);
  EXPECT_EQ(ids(cursor), (std::vector<ItemId>{track}));
}

TEST_F(ListBrowseTest, OnlyCursorsHandedOutAndNotClosedAreTaken) {
  put_list(db_, KIND_TRACK, 0x0004, plain_entries({put_detail(db_, KIND_TRACK, ROOT_ID, u"t").id}));
  uint32_t count = 0;
  FolderCursor* first = nullptr;
  FolderCursor* second = nullptr;
  ASSERT_EQ(TUNEX_open_folder(db_, 0x0B000000, 0x0004, &count, &first), 0);
  ASSERT_EQ(TUNEX_open_folder(db_, 0x0B000000, 0x0004, &count, &second), 0);
  // Equal in content to an open cursor but at another address. Its refusal shows that cursors are
  // recognised by address and not by what they hold.
  FolderCursor copy = *second;

  FolderItem item = blank_item();
  FolderItem2 named = blank_item2();
  uint32_t n = 1;
  EXPECT_EQ(TUNEX_find_folder(db_, &copy, &n, &item), TUNEX_E_ARGUMENT);
  EXPECT_EQ(n, 0u);
  n = 1;
  EXPECT_EQ(TUNEX_find_folder2(db_, &copy, &n, &named), TUNEX_E_ARGUMENT);
  EXPECT_EQ(TUNEX_close_folder(db_, &copy), TUNEX_E_ARGUMENT);

  // Closing the first leaves the second in the registry, and each goes once.
  EXPECT_EQ(TUNEX_close_folder(db_, first), 0);
  EXPECT_EQ(TUNEX_close_folder(db_, first), TUNEX_E_ARGUMENT);
  n = 1;
  EXPECT_EQ(TUNEX_find_folder(db_, second, &n, &item), 0);
  EXPECT_EQ(n, 1u);
  // The bad slot number is refused without closing anything, as the successful close that follows
  // shows.
  EXPECT_EQ(TUNEX_close_folder(2, second), TUNEX_E_ARGUMENT);
  EXPECT_EQ(TUNEX_close_folder(db_, second), 0);
  EXPECT_EQ(TUNEX_close_folder(db_, second), TUNEX_E_ARGUMENT);

  EXPECT_EQ(TUNEX_close_folder(db_, nullptr), TUNEX_E_ARGUMENT);
  n = 1;
  EXPECT_EQ(TUNEX_find_folder(db_, nullptr, &n, &item), TUNEX_E_ARGUMENT);
  // A null cursor leaves the count as it was, whereas a stale or unknown one sets it to 0.
  EXPECT_EQ(n, 1u);
}

}  // namespace
}  // namespace tunex::test
