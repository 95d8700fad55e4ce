#include "catalogue/delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "index/lists.h"
#include "platform/memory.h"
#include "platform/switches.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/list_contents.h"
#include "support/records.h"
#include "support/scratch.h"

namespace tunex::test {
namespace {

// The kind byte is 9 and the low 24 bits are zero, so the id names the bookmark list itself and no
// slot. The same kind with an index in the low bits is a different id, which TUNEX_delete_file
// refuses.
constexpr ItemId kBookmarkList = 0x09000000;
constexpr ItemId kRecycleList = 0x0A000000;

// The category fields of a track, in the order of the attribute lists of
// their kinds: top, mid, low, top-mid, mid-low, top-mid-low.
constexpr ItemId DetailRecord::*kCategoryFields[] = {
    &DetailRecord::top_id,     &DetailRecord::mid_id,     &DetailRecord::low_id,
    &DetailRecord::top_mid_id, &DetailRecord::mid_low_id, &DetailRecord::top_mid_low_id};

// Helpers shared by the deletion and link tests: short ways to add items, and readers that copy
// lists and chains out of the slot so that they can be compared after a call has changed them.
class DeleteTest : public CatalogueTest {
 protected:
  // A freed record changes its kind word but is still read for other fields, such as low_id, by
  // tests that follow a deleted track to its category values.
  bool is_free(ItemId id) { return detail(id).kind == kind_word(KIND_FREE); }

  // With the defaults, all tracks share the same six category values, so none is released until
  // the last such track goes. A test that wants a value of its own passes another low: "La" and
  // "Lb" give two low values under a shared top "T" and mid "M".
  ItemId track(const std::string& path, const std::string& name, const std::string& low = "L",
               const std::string& top = "T", const std::string& mid = "M") {
    return add(
        db_, track_record(
                 {.path = path, .name = name, .title = name, .top = top, .mid = mid, .low = low}));
  }
  ItemId folder(const std::string& path, const std::string& name) {
    return add(db_, folder_record(path, name));
  }
  ItemId image(const std::string& path, const std::string& name) {
    return add(db_, image_record(path, name));
  }
  // The result is checked with EXPECT because the ASSERT macros return without a value and cannot
  // stand in a function that returns an id. A failure is recorded and the test runs on.
  ItemId playlist(const std::string& name, const std::vector<ItemId>& members) {
    uint16_t field[kAttributeNameUnits];
    set_field(field, kAttributeNameUnits, u16(name));
    ItemId id = 0;
    EXPECT_EQ(TUNEX_add_playlist(db_, field, static_cast<int>(members.size()), members.data(), &id),
              0);
    return id;
  }
  // Call it after adding the items that the folder list should hold. An ASSERT that fails in here
  // leaves only this helper; the calling test continues.
  void rebuild() { ASSERT_EQ(TUNEX_reset_node(db_), 0); }
  // The update must come before the close, so that what is read back is what was written. The
  // handle changes, hence the new db_; references from detail() or attribute() must not be kept
  // across this call.
  void write_and_reopen() {
    ASSERT_EQ(TUNEX_update(db_), 0);
    ASSERT_EQ(TUNEX_close(db_), 0);
    db_ = open_scratch();
  }

  // The detail slots on the free list, head first: the last one freed first.
  std::vector<ItemId> free_chain() {
    std::vector<ItemId> chain;
    for (int32_t i = free_head(slot().details, kDetailList); i >= 0;) {
      // Kind 0 leaves just the slot part of the id, the same form that slot_of() gives, so chains
      // compare directly with lists of slot_of() values. A negative next_free ends the chain.
      chain.push_back(make_id(0, i));
      i = detail_at(slot(), i, false)->next_free;
    }
    return chain;
  }
  // Drops the kind byte: a track id and a folder id of one slot become equal, as 0x0A000005 and
  // 0x01000005 both give 5.
  static ItemId slot_of(ItemId id) { return id & 0xFFFFFF; }

  // Returns a copy, so a loop over it or a comparison with it stays valid when the slot's own list
  // is replaced or shortened.
  std::vector<IndexEntry> list(int number) {
    const ListEntries view = list_entries(slot(), number);
    return {view.entries, view.entries + view.count};
  }
  std::vector<IndexEntry> list(uint16_t kind, uint16_t flags) {
    return list(find_list(slot(), kind, flags));
  }
  // Entries, in lists of detail items, that name the slot of `id`.
  int entries_naming(ItemId id) {
    int found = 0;
    for (int number = 0; number < kIndexListCount; ++number) {
      const uint16_t kind = list_kind(slot(), number);
      // Detail and attribute records are numbered separately, so the same low 24 bits can mean a
      // track in one list and a category value in another. Only lists of these four kinds are
      // compared by slot.
      if (kind != 1 && kind != 9 && kind != 10 && kind != 11) continue;
      for (const IndexEntry& e : list(number)) found += slot_of(e.item_id) == slot_of(id);
    }
    return found;
  }

