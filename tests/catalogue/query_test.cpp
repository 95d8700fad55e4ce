/*
 * Checks what the queries on single items and the play counter return, and what they write or
 * leave alone in the caller's memory. The fixture opens a scratch database in db_ for each test.
 * Records are either put straight into the lists with put_detail and put_attribute, which allows
 * broken parents and completely filled fields, or added through the library as a host would. The
 * text queries go through ask(), which hands them a prefilled buffer and reduces it to an Answer;
 * the properties and the counter have other outputs and are called directly.
 */
#include "catalogue/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "details/detail.h"
#include "slots/slots.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/records.h"
#include "support/scratch.h"

namespace tunex::test {
namespace {

// Not zero, so that unwritten units are never taken for a NUL, and not a unit that occurs in the
// names used here.
constexpr uint16_t kUntouched = 0xAAAA;

// What a query wrote into a 256-unit buffer filled with kUntouched.
struct Answer {
  int result;
  std::u16string text;  // up to the NUL
  bool untouched;       // nothing was written
  bool clean_tail;      // nothing was written after the NUL
};

using Query = int (*)(int, ItemId, uint16_t*);

// Runs one text query and works out from the filler which units it wrote.
Answer ask(Query query, int db, ItemId id) {
  std::vector<uint16_t> buffer(kOutputUnits, kUntouched);
  // The query runs inside this initializer, so the buffer is already written when the checks below
  // read it. The defaults stand if no NUL is found: text that was never terminated gives an empty
  // string and a clean tail, and only `untouched` tells it from a buffer left alone.
  Answer answer{query(db, id, buffer.data()), u"", true, true};
  answer.untouched =
      std::all_of(buffer.begin(), buffer.end(), [](uint16_t u) { return u == kUntouched; });
  // A NUL in the last unit, as after a text of 255 units, leaves an empty tail, which counts as
  // clean.
  const auto nul = std::find(buffer.begin(), buffer.end(), 0);
  if (nul != buffer.end()) {
    answer.text.assign(buffer.begin(), nul);
    answer.clean_tail =
        std::all_of(nul + 1, buffer.end(), [](uint16_t u) { return u == kUntouched; });
  }
  return answer;
}

// Opens a database before each test and offers chain() to build nested folders without going
// through additions.
class QueryTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
  }

  // A chain of folders named `names`, top first, the last one the item.
  ItemId chain(const std::vector<std::u16string>& names) {
    ItemId parent = ROOT_ID;
    // The id of each new record is the parent of the next, so chain({A, B, song}) returns the id
    // of song. An empty list would give ROOT_ID back.
    for (const std::u16string& name : names) parent = put_detail(db_, KIND_FOLDER, parent, name).id;
    return parent;
  }

  // The open database; a test that closes and reopens it must store the new number here.
  int db_ = -1;
};

// For the names A, empty, t the walk starts with t, puts a separator before it for the empty name,
// and then A and a second separator, which gives two separators in a row. For A above an empty
// item nothing has been gathered when A is reached, so none is added.
TEST_F(QueryTest, PathJoinsTheNamesFromTheTopDown) {
  struct Case {
    std::vector<std::u16string> names;
    std::u16string path;
  } cases[] = {
      {{u"A"}, u"A"},
      {{u"A", u"t"}, u"A\\t"},
      {{u"A", u"B", u"song"}, u"A\\B\\song"},
      // The path is built from the item upward: a separator follows a name
      // only when a name that is not empty lies below it.
      {{u"A", u""}, u"A"},
      {{u"A", u"", u"t"}, u"A\\\\t"},
      {{u"", u"t"}, u"\\t"},
      {{std::u16string(kNameUnits, u'n')}, std::u16string(kNameUnits, u'n')},
  };
  // The chains of all cases pile up in one database. Several start with a folder A, which does no
  // harm because the walk follows parent ids and not names.
  for (const Case& c : cases) {
    const Answer answer = ask(TUNEX_get_path, db_, chain(c.names));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.text, c.path);
    EXPECT_TRUE(answer.clean_tail);
  }
}