  // Every record and list entry, to tell that a refused call changed nothing.
  std::vector<uint8_t> state() {
    // Records are taken as raw bytes, free slots included, and the free heads are added, so a slot
    // that was freed and taken again in another order would show too.
    std::vector<uint8_t> bytes;
    const auto append = [&bytes](const void* data, size_t size) {
      const auto* p = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + size);
    };
    for (int32_t i = 0; i < list_total(slot().details, kDetailList); ++i) {
      append(detail_at(slot(), i, false), sizeof(DetailRecord));
    }
    for (int l = 0; l < slot().attributes.list_count(); ++l) {
      for (int32_t i = 0; i < list_total(slot().attributes, l); ++i) {
        append(attribute_at(slot(), l, i, false), sizeof(AttributeRecord));
      }
      const int32_t head = free_head(slot().attributes, l);
      append(&head, sizeof(head));
    }
    const int32_t head = free_head(slot().details, kDetailList);
    append(&head, sizeof(head));
    for (int number = 0; number < kIndexListCount; ++number) {
      for (const IndexEntry& e : list(number)) append(&e, sizeof(e));
      // Marks the end of a list. Without it, an entry moved from the end of one list to the start
      // of the next would give the same bytes.
      bytes.push_back(0xEE);
    }
    return bytes;
  }
};

// Names a parameterised case after its `name`.
struct CaseName {
  // The result becomes part of the test's name, so GoogleTest needs it to be unique within the
  // suite and made of letters, digits or underscores.
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& p) const {
    return p.param.name;
  }
};
// And prints it by that name in failure messages.
template <typename Case>
requires requires(const Case& c) {
  // Limits the overload to parameter types with a name member. Without it GoogleTest would fall
  // back to printing the bytes of the struct.
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Deleting a track lowers the counts along its three category chains, leaf
// upward, releasing each value no track holds any more.
struct ReleaseCase {
  const char* name;
  // When false, the track to delete is the only one and `second` is not read.
  bool second_track;
  TrackFields second;
  // By field of kCategoryFields: the count left, or -1 for a released value.
  int32_t left[6];
};

class CategoryReleaseTest : public DeleteTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(CategoryReleaseTest, LowersCountsAndReleasesUnheldValues) {
  const ReleaseCase& c = GetParam();
  const ItemId gone = track("", "gone.mp3");
  if (c.second_track) add(db_, track_record(c.second));
  // A copy, not a reference: the six ids are needed after the deletion, whatever that does to the
  // record.
  const DetailRecord before = detail(gone);

  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);

  EXPECT_TRUE(is_free(gone));
  EXPECT_EQ(free_chain(), std::vector<ItemId>{slot_of(gone)});
  for (int k = 0; k < 6; ++k) {
    const AttributeRecord& value = attribute(before.*kCategoryFields[k]);
    // Level 0 marks a released attribute record. Its count is not looked at, as -1 in the table
    // stands for the release and not for a number.
    if (c.left[k] < 0) {
      EXPECT_EQ(value.level, 0) << "field " << k;
    } else {
      EXPECT_NE(value.level, 0) << "field " << k;
      EXPECT_EQ(value.ref_count, c.left[k]) << "field " << k;
    }
  }
}

// In SharedLowOnly the tracks have "L" in common but differ in top and mid. Combined values differ
// as soon as one part does, so T-M, M-L and T-M-L are released with T and M, and only the plain
// low value stays, with a count of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryReleaseTest,
    testing::Values(
        ReleaseCase{"SoleTrack", false, {}, {-1, -1, -1, -1, -1, -1}},
        ReleaseCase{
            "SharedLeaf",
            true,
            {.path = "", .name = "kept.mp3", .title = "kept", .top = "T", .mid = "M", .low = "L"},
            {1, 1, 1, 1, 1, 1}},
        ReleaseCase{
            "SharedLowOnly",
            true,
            {.path = "", .name = "kept.mp3", .title = "kept", .top = "T2", .mid = "M2", .low = "L"},
            {-1, -1, 1, -1, -1, -1}}),
    CaseName{});

// An id carries its kind as well as its slot, and both have to match the record. That is what
// keeps an old id from deleting whatever took over the slot.
TEST_F(DeleteTest, SecondDeletionOfATrackFindsNothing) {
  const ItemId gone = track("", "gone.mp3");
  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  EXPECT_EQ(TUNEX_delete_file(db_, gone), TUNEX_E_NOT_FOUND);

  // The slot goes to an image; the old track id still names nothing.
  const ItemId reused = image("", "cover.jpg");
  // A precondition for the rest: the freed slot is the only one on the free list and must be the
  // one handed out, or the old id would not point at the image at all.
  ASSERT_EQ(slot_of(reused), slot_of(gone));
  EXPECT_EQ(TUNEX_delete_file(db_, gone), TUNEX_E_NOT_FOUND);
  EXPECT_EQ(detail(reused).kind, kind_word(KIND_IMAGE));
}

// What a deletion keeps for the image it changed goes with that image: one
// not written back leaves no trace in the catalogue opened next in its
// slot, nor in its own files opened again in the other slot.
TEST_F(DeleteTest, ADeletionNotWrittenBackGoesWithTheClosedImage) {
  auto fill = [](int db) {
    const ItemId album = add(db, folder_record("", "Album"));
    for (const char* name : {"a.mp3", "b.mp3"}) {
      add(db,
          track_record(
              {.path = "Album", .name = name, .title = name, .top = "T", .mid = "M", .low = "L"}));
    }
    EXPECT_EQ(TUNEX_reset_node(db), 0);
    EXPECT_EQ(TUNEX_update(db), 0);
    return album;
  };
  auto lists = [](int db) {
    EXPECT_EQ(load_files(*open_slot(db), kAllFiles), 0);
    std::vector<std::vector<EntryTuple>> contents;
    for (int list = 0; list < kIndexListCount; ++list) contents.push_back(list_contents(db, list));
    return contents;
  };
  ScratchFolder other;
  int other_db = -1;
  ASSERT_EQ(TUNEX_open(other.folder().c_str(), &other_db), 0);
  fill(other_db);
  ASSERT_EQ(TUNEX_close(other_db), 0);
  const ItemId album = fill(db_);
  const auto written = lists(db_);
  const int first_slot = db_;

  ASSERT_EQ(TUNEX_delete_file(db_, album), 0);
  ASSERT_EQ(TUNEX_close(db_), 0);
  ASSERT_EQ(TUNEX_open(other.folder().c_str(), &other_db), 0);
  EXPECT_EQ(other_db, first_slot);
  EXPECT_EQ(lists(other_db), written);
  db_ = open_scratch();
  EXPECT_NE(db_, first_slot);
  EXPECT_EQ(lists(db_), written);
  EXPECT_EQ(TUNEX_close(other_db), 0);
}

// TUNEX_init lets go of an open catalogue as a close does, with everything
// the floors keep for it (a view's run index, the pending removals and the
// kept grouping of a deletion): the leak check of the memory tests sees
// anything left, and the catalogue opens again as it was written.
TEST_F(DeleteTest, InitLetsGoOfWhatAnOpenCatalogueKept) {
  const ItemId album = folder("", "Album");
  const ItemId kept = track("Album", "a.mp3");
  const ItemId gone = track("Album", "b.mp3");
  ASSERT_EQ(TUNEX_reset_node(db_), 0);
  ASSERT_EQ(TUNEX_update(db_), 0);
  uint32_t count = 0;
  FolderCursor* cursor = nullptr;
  ASSERT_EQ(TUNEX_open_folder(db_, album, LIST_ORDER_NAME, &count, &cursor), 0);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(TUNEX_close_folder(db_, cursor), 0);
  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  ASSERT_NE(slot().pending, nullptr);
  ASSERT_NE(slot().kept_children, nullptr);
  ASSERT_NE(slot().run_indexes, nullptr);

  ASSERT_EQ(TUNEX_init(0), 0);
  EXPECT_EQ(open_slot(db_), nullptr);
  db_ = open_scratch();
  ASSERT_EQ(TUNEX_open_folder(db_, album, LIST_ORDER_NAME, &count, &cursor), 0);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(TUNEX_close_folder(db_, cursor), 0);
  EXPECT_FALSE(is_free(kept));
  EXPECT_FALSE(is_free(gone));
}

// A slot freed by a deletion and handed to a new track before the lists
// were read again: every list loses the old track's entries, and only a
// rebuild of a list brings in the new one, with the removals deferred or not.
TEST_F(DeleteTest, ASlotReusedBeforeTheListsAreReadLosesOnlyTheOldEntries) {
  auto session = [this](uint32_t speedups) {
    platform::set_speedups(speedups);
    const ItemId album = folder("", "Album");
    const ItemId gone = track("Album", "b.mp3", "L1");
    track("Album", "a.mp3", "L1");
    track("Album", "c.mp3", "L2");
    rebuild();
    EXPECT_EQ(TUNEX_delete_file(db_, gone), 0);
    const ItemId reused = track("Album", "d.mp3", "L1");
    EXPECT_EQ(slot_of(reused), slot_of(gone));
    // Renaming the folder rebuilds the folder list by name only.
    PropatyRecord renamed = folder_record("", "Albums");
    renamed.id = album;
    EXPECT_EQ(TUNEX_update_propaty_file(db_, UPDATE_RENAME, &renamed), 0);
    std::vector<std::vector<EntryTuple>> lists;
    for (int list = 0; list < kIndexListCount; ++list) lists.push_back(list_contents(db_, list));
    write_and_reopen();
    for (int list = 0; list < kIndexListCount; ++list) lists.push_back(list_contents(db_, list));
    EXPECT_EQ(TUNEX_close(db_), 0);
    EXPECT_EQ(TUNEX_delete_db(scratch_.folder().c_str()), 0);
    db_ = open_scratch();
    return lists;
  };
  const auto plain = session(0);
  const auto deferred = session(platform::kAllSpeedups);
  EXPECT_EQ(deferred, plain);
  // In the lists not rebuilt since, the reused slot names nothing.
  size_t entries_naming_the_slot = 0;
  for (const auto& list : plain) {
    for (const EntryTuple& entry : list) {
      if (std::get<2>(entry) == make_id(KIND_TRACK, 1)) ++entries_naming_the_slot;
    }
  }
  EXPECT_EQ(entries_naming_the_slot, 2u);  // the folder list by name, before and after reopening
}