TEST_F(QueryTest, PathOfAddedItemsIgnoresTheKindByte) {
  add(db_, folder_record("", "A"));
  add(db_, folder_record("A", "B"));
  const ItemId song = add(
      db_, track_record(
               {.path = "A\\B", .name = "song", .title = "Song", .top = "", .mid = "", .low = ""}));
  EXPECT_EQ(ask(TUNEX_get_path, db_, song).text, u"A\\B\\song");
  // The low 24 bits pick the record. Swapping the track's kind byte for 5 must still lead to the
  // same record and parents.
  EXPECT_EQ(ask(TUNEX_get_path, db_, (song & 0xFFFFFF) | 0x05000000).text, u"A\\B\\song");
}

// 172 + 83 = 255 units still leave room for the NUL in a buffer of 256. With 84 the path has 256
// units: the call reports TUNEX_E_PATH_TOO_LONG but still writes the first 255 and a NUL.
TEST_F(QueryTest, PathsOf256UnitsOrMoreAreCutTo255) {
  // Two folders of 85 units and their separators take 172 units.
  struct Case {
    size_t item_units;
    int result;
  } cases[] = {{82, 0}, {83, 0}, {84, TUNEX_E_PATH_TOO_LONG}, {85, TUNEX_E_PATH_TOO_LONG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item_units);
    const std::u16string top = std::u16string(85, u'a'), middle = std::u16string(85, u'b');
    const std::u16string item = std::u16string(c.item_units, u'c');
    const std::u16string full = top + u"\\" + middle + u"\\" + item;
    const Answer answer = ask(TUNEX_get_path, db_, chain({top, middle, item}));
    EXPECT_EQ(answer.result, c.result);
    // substr gives a shorter path whole, so the same line serves the paths of 254 and 255 units
    // that are not cut.
    EXPECT_EQ(answer.text, full.substr(0, 255));
    EXPECT_TRUE(answer.clean_tail);
  }
}

TEST_F(QueryTest, PathWalkEndsAtTheRootAtAnEmptyParentOrWithAnError) {
  // A parent whose low 24 bits are 0 names no record and ends the walk as the root does, so the
  // path is just x.
  const ItemId below_nothing = put_detail(db_, KIND_TRACK, 0x01000000, u"x").id;
  EXPECT_EQ(ask(TUNEX_get_path, db_, below_nothing).text, u"x");

  const ItemId orphan = put_detail(db_, KIND_TRACK, make_id(KIND_FOLDER, 500), u"x").id;
  const PutDetail looped = put_detail(db_, KIND_FOLDER, ROOT_ID, u"x");
  // Set after the record was made, because its id is not known before. The parents now never reach
  // the root, and only the limit on levels can end the walk.
  looped.record->parent = looped.id;
  for (ItemId id : {orphan, looped.id}) {
    const Answer answer = ask(TUNEX_get_path, db_, id);
    EXPECT_EQ(answer.result, TUNEX_E_NOT_FOUND);
    // Both walks fail after the item itself was found, so the name x must not have reached the
    // caller's buffer by then.
    EXPECT_TRUE(answer.untouched);
  }
  // Asked for directly, an id with low 24 bits of 0 is a bad argument whatever its kind byte,
  // although 0x01000000 was accepted as a parent above.
  for (ItemId id : {0u, 0x0B000000u, 0x01000000u}) {
    const Answer answer = ask(TUNEX_get_path, db_, id);
    EXPECT_EQ(answer.result, TUNEX_E_ARGUMENT);
    EXPECT_TRUE(answer.untouched);
  }
  // An index that is not 0 but lies past the list is a well-formed id, hence not found instead of
  // a bad argument.
  EXPECT_EQ(ask(TUNEX_get_path, db_, make_id(KIND_TRACK, 77)).result, TUNEX_E_NOT_FOUND);
}