// Ids that name no item to delete: refused before anything changes.
struct RefusedCase {
  const char* name;
  uint32_t kind;  // the kind byte the id is given with
  int target;     // 0 folder, 1 track, 2 image; -1 past the end, -2 no index
  int result;
};

class RefusedDeleteTest : public DeleteTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDeleteTest, ChangesNothing) {
  const RefusedCase& c = GetParam();
  // The order matters: RefusedCase::target indexes this array, so 0 is the folder, 1 the track and
  // 2 the image.
  const ItemId items[] = {folder("", "F"), track("F", "t.mp3"), image("F", "i.jpg")};
  rebuild();
  // Gives the bookmark list an entry to lose. If a bookmark-kind id with an index were taken for
  // the list's own id, the list would be emptied and state() would differ.
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, items[1]), 0);
  // Target 1 gives the track's real index, -1 gives 4999, which lies past the end, and -2 gives
  // index -1, which make_id turns into an id without an index.
  const int32_t index = c.target >= 0 ? index_of(items[c.target]) : c.target == -1 ? 4999 : -1;
  const ItemId id = make_id(c.kind, index);
  const std::vector<uint8_t> before = state();

  EXPECT_EQ(TUNEX_delete_file(db_, id), c.result);
  EXPECT_EQ(state(), before);
}

// The two results split by kind: a kind that cannot be deleted by index is an argument error,
// while a folder, track or image id that does not match its slot is merely not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDeleteTest,
    testing::Values(RefusedCase{"RecycleKindWithIndex", KIND_RECYCLE, 1, TUNEX_E_ARGUMENT},
                    RefusedCase{"BookmarkKindWithIndex", KIND_BOOKMARKS, 1, TUNEX_E_ARGUMENT},
                    RefusedCase{"CategoryKind", KIND_TOP, 1, TUNEX_E_ARGUMENT},
                    RefusedCase{"FreeKind", KIND_FREE, 1, TUNEX_E_ARGUMENT},
                    RefusedCase{"FolderIdOfATrack", KIND_FOLDER, 1, TUNEX_E_NOT_FOUND},
                    RefusedCase{"ImageIdOfATrack", KIND_IMAGE, 1, TUNEX_E_NOT_FOUND},
                    RefusedCase{"TrackIdOfAFolder", KIND_TRACK, 0, TUNEX_E_NOT_FOUND},
                    RefusedCase{"TrackIdOfAnImage", KIND_TRACK, 2, TUNEX_E_NOT_FOUND},
                    RefusedCase{"PastTheEnd", KIND_TRACK, -1, TUNEX_E_NOT_FOUND},
                    RefusedCase{"NoIndex", KIND_TRACK, -2, TUNEX_E_NOT_FOUND}),
    CaseName{});

TEST_F(DeleteTest, AnImageLeavesNoLinkToItAndOthersKeepTheirs) {
  const ItemId cover = image("", "cover.jpg");
  const ItemId other = image("", "other.jpg");
  const ItemId a = track("", "a.mp3", "La");
  const ItemId b = track("", "b.mp3", "Lb");
  const ItemId mix = playlist("P", {a});
  // A deleted track's slot keeps its link until the image goes.
  const ItemId gone = track("", "gone.mp3", "Lg");
  // The targets cover both record types, detail and attribute. The top value is shared by a and b,
  // so b's own links below go only to b and its low value.
  for (const ItemId target : {a, detail(a).low_id, detail(a).top_id, mix, gone}) {
    ASSERT_EQ(TUNEX_link_image(db_, cover, target), 0);
  }
  for (const ItemId target : {b, detail(b).low_id}) {
    ASSERT_EQ(TUNEX_link_image(db_, other, target), 0);
  }
  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  // Shows that the freed record still names the cover, so the zero checked at the end comes from
  // deleting the image and not from deleting the track.
  ASSERT_EQ(detail(gone).image_id, cover);

  ASSERT_EQ(TUNEX_delete_file(db_, cover), 0);

  EXPECT_TRUE(is_free(cover));
  EXPECT_EQ(detail(a).image_id, 0u);
  EXPECT_EQ(attribute(detail(a).low_id).image_id, 0u);
  EXPECT_EQ(attribute(detail(a).top_id).image_id, 0u);
  EXPECT_EQ(attribute(mix).image_id, 0u);
  EXPECT_EQ(detail(gone).image_id, 0u);
  EXPECT_EQ(detail(b).image_id, other);
  EXPECT_EQ(attribute(detail(b).low_id).image_id, other);
}