// 128 names of one unit and 127 separators make 255 units, which just fit. 256 levels make 511
// units, cut to 255 with an error. One level more ends the walk before the root, which counts as
// not found and writes nothing.
TEST_F(QueryTest, PathWalkStopsAfter256Levels) {
  struct Case {
    size_t levels;
    int result;
    size_t units;
  } cases[] = {{128, 0, 255}, {256, TUNEX_E_PATH_TOO_LONG, 255}, {257, TUNEX_E_NOT_FOUND, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    const Answer answer =
        ask(TUNEX_get_path, db_, chain(std::vector<std::u16string>(c.levels, u"f")));
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.text.size(), c.units);
    EXPECT_EQ(answer.untouched, c.result == TUNEX_E_NOT_FOUND);
  }
}

TEST_F(QueryTest, NameDependsOnTheKindByte) {
  const PutDetail track = put_detail(db_, KIND_TRACK, ROOT_ID, u"file.mp3");
  // Title and file name differ, so the answer shows which of the two fields was read.
  set_field(track.record->title, kTitleUnits, u"Title");
  const PutDetail full_title = put_detail(db_, KIND_TRACK, ROOT_ID, u"full.mp3");
  // Fills the field to its last unit, leaving no NUL inside it; the reader has to stop at the
  // field's width and add the NUL itself.
  set_field(full_title.record->title, kTitleUnits, std::u16string(kTitleUnits, u't'));
  const ItemId folder = put_detail(db_, KIND_FOLDER, ROOT_ID, std::u16string(80, u'f')).id;
  const ItemId image = put_detail(db_, KIND_IMAGE, ROOT_ID, std::u16string(kNameUnits, u'i')).id;
  // Also a completely filled field, this time of 32 units in an attribute record.
  const ItemId top = put_attribute(db_, KIND_TOP, std::u16string(kAttributeNameUnits, u'g')).id;
  const ItemId leaf = put_attribute(db_, KIND_TOP_MID_LOW, u"Leaf").id;
  const ItemId playlist = put_attribute(db_, KIND_PLAYLIST, u"Mix").id;

  struct Case {
    const char* what;
    ItemId id;
    int result;
    std::u16string name;
  } cases[] = {
      {"a track gives its title", track.id, 0, u"Title"},
      {"a title of 64 units", full_title.id, 0, std::u16string(kTitleUnits, u't')},
      {"a folder's name is cut to 63", folder, 0, std::u16string(63, u'f')},
      {"an image's name of 86 units", image, 0, std::u16string(63, u'i')},
      {"a track read as a folder", (track.id & 0xFFFFFF) | 0x01000000, 0, u"file.mp3"},
      {"a category name of 32 units", top, 0, std::u16string(kAttributeNameUnits, u'g')},
      {"a low value", leaf, 0, u"Leaf"},
      {"a playlist", playlist, 0, u"Mix"},
      {"the bookmark kind", 0x09000001, TUNEX_E_NOT_FOUND, u""},
      {"the recycle kind", 0x0A000001, TUNEX_E_NOT_FOUND, u""},
      {"past the detail list", make_id(KIND_TRACK, 99), TUNEX_E_NOT_FOUND, u""},
      {"past the attribute list", make_id(KIND_TOP, 99), TUNEX_E_NOT_FOUND, u""},
      {"low 24 bits 0", 0x01000000, TUNEX_E_NOT_FOUND, u""},
  };
  // With its kind byte replaced by 1, the track's id still finds the same record but gives the
  // file name instead of the title. Low 24 bits of 0 are not found here, whereas TUNEX_get_path
  // calls them a bad argument.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = ask(TUNEX_get_name, db_, c.id);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.text, c.name);
    EXPECT_TRUE(answer.clean_tail);
    // The empty text and clean tail checked above would also fit a buffer written without a NUL;
    // this rules that out.
    if (c.result != 0) {
      EXPECT_TRUE(answer.untouched);
    }
  }
}