TEST_F(DeleteTest, AFolderGoesWithItsTreeInTheOrderOfTheFolderList) {
  const ItemId top = folder("", "Top");
  const ItemId f = folder("Top", "F");
  // Added in an order unlike the name order of the folder list.
  const ItemId c = track("Top\\F", "c.mp3");
  const ItemId b = track("Top\\F", "b.mp3");
  const ItemId sub = folder("Top\\F", "a");
  const ItemId s = track("Top\\F\\a", "s.mp3");
  rebuild();
  // Only direct children count: Top has F, and nothing that lies below F adds to it. The count
  // must therefore drop by one when the whole tree goes.
  ASSERT_EQ(detail(top).child_count, 1u);

  ASSERT_EQ(TUNEX_delete_file(db_, f), 0);

  // Freed f first, then the sub-folder with its track, then b and c.
  const std::vector<ItemId> freed = {slot_of(c), slot_of(b), slot_of(s), slot_of(sub), slot_of(f)};
  // The chain reads backwards. Deletion order f, sub, s, b, c puts c at the head, and it matches
  // the name order a, b, c rather than the order of adding.
  EXPECT_EQ(free_chain(), freed);
  EXPECT_EQ(detail(top).child_count, 0u);
  EXPECT_FALSE(is_free(top));
  for (const ItemId id : {f, c, b, sub, s}) EXPECT_EQ(entries_naming(id), 0) << id;
}

TEST_F(DeleteTest, AFolderTakesChildrenTheFolderListDoesNotHoldYet) {
  const ItemId f = folder("", "F");
  const ItemId listed = track("F", "listed.mp3");
  // Rebuilt here on purpose, with only one child present; the three items added next are missing
  // from the folder list.
  rebuild();
  const ItemId late = track("F", "late.mp3");
  const ItemId sub = folder("F", "Sub");
  const ItemId inner = track("F\\Sub", "inner.mp3");

  ASSERT_EQ(TUNEX_delete_file(db_, f), 0);

  // The listed child first, then the others in index order, depth-first.
  const std::vector<ItemId> freed = {slot_of(inner), slot_of(sub), slot_of(late), slot_of(listed),
                                     slot_of(f)};
  EXPECT_EQ(free_chain(), freed);
  // All three tracks carry the default low value, so level 0 here shows that each of them gave up
  // its hold, not just the late one.
  EXPECT_EQ(attribute(detail(late).low_id).level, 0);
}

// Images stand in no index list, so only the walk over the records finds them.
TEST_F(DeleteTest, AFolderTakesTheImagesOfItsWholeTree) {
  const ItemId f = folder("", "F");
  const ItemId sub = folder("F", "Sub");
  const ItemId cover = image("F", "cover.jpg");
  const ItemId inner = image("F\\Sub", "inner.jpg");
  rebuild();

  ASSERT_EQ(TUNEX_delete_file(db_, f), 0);

  for (const ItemId id : {f, sub, cover, inner}) EXPECT_TRUE(is_free(id)) << id;
}

// Moves can stack folders as deep as the list is long; deleting such a tree
// must not need the host's stack.
TEST_F(DeleteTest, ATreeAsDeepAsTheListIsDeletedWhole) {
  // The count includes the top folder, which is why the loop starts at 1. With the track at the
  // bottom, 60001 slots are freed.
  constexpr int kDepth = 60000;
  ItemId parent = folder("", "top");
  const ItemId top = parent;
  for (int depth = 1; depth < kDepth; ++depth) {
    // Takes the parent's id instead of a path, so no path string has to grow with the depth.
    parent = put_detail(db_, KIND_FOLDER, parent, u"f").id;
  }
  put_detail(db_, KIND_TRACK, parent, u"deepest.mp3");
  rebuild();

  ASSERT_EQ(TUNEX_delete_file(db_, top), 0);
  EXPECT_EQ(free_chain().size(), size_t{kDepth + 1});
  EXPECT_EQ(list(find_list(slot(), 1, 0x0007)).size(), 0u);
}

TEST_F(DeleteTest, AChildTheFolderListNamesTwiceIsDeletedOnce) {
  const ItemId f = folder("", "F");
  const ItemId sub = folder("F", "Sub");
  const ItemId t = track("F", "t.mp3");
  rebuild();
  // An index file whose folder list names the sub-folder twice in F's run.
  const int folders = find_list(slot(), 1, 0x0007);
  std::vector<IndexEntry> entries = list(folders);
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [sub](const IndexEntry& e) { return e.item_id == sub; });
  // Must stop the test here if nothing was found, because the insert below reads through the
  // iterator.
  ASSERT_NE(at, entries.end());
  entries.insert(at, *at);
  // install_list is given an array from platform::allocate_array, not the vector's own storage,
  // and the test does not free it afterwards.
  auto* copy = platform::allocate_array<IndexEntry>(entries.size());
  std::copy(entries.begin(), entries.end(), copy);
  install_list(slot(), folders, copy, static_cast<uint32_t>(entries.size()));

  ASSERT_EQ(TUNEX_delete_file(db_, f), 0);

  const std::vector<ItemId> freed = {slot_of(t), slot_of(sub), slot_of(f)};
  // The second mention of Sub must find the slot already free. Freeing it again would put the same
  // slot on the chain twice.
  EXPECT_EQ(free_chain(), freed);
}