TEST_F(QueryTest, ImageOfATrackFallsBackToItsLowValue) {
  const ItemId folder = put_detail(db_, KIND_FOLDER, ROOT_ID, u"F").id;
  const ItemId cover = put_detail(db_, KIND_IMAGE, folder, u"cover.jpg").id;
  const ItemId art = put_detail(db_, KIND_IMAGE, folder, u"art.jpg").id;
  const PutAttribute low = put_attribute(db_, KIND_LOW, u"Album");
  // The low value has art.jpg while the tracks' own image is cover.jpg, so the path returned tells
  // which record supplied the image.
  low.record->image_id = art;
  const ItemId bare_low = put_attribute(db_, KIND_LOW, u"Other").id;
  const PutAttribute top = put_attribute(db_, KIND_TOP, u"Rock");
  top.record->image_id = cover;
  const ItemId bare_mid = put_attribute(db_, KIND_MID, u"Ann").id;
  const PutAttribute playlist = put_attribute(db_, KIND_PLAYLIST, u"Mix");
  playlist.record->image_id = art;

  // Puts a new track in folder F on every call; 0 stands for no image or no low value.
  auto track = [&](ItemId image, ItemId low_id) {
    const PutDetail made = put_detail(db_, KIND_TRACK, folder, u"t");
    made.record->image_id = image;
    made.record->low_id = low_id;
    return made.id;
  };
  struct Case {
    const char* what;
    ItemId id;
    int result;
    std::u16string path;
  } cases[] = {
      {"a track's own image", track(cover, 0), 0, u"F\\cover.jpg"},
      {"its own image before its value's", track(cover, low.id), 0, u"F\\cover.jpg"},
      {"its low value's image", track(0, low.id), 0, u"F\\art.jpg"},
      {"a low value without image", track(0, bare_low), TUNEX_E_ARGUMENT, u""},
      {"no low value", track(0, 0), TUNEX_E_ARGUMENT, u""},
      {"a low value past its list", track(0, make_id(KIND_LOW, 50)), TUNEX_E_NOT_FOUND, u""},
      {"a category value", top.id, 0, u"F\\cover.jpg"},
      {"a category value without image", bare_mid, TUNEX_E_ARGUMENT, u""},
      {"a playlist", playlist.id, 0, u"F\\art.jpg"},
      {"the bookmark kind", 0x09000001, TUNEX_E_NOT_FOUND, u""},
      {"a folder", folder, TUNEX_E_ARGUMENT, u""},
      {"an image", cover, TUNEX_E_ARGUMENT, u""},
      {"a kind beyond the image", 0x0D000001, TUNEX_E_ARGUMENT, u""},
      {"a track past the list", make_id(KIND_TRACK, 99), TUNEX_E_NOT_FOUND, u""},
  };
  // A track with image 0 goes on to its low value, and from that value's image_id to the path
  // F\art.jpg. When the chain ends without an image the answer is TUNEX_E_ARGUMENT; when an id on
  // the way points past its list it is TUNEX_E_NOT_FOUND. Folders and images are refused even
  // though they exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = ask(TUNEX_get_image, db_, c.id);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.text, c.path);
    if (c.result != 0) {
      EXPECT_TRUE(answer.untouched);
    }
  }
}

TEST_F(QueryTest, PropertiesOfATrackNameItsTopTreeValues) {
  // Three values, each the parent of the next. Their names have to appear as top, mid and low name
  // of the view.
  const ItemId top = put_attribute(db_, KIND_TOP, u"T").id;
  const ItemId top_mid = put_attribute(db_, KIND_TOP_MID, u"TM", 1, top).id;
  const ItemId top_mid_low =
      put_attribute(db_, KIND_TOP_MID_LOW, std::u16string(kAttributeNameUnits, u'x'), 1, top_mid)
          .id;
  // A name that fills its field. The view has to hold all 86 units, where TUNEX_get_name stops at
  // 63.
  const PutDetail track = put_detail(db_, KIND_TRACK, ROOT_ID, std::u16string(kNameUnits, u'n'));
  DetailRecord& r = *track.record;
  set_field(r.title, kTitleUnits, u"Title");
  r.top_id = top;
  r.top_mid_id = top_mid;
  r.top_mid_low_id = top_mid_low;
  // The track's values outside the top tree. M, L and ML must not show up in the view, which takes
  // its mid and low names from top_mid_id and top_mid_low_id.
  r.mid_id = put_attribute(db_, KIND_MID, u"M").id;
  r.low_id = put_attribute(db_, KIND_LOW, u"L").id;
  r.mid_low_id = put_attribute(db_, KIND_MID_LOW, u"ML", 1, r.mid_id).id;
  // Every number differs from the others, so two fields swapped in the copy would be noticed.
  r.key32 = 0x11223344;
  r.extra1 = 1;
  r.extra2 = 2;
  r.extra3 = 3;
  r.extra4 = 4;
  r.extra5 = 5;
  r.extra6 = 6;
  r.key16 = 0x7788;
  r.marks = MARK_BOOKMARKED | 3;

  PropatyView view;
  // With all bits set beforehand, zero0 and zero1 can read 0 only if the query wrote them.
  std::memset(&view, 0xFF, sizeof(view));
  ASSERT_EQ(TUNEX_get_propaty_file(db_, track.id, &view), 0);
  EXPECT_EQ(field_text(view.name, kNameUnits), std::u16string(kNameUnits, u'n'));
  EXPECT_EQ(field_text(view.title, kTitleUnits), u"Title");
  EXPECT_EQ(field_text(view.top_name, kAttributeNameUnits), u"T");
  EXPECT_EQ(field_text(view.mid_name, kAttributeNameUnits), u"TM");
  EXPECT_EQ(field_text(view.low_name, kAttributeNameUnits),
            std::u16string(kAttributeNameUnits, u'x'));
  EXPECT_EQ(view.key32, 0x11223344u);
  EXPECT_EQ(view.extra1, 1u);
  EXPECT_EQ(view.extra2, 2u);
  EXPECT_EQ(view.extra3, 3u);
  EXPECT_EQ(view.extra4, 4u);
  EXPECT_EQ(view.extra5, 5u);
  EXPECT_EQ(view.extra6, 6u);
  EXPECT_EQ(view.zero0, 0u);
  EXPECT_EQ(view.key16, 0x7788u);
  EXPECT_EQ(view.zero1, 0u);
  EXPECT_EQ(view.marks, MARK_BOOKMARKED | 3);
}

TEST_F(QueryTest, PropertiesOfAddedItems) {
  // The title is set on the record before it is added, so that the folder has one that differs
  // from its name.
  const ItemId folder = add(db_, [] {
    PropatyRecord record = folder_record("", "A", 42);
    set_field(record.title, kTitleUnits, u"Folder title");
    return record;
  }());
  PropatyRecord song = track_record({.path = "A",
                                     .name = "s.mp3",
                                     .title = "Song",
                                     .top = "Rock",
                                     .mid = "Ann",
                                     .low = "First",
                                     .key32 = 7,
                                     .key16 = 9});
  song.extra5 = 55;
  const ItemId track = add(db_, song);

  PropatyView view;
  ASSERT_EQ(TUNEX_get_propaty_file(db_, track, &view), 0);
  EXPECT_EQ(field_text(view.name, kNameUnits), u"s.mp3");
  EXPECT_EQ(field_text(view.title, kTitleUnits), u"Song");
  EXPECT_EQ(field_text(view.top_name, kAttributeNameUnits), u"Rock");
  EXPECT_EQ(field_text(view.mid_name, kAttributeNameUnits), u"Ann");
  EXPECT_EQ(field_text(view.low_name, kAttributeNameUnits), u"First");
  EXPECT_EQ(view.key32, 7u);
  EXPECT_EQ(view.key16, 9u);
  EXPECT_EQ(view.extra5, 55u);

  // Clears away the track's answer, so that the folder's empty value names must come from this
  // call.
  std::memset(&view, 0xFF, sizeof(view));
  ASSERT_EQ(TUNEX_get_propaty_file(db_, folder, &view), 0);
  EXPECT_EQ(field_text(view.name, kNameUnits), u"A");
  EXPECT_EQ(field_text(view.title, kTitleUnits), u"Folder title");
  EXPECT_EQ(view.key32, 42u);
  // A folder has no category values; the three names must be zero over their full width, not just
  // at the first unit.
  for (const uint16_t* name : {view.top_name, view.mid_name, view.low_name}) {
    EXPECT_TRUE(std::all_of(name, name + kAttributeNameUnits, [](uint16_t u) { return u == 0; }));
  }

  std::memset(&view, 0xFF, sizeof(view));
  // Unlike the text queries, which leave the buffer alone on failure, this one clears the whole
  // view, and the check below goes over every byte of it.
  EXPECT_EQ(TUNEX_get_propaty_file(db_, make_id(KIND_TRACK, 99), &view), TUNEX_E_NOT_FOUND);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&view);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(view), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(TUNEX_get_propaty_file(db_, track, nullptr), TUNEX_E_ARGUMENT);
}