TEST_F(DeleteTest, AFolderListEntryNamingAFreeSlotIsPassedOver) {
  const ItemId f = folder("", "F");
  const ItemId gone = track("F", "gone.mp3");
  const ItemId t = track("F", "t.mp3");
  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  rebuild();
  // A damaged folder list that names the free slot with the free kind byte.
  const int folders = find_list(slot(), 1, 0x0007);
  std::vector<IndexEntry> entries = list(folders);
  // The entry and the record agree on the free kind, so a check that only compares the two kinds
  // would accept this slot as a child of f. The kind itself has to be ruled out.
  entries.push_back({2, f, make_id(KIND_FREE, index_of(gone))});
  auto* copy = platform::allocate_array<IndexEntry>(entries.size());
  std::copy(entries.begin(), entries.end(), copy);
  install_list(slot(), folders, copy, static_cast<uint32_t>(entries.size()));

  ASSERT_EQ(TUNEX_delete_file(db_, f), 0);
  EXPECT_TRUE(is_free(t));
  EXPECT_TRUE(is_free(f));
}

TEST_F(DeleteTest, LinksDeletionsAndClearedLinksReachTheFiles) {
  const ItemId cover = image("", "cover.jpg");
  const ItemId kept = track("", "kept.mp3", "Lk");
  const ItemId gone = track("", "gone.mp3", "Lg");
  const ItemId mix = playlist("P", {kept});
  // Read before the first reopening and used after each one: the id is a plain value and stays
  // valid, as the record keeps its index in the files.
  const ItemId low = detail(kept).low_id;
  // Each step is written with the counts of the files unchanged, so only
  // what it marked reaches them.
  write_and_reopen();
  for (const ItemId target : {kept, low, mix}) ASSERT_EQ(TUNEX_link_image(db_, cover, target), 0);
  write_and_reopen();
  ASSERT_EQ(detail(kept).image_id, cover);
  ASSERT_EQ(attribute(low).image_id, cover);
  ASSERT_EQ(attribute(mix).image_id, cover);

  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);
  write_and_reopen();
  EXPECT_TRUE(is_free(gone));
  ASSERT_EQ(TUNEX_delete_file(db_, cover), 0);
  write_and_reopen();

  EXPECT_TRUE(is_free(cover));
  // The free list itself has to survive too: the cover, freed last, comes before the track freed
  // one session earlier.
  EXPECT_EQ(free_chain(), (std::vector<ItemId>{slot_of(cover), slot_of(gone)}));
  EXPECT_EQ(detail(kept).image_id, 0u);
  EXPECT_EQ(attribute(low).image_id, 0u);
  EXPECT_EQ(attribute(mix).image_id, 0u);
  // Follows the freed track's low_id, read back from the files, to the value "Lg" that no other
  // track held.
  EXPECT_EQ(attribute(detail(gone).low_id).level, 0);
}

// A host path may lead through a track or an image: what was added under it
// goes with it.
struct ParentCase {
  const char* name;
  bool track_parent;
};

class ItemAsParentTest : public DeleteTest, public testing::WithParamInterface<ParentCase> {};

TEST_P(ItemAsParentTest, TakesItsChildren) {
  const ItemId f = folder("", "F");
  const ItemId parent = GetParam().track_parent ? track("F", "p.mp3") : image("F", "p.jpg");
  const std::string path = GetParam().track_parent ? "F\\p.mp3" : "F\\p.jpg";
  const ItemId child_track = track(path, "c.mp3", "Lc");
  const ItemId child_image = image(path, "c.jpg");
  const ItemId child_folder = folder(path, "c");
  const ItemId sibling = track("F", "s.mp3");
  ASSERT_EQ(detail(child_track).parent, parent);

  ASSERT_EQ(TUNEX_delete_file(db_, parent), 0);

  // Without a rebuild the children are found in index order, the order of adding: track, image,
  // folder. The parent is freed before them, so it ends the chain.
  const std::vector<ItemId> freed = {slot_of(child_folder), slot_of(child_image),
                                     slot_of(child_track), slot_of(parent)};
  EXPECT_EQ(free_chain(), freed);
  EXPECT_EQ(attribute(detail(child_track).low_id).level, 0);
  EXPECT_FALSE(is_free(sibling));
  // Only the sibling is left. The children lay under the item and never counted for F, so the
  // deletion lowers F's count by just one.
  EXPECT_EQ(detail(f).child_count, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemAsParentTest,
                         testing::Values(ParentCase{"Track", true}, ParentCase{"Image", false}),
                         CaseName{});

// After a deletion no list of detail items names the freed slot, whatever
// kind byte an entry carried; the category lists stay as they were.
class NoEntryLeftTest : public DeleteTest, public testing::WithParamInterface<bool> {
 protected:
  // Kinds 2 to 8 are the category lists, the ones entries_naming() leaves out. The byte after each
  // list keeps its boundary visible in the comparison.
  std::vector<uint8_t> category_list_bytes() {
    std::vector<uint8_t> bytes;
    for (int number = 0; number < kIndexListCount; ++number) {
      const uint16_t kind = list_kind(slot(), number);
      if (kind < 2 || kind > 8) continue;
      for (const IndexEntry& e : list(number)) {
        const auto* p = reinterpret_cast<const uint8_t*>(&e);
        bytes.insert(bytes.end(), p, p + sizeof(e));
      }
      bytes.push_back(0xEE);
    }
    return bytes;
  }
};

TEST_P(NoEntryLeftTest, InAnyListOfDetailItems) {
  const bool is_track = GetParam();
  const ItemId gone = is_track ? track("", "gone.mp3") : image("", "gone.jpg");
  const ItemId kept = track("", "kept.mp3", "L2");
  rebuild();
  const ItemId mix = playlist("P", {gone, kept});
  ASSERT_EQ(attribute(mix).ref_count, 2);
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, gone), 0);
  // The same slot under a folder's kind byte. A removal that compared whole ids would clear the
  // first bookmark and leave this one behind.
  ASSERT_EQ(TUNEX_insert_file_bookmark(db_, make_id(KIND_FOLDER, index_of(gone))), 0);
  ASSERT_EQ(TUNEX_insert_file_recycle(db_, gone), 0);
  ASSERT_EQ(TUNEX_insert_file_recycle(db_, kept), 0);
  // Guards against an empty proof: the zero expected after the deletion means something only if
  // entries existed before.
  ASSERT_GT(entries_naming(gone), 0);
  const std::vector<uint8_t> category_lists = category_list_bytes();

  ASSERT_EQ(TUNEX_delete_file(db_, gone), 0);

  EXPECT_EQ(entries_naming(gone), 0);
  EXPECT_GT(entries_naming(kept), 0);
  // The playlist counts its members, so losing one of two leaves 1; the playlist itself stays.
  EXPECT_EQ(attribute(mix).ref_count, 1);
  EXPECT_EQ(category_list_bytes(), category_lists);
}

INSTANTIATE_TEST_SUITE_P(Items, NoEntryLeftTest, testing::Bool(),
                         [](const auto& p) { return p.param ? "Track" : "Image"; });

// The ids of the bookmark and the recycle list empty that list only.
struct EmptyListCase {
  const char* name;
  ItemId id;
  uint16_t emptied_kind;
  // Mark bits that must be gone from both tracks; `kept` holds the bits of the other list, which
  // must remain set.
  uint32_t cleared;
  uint16_t kept_kind;
  uint32_t kept;
};

class EmptyListTest : public DeleteTest, public testing::WithParamInterface<EmptyListCase> {};