// A deleted item's record keeps its bytes on the free list; the queries
// must not answer for it as if it still existed.
TEST_F(QueryTest, DeletedItemsAreNotFound) {
  const ItemId folder = add(db_, folder_record("", "A", 0));
  const ItemId track = add(db_, track_record({.path = "A",
                                              .name = "s.mp3",
                                              .title = "Song",
                                              .top = "Rock",
                                              .mid = "Ann",
                                              .low = "First"}));
  // Deletes the folder alone; the track in it has to go with it, as the loop below expects both
  // ids to be unknown.
  ASSERT_EQ(TUNEX_delete_file(db_, folder), 0);

  for (const ItemId id : {folder, track}) {
    for (const Query query : {Query{TUNEX_get_name}, Query{TUNEX_get_path}}) {
      const Answer answer = ask(query, db_, id);
      EXPECT_EQ(answer.result, TUNEX_E_NOT_FOUND) << std::hex << id;
    }
    PropatyView view;
    EXPECT_EQ(TUNEX_get_propaty_file(db_, id, &view), TUNEX_E_NOT_FOUND) << std::hex << id;
  }
  // Asked for the track alone, because a folder's id gives TUNEX_E_ARGUMENT here even while the
  // folder exists.
  EXPECT_EQ(ask(TUNEX_get_image, db_, track).result, TUNEX_E_NOT_FOUND);
}

TEST_F(QueryTest, PlayCounterIsKeptWithTheDatabase) {
  // Starts at a value the counter never has here, so that the 0 expected below must have been
  // written by the call.
  int count = -1;
  ASSERT_EQ(TUNEX_get_playinfo(db_, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(TUNEX_update_playinfo_count(db_, 10), 0);
  // The change has to mark the first part of the detail list as unsaved, or the next update could
  // pass over it.
  EXPECT_TRUE(open_slot(db_)->details.first.dirty);
  // Three single steps on top of the 10 make 13, so the count is added to and not replaced.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TUNEX_update_playinfo(db_), 0);
  ASSERT_EQ(TUNEX_get_playinfo(db_, &count), 0);
  EXPECT_EQ(count, 13);
  EXPECT_EQ(TUNEX_get_playinfo(db_, nullptr), TUNEX_E_ARGUMENT);

  // Written and closed before the reopen, so the 13 read afterwards comes from the files.
  // Resetting count to -1 keeps the earlier 13 from passing for it.
  ASSERT_EQ(TUNEX_update(db_), 0);
  TUNEX_close(db_);
  db_ = open_scratch();
  count = -1;
  ASSERT_EQ(TUNEX_get_playinfo(db_, &count), 0);
  EXPECT_EQ(count, 13);
}

// Bad slots and null pointers: tests/api/arguments_test.cpp.
TEST_F(QueryTest, TheCounterOfASlotThatIsNotOpenIsNeitherChangedNorRead) {
  int count = 77;
  EXPECT_EQ(TUNEX_update_playinfo(1), 0);
  EXPECT_EQ(TUNEX_update_playinfo_count(1, 5), 0);
  EXPECT_EQ(TUNEX_get_playinfo(1, &count), 0);
  EXPECT_EQ(count, 77);
}

}  // namespace
}  // namespace tunex::test