TEST_P(EmptyListTest, ClearsItsBitsAndDeletesNothing) {
  const EmptyListCase& c = GetParam();
  const ItemId tracks[] = {track("", "a.mp3"), track("", "b.mp3")};
  for (const ItemId t : tracks) {
    ASSERT_EQ(TUNEX_insert_file_bookmark(db_, t), 0);
    ASSERT_EQ(TUNEX_insert_file_recycle(db_, t), 0);
  }

  ASSERT_EQ(TUNEX_delete_file(db_, c.id), 0);

  EXPECT_TRUE(list(c.emptied_kind, LIST_ORDER_NAME).empty());
  EXPECT_EQ(list(c.kept_kind, LIST_ORDER_NAME).size(), 2u);
  for (const ItemId t : tracks) {
    EXPECT_FALSE(is_free(t));
    // List and marks record the same fact in two places. Emptying the list alone would leave
    // tracks that still claim to be in it.
    EXPECT_EQ(detail(t).marks & c.cleared, 0u);
    EXPECT_EQ(detail(t).marks & c.kept, c.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyListTest,
    testing::Values(EmptyListCase{"Bookmarks", kBookmarkList, KIND_BOOKMARKS, MARK_BOOKMARKED,
                                  KIND_RECYCLE, MARK_RECYCLED},
                    EmptyListCase{"Recycle", kRecycleList, KIND_RECYCLE, MARK_RECYCLED,
                                  KIND_BOOKMARKS, MARK_BOOKMARKED}),
    CaseName{});

// Image links: a fixture with one item of every kind a link meets.
class LinkTest : public DeleteTest {
 protected:
  // The track "gone" has category values of its own, so deleting it also releases them without
  // touching those of track_. It is deleted last, and nothing is added afterwards that could take
  // its slot, which keeps gone_ and gone_low_ naming free records.
  void SetUp() override {
    DeleteTest::SetUp();
    cover_ = image("", "cover.jpg");
    other_ = image("", "other.jpg");
    folder_ = folder("", "F");
    track_ = track("F", "t.mp3");
    list_ = playlist("P", {track_});
    const ItemId gone = track("F", "gone.mp3", "Lg", "Tg", "Mg");
    gone_low_ = detail(gone).low_id;
    EXPECT_EQ(TUNEX_delete_file(db_, gone), 0);
    gone_ = gone;
  }

  // Expects a track, a category value or a playlist. Any other kind would be looked up among the
  // attribute records, which hold nothing for a folder or an image.
  ItemId link_of(ItemId target) {
    return kind_of(target) == KIND_TRACK ? detail(target).image_id : attribute(target).image_id;
  }

  ItemId cover_ = 0, other_ = 0, folder_ = 0, track_ = 0, list_ = 0, gone_ = 0, gone_low_ = 0;
};

TEST_F(LinkTest, LinksTracksCategoryValuesAndPlaylists) {
  std::vector<ItemId> targets = {track_, list_};
  // Adds the track's six category values, so with the track and the playlist eight targets are
  // tried.
  for (const auto field : kCategoryFields) targets.push_back(detail(track_).*field);
  for (const ItemId target : targets) {
    ASSERT_EQ(TUNEX_link_image(db_, other_, target), 0) << target;
    // A later link replaces the earlier one.
    ASSERT_EQ(TUNEX_link_image(db_, cover_, target), 0) << target;
    EXPECT_EQ(link_of(target), cover_) << target;
  }
}

TEST_F(LinkTest, StoresTheImagesOwnId) {
  // The image is found by its index, and the kind byte given with it does not matter. The link
  // stores the id with the image kind, which later comparisons with the image's own id depend on.
  ASSERT_EQ(TUNEX_link_image(db_, make_id(KIND_TRACK, index_of(cover_)), track_), 0);
  EXPECT_EQ(link_of(track_), cover_);
}

struct RefusedLink {
  const char* name;
  int image;   // 0 cover, 1 the track, 2 the folder, 3 past the end
  int target;  // index into the targets of the test
  int result;
};

class RefusedLinkTest : public LinkTest, public testing::WithParamInterface<RefusedLink> {};

TEST_P(RefusedLinkTest, ChangesNothing) {
  const RefusedLink& c = GetParam();
  const ItemId images[] = {cover_, track_, folder_, make_id(KIND_IMAGE, 4999)};
  // RefusedLink::target indexes this array, so entries may only be appended or the table below
  // changes meaning. The plain 1 is an id whose kind byte is zero; the last entry has a kind but
  // no index.
  const ItemId targets[] = {track_,
                            folder_,
                            other_,
                            1,
                            kBookmarkList,
                            kRecycleList,
                            make_id(KIND_BOOKMARKS, 0),
                            gone_,
                            gone_low_,
                            make_id(KIND_TRACK, 4999),
                            make_id(KIND_MID, 499),
                            make_id(KIND_TOP_MID_LOW, -1)};
  // Puts a link on the track first, so that a refused link or unlink that wrongly overwrote or
  // cleared it would show in state().
  ASSERT_EQ(TUNEX_link_image(db_, other_, track_), 0);
  const std::vector<uint8_t> before = state();

  EXPECT_EQ(TUNEX_link_image(db_, images[c.image], targets[c.target]), c.result);
  EXPECT_EQ(TUNEX_unlink_image(db_, images[c.image], targets[c.target]), c.result);
  EXPECT_EQ(state(), before);
}

// Unlike in deletion, the bookmark and recycle kinds are reported as not found here; the argument
// error is left for folders, images and kind zero.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedLinkTest,
                         testing::Values(RefusedLink{"TrackAsImage", 1, 0, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"FolderAsImage", 2, 0, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"ImagePastTheEnd", 3, 0, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"FolderTarget", 0, 1, TUNEX_E_ARGUMENT},
                                         RefusedLink{"ImageTarget", 0, 2, TUNEX_E_ARGUMENT},
                                         RefusedLink{"KindZeroTarget", 0, 3, TUNEX_E_ARGUMENT},
                                         RefusedLink{"BookmarkListTarget", 0, 4, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"RecycleListTarget", 0, 5, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"BookmarkKindTarget", 0, 6, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"FreeTrackSlot", 0, 7, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"ReleasedValue", 0, 8, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"TrackPastTheEnd", 0, 9, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"ValuePastTheEnd", 0, 10, TUNEX_E_NOT_FOUND},
                                         RefusedLink{"ValueWithoutIndex", 0, 11,
                                                     TUNEX_E_NOT_FOUND}),
                         CaseName{});

// Runs on a track and on a category value because their links live in different record types.
// Naming the wrong image must leave the link alone, and a second removal finds nothing, as the
// field is already 0.
TEST_F(LinkTest, UnlinkRemovesOnlyTheNamedImagesLink) {
  const ItemId low = detail(track_).low_id;
  for (const ItemId target : {track_, low}) {
    ASSERT_EQ(TUNEX_link_image(db_, other_, target), 0);
    EXPECT_EQ(TUNEX_unlink_image(db_, cover_, target), TUNEX_E_NOT_FOUND) << target;
    EXPECT_EQ(link_of(target), other_) << target;
    EXPECT_EQ(TUNEX_unlink_image(db_, other_, target), 0) << target;
    EXPECT_EQ(link_of(target), 0u) << target;
    EXPECT_EQ(TUNEX_unlink_image(db_, other_, target), TUNEX_E_NOT_FOUND) << target;
  }
}

}  // namespace
}  // namespace tunex::test
