/*
 * Checks how category values are found, created, counted, released and compared, on a scratch
 * database opened anew by each test that needs one. The helper value() files a track under a value
 * and completes a new record as adding would; it knows a new record by its level of 0, which is
 * also the level of a released slot. Because a lower value is looked up under the id its track
 * already holds for the upper one, tests file values from the root downwards. The later tests take
 * slots back through the free chain, take growth past a chunk of a hundred records, and make
 * allocations fail.
 */
#include "attributes/attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "details/detail.h"
#include "platform/fault.h"
#include "storage/item_id.h"
#include "support/chunks.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex::test {
namespace {

// Kind, list, level and the track fields that hold a category record's id
// and that of the record above it.
struct KindPlace {
  // The last two are pointers to members, so one table drives every kind: track.*p.id is the field
  // that receives the id for p.
  uint32_t kind;
  int list;
  int32_t level;
  ItemId DetailRecord::*id;
  ItemId DetailRecord::*above;  // null at a tree's root
};

// For example, a KIND_TOP_MID_LOW record lies in list 6 at level 3, and its parent is the track's
// top_mid_id. List 3 has no row because no category kind here uses it.
constexpr KindPlace kCategoryKinds[] = {
    {KIND_TOP, 0, 1, &DetailRecord::top_id, nullptr},
    {KIND_MID, 1, 1, &DetailRecord::mid_id, nullptr},
    {KIND_LOW, 2, 1, &DetailRecord::low_id, nullptr},
    {KIND_TOP_MID, 4, 2, &DetailRecord::top_mid_id, &DetailRecord::top_id},
    {KIND_MID_LOW, 5, 2, &DetailRecord::mid_low_id, &DetailRecord::mid_id},
    {KIND_TOP_MID_LOW, 6, 3, &DetailRecord::top_mid_low_id, &DetailRecord::top_mid_id},
};

// An unknown kind fails the test but still returns a row, since the caller needs a reference to go
// on with.
const KindPlace& place_of(uint32_t kind) {
  for (const KindPlace& p : kCategoryKinds) {
    if (p.kind == kind) return p;
  }
  ADD_FAILURE() << "no category kind " << kind;
  return kCategoryKinds[0];
}

// A 32-unit name field, as the host's records hold names.
struct Name {
  // A temporary Name lives to the end of the full expression, so Name("x").units can be passed
  // straight into a call.
  explicit Name(const std::string& text) { set_field(units, kAttributeNameUnits, u16(text)); }
  uint16_t units[kAttributeNameUnits];
};

class AttributeTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Opening is left to each test, since some put an attribute file of their own in place first.
    db_ = -1;
  }
  DbSlot& open() {
    db_ = open_scratch();
    return slot();
  }
  // Opens the database with list 0 of the attribute file loaded with
  // `loaded` zeroed records and list 1 with five.
  DbSlot& open_with(uint32_t loaded) {
    // The file has to be in place before the database is opened. Its zeroed records have level 0
    // like released slots, yet new values are expected after them: with 30 loaded, the first new
    // one gets index 30.
    write_table(scratch_, kAttributeFileName,
                table_file(kAttributeLayout, {{zero_records(kAttributeLayout, loaded)},
                                              {zero_records(kAttributeLayout, 5)}}));
    return open();
  }
  // Dereferences without a check, so a test must have opened the database.
  DbSlot& slot() { return *open_slot(db_); }

  // Files `track` under the value `name` of `kind`, setting a new record up
  // as adding does with `refs` as its count; an existing one is left as is.
  AttributeRecord* value(DetailRecord& track, uint32_t kind, const std::string& name,
                         int32_t refs = 1) {
    const Name field(name);
    AttributeRecord* record = find_or_add_attribute(slot(), field.units, &track, kind);
    EXPECT_NE(record, nullptr);
    // A level other than 0 means the value was there already. Its count is kept, so refs takes
    // effect only for the filing that creates the record.
    if (record == nullptr || record->level != 0) return record;
    const KindPlace& p = place_of(kind);
    record->level = p.level;
    // Taken from the track, so the value above must have been filed for the same track first.
    // Otherwise the parent is 0.
    record->parent_id = p.above != nullptr ? track.*p.above : 0;
    record->ref_count = refs;
    // Ends the free chain once this slot is released as the first one and then reused.
    record->next_free = -1;
    std::memcpy(record->name, field.units, sizeof(record->name));
    return record;
  }
  ItemId value_id(uint32_t kind, const std::string& name) {
    // The track starts zeroed, so a value of a lower level made here has parent 0.
    DetailRecord track{};
    value(track, kind, name);
    return track.*place_of(kind).id;
  }

  // The kind in the id gives the list and the rest gives the index; the record must exist, as the
  // result is dereferenced.
  AttributeRecord& at(ItemId id) {
    return *attribute_at(slot(), attribute_list_of(kind_of(id)), index_of(id), false);
  }
  void release(ItemId id) {
    const int list = attribute_list_of(kind_of(id));
    release_attribute_slot(slot(), list, index_of(id),
                           attribute_at(slot(), list, index_of(id), true));
  }
  // A reference, holding the index of the slot released last, or -1 when the list has no free one.
  int32_t& head(int list) { return free_head(slot().attributes, list); }

  int db_;
};

TEST_F(AttributeTest, ValueIsCreatedOnceAndFoundAgain) {
  DbSlot& s = open();
  const int32_t size = s.attributes.size;
  DetailRecord first{};
  AttributeRecord* rock = value(first, KIND_TOP, "Rock");
  // The kind, 2, is in the top byte and the index plus one below it, so the record at index 0 gets
  // 0x02000001 and an id of 0 can mean no value.
  EXPECT_EQ(first.top_id, 0x02000001u);
  EXPECT_TRUE(s.attributes.first.dirty);

  DetailRecord second{};
  EXPECT_EQ(value(second, KIND_TOP, "Rock"), rock);
  EXPECT_EQ(second.top_id, first.top_id);
  // One record of 88 bytes for two filings: the second found the first one's record.
  EXPECT_EQ(s.attributes.size, size + 88);

  // Names are compared exactly.
  EXPECT_EQ(value_id(KIND_TOP, "rock"), 0x02000002u);
  // A trailing blank makes another value, just as another case does.
  EXPECT_EQ(value_id(KIND_TOP, "Rock "), 0x02000003u);
  EXPECT_EQ(list_total(s.attributes, 0), 3);
}

TEST_F(AttributeTest, LowerLevelsLieUnderTheTracksUpperValues) {
  DbSlot& s = open();
  DetailRecord a{};
  value(a, KIND_TOP, "Rock");
  value(a, KIND_TOP_MID, "Band");
  value(a, KIND_TOP_MID_LOW, "Album");
  DetailRecord b{};
  value(b, KIND_TOP, "Jazz");
  value(b, KIND_TOP_MID, "Band");
  value(b, KIND_TOP_MID_LOW, "Album");

  // Both tracks use the names "Band" and "Album", so only the parent can keep their records apart.
  EXPECT_NE(a.top_mid_id, b.top_mid_id);
  EXPECT_NE(a.top_mid_low_id, b.top_mid_low_id);
  EXPECT_EQ(at(b.top_mid_id).parent_id, b.top_id);
  EXPECT_EQ(at(b.top_mid_low_id).parent_id, b.top_mid_id);
  EXPECT_EQ(list_total(s.attributes, 4), 2);
  EXPECT_EQ(list_total(s.attributes, 6), 2);

  DetailRecord c{};
  // The id alone places the search: c has not filed "Rock" itself and still finds the "Band" below
  // it.
  c.top_id = a.top_id;
  value(c, KIND_TOP_MID, "Band");
  EXPECT_EQ(c.top_mid_id, a.top_mid_id);
}

TEST_F(AttributeTest, EachKindStoresItsIdInItsOwnField) {
  open();
  for (const KindPlace& p : kCategoryKinds) {
    SCOPED_TRACE(p.kind);
    DetailRecord track{};
    value(track, p.kind, "v" + std::to_string(p.kind));
    // Whole records are compared, so an id written to a second field fails too. The lower kinds
    // are filed without an upper value, which leaves the field above at 0.
    DetailRecord expected{};
    expected.*p.id = make_id(p.kind, 0);
    EXPECT_EQ(std::memcmp(&track, &expected, sizeof(track)), 0);
    EXPECT_EQ(list_total(slot().attributes, p.list), 1);
  }
}

TEST_F(AttributeTest, KindWithoutATrackFieldGetsNoRecord) {
  DbSlot& s = open();
  const Name name("x");
  // 0x102 has the same low byte as KIND_TOP, 2, and must be turned down all the same: the kind
  // counts in full.
  for (const uint32_t kind :
       {0u, KIND_FOLDER, KIND_PLAYLIST, KIND_BOOKMARKS, KIND_RECYCLE, KIND_TRACK, 0x102u}) {
    SCOPED_TRACE(kind);
    DetailRecord track{};
    // A pattern other than zero, so that a stored 0 would be noticed as well.
    std::memset(&track, 0x5A, sizeof(track));
    DetailRecord before = track;
    EXPECT_EQ(find_or_add_attribute(s, name.units, &track, kind), nullptr);
    EXPECT_EQ(std::memcmp(&track, &before, sizeof(track)), 0);
  }
  for (int list = 0; list < 7; ++list) EXPECT_EQ(list_total(s.attributes, list), 0);
}

TEST_F(AttributeTest, PlaylistIdGoesIntoTheCallersVariable) {
  DbSlot& s = open();
  const Name name("Favourites");
  ItemId id = 0;
  AttributeRecord* record = find_or_add_playlist(s, name.units, &id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(id, 0x05000001u);
  // A new playlist record comes back at level 0. The test gives it a level and a name, as the
  // second search must match them.
  EXPECT_EQ(record->level, 0);
  record->level = 1;
  record->next_free = -1;
  std::memcpy(record->name, name.units, sizeof(name.units));

  ItemId again = 0;
  EXPECT_EQ(find_or_add_playlist(s, name.units, &again), record);
  EXPECT_EQ(again, id);
  EXPECT_EQ(list_total(s.attributes, kPlaylistList), 1);
}

TEST_F(AttributeTest, FullLengthNameIsComparedToTheEndOfItsField) {
  open();
  // Fills all the units of the field, which leaves no room for a NUL.
  const std::string full(kAttributeNameUnits, 'n');
  const ItemId id = value_id(KIND_LOW, full);
  // The image id after the name field must not count as part of it.
  at(id).image_id = 0x0C000001;
  EXPECT_EQ(value_id(KIND_LOW, full), id);
  EXPECT_EQ(find_attribute(slot(), 1, 0, KIND_LOW, 2, Name(full).units, nullptr, false), id);
}

TEST_F(AttributeTest, FindAttributeMatchesLevelParentAndNameAndMarksOnRequest) {
  DbSlot& s = open();
  DetailRecord track{};
  value(track, KIND_TOP, "Rock");
  value(track, KIND_TOP_MID, "Band");
  // Cleared so that a mark seen later can only come from the searches below.
  s.attributes.chunks[4].dirty = false;
  s.attributes.first.dirty = false;

  const Name band("Band");
  AttributeRecord* found = nullptr;
  EXPECT_EQ(find_attribute(s, 2, track.top_id, KIND_TOP_MID, 4, band.units, &found, false),
            track.top_mid_id);
  EXPECT_EQ(found, &at(track.top_mid_id));
  EXPECT_FALSE(s.attributes.chunks[4].dirty);
  // A level of 0 leaves the level out of the match: the record found is at level 2, while asking
  // for level 3 below finds nothing.
  EXPECT_EQ(find_attribute(s, 0, track.top_id, KIND_TOP_MID, 4, band.units, nullptr, false),
            track.top_mid_id);
  EXPECT_EQ(find_attribute(s, 2, track.top_id, KIND_TOP_MID, 4, band.units, nullptr, true),
            track.top_mid_id);
  EXPECT_TRUE(test::marked(s.attributes.chunks[4]));
  // Finding changes no count or free head.
  EXPECT_FALSE(s.attributes.first.dirty);

  // Starts out non-null, so that a miss which overwrites the caller's pointer is seen. Each of the
  // three misses differs from the record in one thing only: level, parent or the case of the name.
  AttributeRecord* untouched = found;
  EXPECT_EQ(find_attribute(s, 3, track.top_id, KIND_TOP_MID, 4, band.units, &untouched, false), 0u);
  EXPECT_EQ(find_attribute(s, 2, 0, KIND_TOP_MID, 4, band.units, &untouched, false), 0u);
  EXPECT_EQ(
      find_attribute(s, 2, track.top_id, KIND_TOP_MID, 4, Name("band").units, &untouched, false),
      0u);
  EXPECT_EQ(untouched, found);
}

class AttributeGrowthTest : public AttributeTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(AttributeGrowthTest, LoadedChunkFillsToAHundredThenAChunkIsChained) {
  const uint32_t loaded = GetParam();
  DbSlot& s = open_with(loaded);
  const int32_t size = s.attributes.size;
  // Enough values to pass index 99 by one. With 30 loaded that is 71, at indexes 30 to 100; with
  // 100 or 150 loaded the chunk is full already and a single value starts the next one.
  const int32_t added = 101 - static_cast<int32_t>(loaded < 100 ? loaded : 100);
  for (int32_t i = 0; i < added; ++i) {
    const int32_t index = static_cast<int32_t>(loaded) + i;
    EXPECT_EQ(value_id(KIND_TOP, "v" + std::to_string(i)), make_id(KIND_TOP, index));
  }
  EXPECT_EQ(s.attributes.size, size + added * 88);
  const int32_t last = static_cast<int32_t>(loaded) + added - 1;
  // The last record but one still lies in the loaded chunk, even at index 149 when 150 were
  // loaded; only the last one is in the chained chunk.
  EXPECT_EQ(chunk_depth(s.attributes, 0, last - 1), 0);
  EXPECT_EQ(chunk_depth(s.attributes, 0, last), 1);
  ASSERT_NE(s.attributes.first.next, nullptr);
  const DescriptorNode& second = *s.attributes.first.next;
  EXPECT_TRUE(second.dirty);
  EXPECT_TRUE(s.attributes.chunks[0].next->dirty);
  EXPECT_EQ(descriptor(s.attributes, second, 0).count, 1u);
  // The new node describes the other lists too. List 1 has no record at this depth, but its
  // descriptor already carries an empty free chain and the record size, ready for when it grows.
  EXPECT_EQ(descriptor(s.attributes, second, 1).count, 0u);
  EXPECT_EQ(descriptor_as<AttributeDescriptor>(s.attributes, second, 1).free_head, -1);
  EXPECT_EQ(descriptor(s.attributes, second, 1).record_size, 88);
}

// Below, at and beyond the hundred records to which a loaded chunk is filled.
INSTANTIATE_TEST_SUITE_P(Loaded, AttributeGrowthTest, testing::Values(30u, 100u, 150u));

// A list that outgrows its chunk after another list did takes the node that
// list made at that depth.
TEST_F(AttributeTest, LaterListGrowsIntoTheExistingNode) {
  DbSlot& s = open_with(100);
  value_id(KIND_TOP, "first");
  const DescriptorNode* second = s.attributes.first.next;
  ASSERT_NE(second, nullptr);
  // Tops list 1 up from its five loaded records to a hundred, so that the next value has to go one
  // chunk deeper.
  for (int i = 5; i < 100; ++i) ASSERT_NE(append_record(s.attributes, 1).record, nullptr);
  EXPECT_EQ(value_id(KIND_MID, "m"), make_id(KIND_MID, 100));
  EXPECT_EQ(s.attributes.first.next, second);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(descriptor(s.attributes, *second, 0).count, 1u);
  EXPECT_EQ(descriptor(s.attributes, *second, 1).count, 1u);
  EXPECT_EQ(at(make_id(KIND_MID, 100)).level, 1);
}

TEST_F(AttributeTest, FailedGrowthStoresNothing) {
  DbSlot& s = open_with(100);
  const int32_t size = s.attributes.size;
  // Makes the first to the fourth allocation fail in turn. Each failure has to leave the list as
  // it was, or the next round would not start from the same full chunk.
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    platform::fault_install({.fail_allocation_at = failing});
    DetailRecord track{};
    EXPECT_EQ(find_or_add_attribute(s, Name("x").units, &track, KIND_TOP), nullptr);
    platform::fault_clear();
    EXPECT_EQ(track.top_id, 0u);
    EXPECT_EQ(s.attributes.first.next, nullptr);
    EXPECT_EQ(s.attributes.chunks[0].next, nullptr);
    EXPECT_EQ(s.attributes.size, size);
  }
  // One more record of 88 bytes would bring the size to INT32_MAX + 1. List 1 holds only five
  // records, so it is the size, not a full chunk, that stops the growth.
  s.attributes.size = INT32_MAX - 87;
  DetailRecord track{};
  EXPECT_EQ(find_or_add_attribute(s, Name("x").units, &track, KIND_MID), nullptr);
  EXPECT_EQ(track.mid_id, 0u);
  EXPECT_EQ(list_total(s.attributes, 1), 5);
}

TEST_F(AttributeTest, ReleasedSlotsAreReusedLastReleasedFirst) {
  DbSlot& s = open();
  std::vector<ItemId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(value_id(KIND_LOW, "v" + std::to_string(i)));
  s.attributes.first.dirty = false;
  at(ids[1]).next_free = 42;  // stays: the chain was empty
  release(ids[1]);
  release(ids[3]);
  // The free heads are kept in the descriptors, so releasing a slot dirties the first node.
  EXPECT_TRUE(s.attributes.first.dirty);
  // The second release puts index 3 at the head and links it to index 1, the head before it.
  EXPECT_EQ(head(2), 3);
  EXPECT_EQ(at(ids[3]).next_free, 1);
  EXPECT_EQ(at(ids[1]).next_free, 42);
  // Release resets the level and leaves count and name in place; the level is what hides the
  // record from a search.
  EXPECT_EQ(at(ids[3]).level, 0);
  EXPECT_EQ(at(ids[3]).ref_count, 1);
  EXPECT_EQ(field_text(at(ids[3]).name, kAttributeNameUnits), u"v3");
  const int32_t size = s.attributes.size;

  // A released name is not found: the value is made anew, in the last slot
  // released.
  DetailRecord track{};
  AttributeRecord* reused = find_or_add_attribute(s, Name("v3").units, &track, KIND_LOW);
  EXPECT_EQ(track.low_id, ids[3]);
  const AttributeRecord zero{};
  EXPECT_EQ(std::memcmp(reused, &zero, sizeof(zero)), 0);
  // Reuse moves the head to the slot's own next_free: first to 1, then to the 42 planted in
  // ids[1], which is taken over unchecked.
  EXPECT_EQ(head(2), 1);
  EXPECT_EQ(value_id(KIND_LOW, "new"), ids[1]);
  EXPECT_EQ(head(2), 42);

  EXPECT_EQ(s.attributes.size, size);
  // Four values were made, two released and two reused: the total counts slots, so it stayed at 4.
  EXPECT_EQ(list_total(s.attributes, 2), 4);
}

// A track filed under the same values, with counts that lie as given.
struct ReleaseCase {
  // The counts, after and released share one order: top, top-mid, top-mid-low, mid, mid-low, low.
  const char* name;
  int32_t top, top_mid, top_mid_low, mid, mid_low, low;  // counts before
  int32_t after[6];                                      // counts after, in the same order
  bool released[6];
};

class ReleaseTrackTest : public AttributeTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTrackTest, CountsFallLeafUpwardAndEmptyValuesAreReleased) {
  const ReleaseCase& c = GetParam();
  DbSlot& s = open();
  // An unrelated value first in every list, so that no record of the track
  // is at index 0.
  for (const KindPlace& p : kCategoryKinds) value_id(p.kind, "other");
  DetailRecord track{};
  // Parents come before their children, because value() reads the parent's id from the track. The
  // order is also that of the case's arrays.
  const std::pair<uint32_t, int32_t> filings[] = {
      {KIND_TOP, c.top}, {KIND_TOP_MID, c.top_mid}, {KIND_TOP_MID_LOW, c.top_mid_low},
      {KIND_MID, c.mid}, {KIND_MID_LOW, c.mid_low}, {KIND_LOW, c.low}};
  for (const auto& [kind, refs] : filings) value(track, kind, "v", refs);
  const DetailRecord before = track;
  for (int list = 0; list < 7; ++list) s.attributes.chunks[list].dirty = false;

  release_track_attributes(s, track);
  // The release reads the ids and leaves them in the track, which the checks below rely on.
  EXPECT_EQ(std::memcmp(&track, &before, sizeof(track)), 0);
  for (int i = 0; i < 6; ++i) {
    const uint32_t kind = filings[i].first;
    SCOPED_TRACE(kind);
    const ItemId id = track.*place_of(kind).id;
    const int list = place_of(kind).list;
    EXPECT_EQ(at(id).ref_count, c.after[i]);
    EXPECT_EQ(at(id).level == 0, c.released[i]);
    // A released record is the only free one in its list, so the head is its index, 1; otherwise
    // the chain is still empty.
    EXPECT_EQ(head(list), c.released[i] ? index_of(id) : -1);
    // A count that did not change needs no mark, as with the leaves already at 0.
    if (c.after[i] != filings[i].second) {
      EXPECT_TRUE(test::marked(s.attributes.chunks[list]));
    }
  }
}

// A parent counts its children, not tracks. In SharedLeaves the leaf falls from 2 to 1 and the
// parents keep their 1. In ParentWithAnotherChild the leaf and the middle record reach 0 and go,
// which takes the root from 2 to 1. A count already at 0 stays there, and nothing above it
// changes.
INSTANTIATE_TEST_SUITE_P(
    Chains, ReleaseTrackTest,
    testing::Values(
        ReleaseCase{"SoleTrack", 1, 1, 1, 1, 1, 1, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
        ReleaseCase{"SharedLeaves", 1, 1, 2, 1, 2, 2, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
        ReleaseCase{
            "ParentWithAnotherChild", 2, 1, 1, 2, 1, 1, {1, 0, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 1}},
        ReleaseCase{
            "CountsAlreadyAtZero", 1, 1, 0, 1, 0, 0, {1, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<ReleaseCase>& param) { return std::string(param.param.name); });

TEST_F(AttributeTest, TrackWithoutValuesReleasesNothing) {
  DbSlot& s = open();
  const ItemId low = value_id(KIND_LOW, "v");
  // Every id in this record is 0, which means no value; it must not be taken for an index.
  release_track_attributes(s, DetailRecord{});
  EXPECT_EQ(at(low).ref_count, 1);
  EXPECT_EQ(head(2), -1);
}

TEST_F(AttributeTest, ReadAttributeCopiesOrReportsNoSuchRecord) {
  DbSlot& s = open();
  const ItemId id = value_id(KIND_MID, "Band");
  AttributeRecord out;
  EXPECT_EQ(read_attribute(s, KIND_MID, index_of(id), &out), 0);
  EXPECT_EQ(std::memcmp(&out, &at(id), sizeof(out)), 0);

  struct Case {
    uint32_t kind;
    int32_t index;
  };
  // The misses cover the index just past the only record, a negative one, one past the first
  // chunk, an empty list and kinds without a category list. Each must also zero the output, which
  // the 0xCD filling makes visible.
  const AttributeRecord zero{};
  for (const Case& c :
       {Case{KIND_MID, 1}, Case{KIND_MID, -1}, Case{KIND_MID, 100}, Case{KIND_TOP, 0},
        Case{KIND_FOLDER, 0}, Case{KIND_BOOKMARKS, 0}, Case{KIND_TRACK, 0}, Case{0x80000001u, 0}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.index);
    std::memset(&out, 0xCD, sizeof(out));
    EXPECT_EQ(read_attribute(s, c.kind, c.index, &out), TUNEX_E_NOT_FOUND);
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);
  }
}

struct CompareCase {
  std::u16string a;
  std::u16string b;
  int sign;
};

class CompareNamesTest : public testing::TestWithParam<CompareCase> {};

// Only the sign of a comparison is relied on, so its size is reduced to -1, 0 or 1.
int sign_of(int value) {
  return (value > 0) - (value < 0);
}

TEST_P(CompareNamesTest, OrdersByUnsignedUnitsWithPrefixesFirst) {
  const CompareCase& c = GetParam();
  const auto* a = reinterpret_cast<const uint16_t*>(c.a.c_str());
  const auto* b = reinterpret_cast<const uint16_t*>(c.b.c_str());
  // The bounds take in the terminating NUL. The swapped call below must give the opposite sign.
  EXPECT_EQ(sign_of(compare_names(a, c.a.size() + 1, b, c.b.size() + 1)), c.sign);
  EXPECT_EQ(sign_of(compare_names(b, c.b.size() + 1, a, c.a.size() + 1)), -c.sign);
}

// U+8000 against "A" would come out the other way if units were signed. In the last pair the
// surrogate 0xD83C sorts before 0xFF01 although its code point is the higher one: units are
// compared, not characters.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareNamesTest,
                         testing::Values(CompareCase{u"abc", u"abc", 0}, CompareCase{u"", u"", 0},
                                         CompareCase{u"ab", u"abc", -1}, CompareCase{u"", u"a", -1},
                                         CompareCase{u"ABC", u"abc", -1},
                                         CompareCase{u"abd", u"abcz", 1},
                                         CompareCase{u"\u00e9", u"z", 1},
                                         CompareCase{u"\u8000", u"A", 1},
                                         CompareCase{u"\xD83C\xDFB5", u"\uFF01", -1}));

TEST(CompareNamesBounds, NamesEndAtTheirNulOrTheirBound) {
  const std::u16string abcd = u"abcd";
  const std::u16string abc = u"abc";
  const auto* a = reinterpret_cast<const uint16_t*>(abcd.data());
  const auto* b = reinterpret_cast<const uint16_t*>(abc.c_str());
  // The bound of 3 cuts "abcd" to "abc", which equals the name that ends at its NUL.
  EXPECT_EQ(compare_names(a, 3, b, 4), 0);
  EXPECT_LT(compare_names(a, 3, a, 4), 0);
  EXPECT_EQ(compare_names(a, 0, b, 0), 0);
  // Past the NUL nothing counts.
  const uint16_t with_tail[] = {'a', 'b', 'c', 0, 'x'};
  EXPECT_EQ(compare_names(with_tail, 5, b, 4), 0);
  // Only the first 256 units of a longer name take part.
  std::vector<uint16_t> long_a(300, 'q');
  std::vector<uint16_t> long_b(300, 'q');
  // Index 280 lies past the part compared, whereas index 255, changed below, is its last unit.
  long_b[280] = 'r';
  EXPECT_EQ(compare_names(long_a.data(), long_a.size(), long_b.data(), long_b.size()), 0);
  long_b[255] = 'r';
  EXPECT_LT(compare_names(long_a.data(), long_a.size(), long_b.data(), long_b.size()), 0);
}

TEST_F(AttributeTest, CountsByListKind) {
  DbSlot& s = open();
  uint32_t kinds[] = {kFolderWord, kTrackWord, kTrackWord, kImageWord,
                      kFolderWord, kTrackWord, kTrackWord};
  std::vector<DetailRecord*> records;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    PropatyRecord item{};
    item.kind = kinds[i];
    set_field(item.name, kNameUnits, u16("i" + std::to_string(i)));
    DetailRecord* record = allocate_detail(s, ROOT_ID, &item);
    ASSERT_NE(record, nullptr);
    record->kind = kinds[i];
    records.push_back(record);
  }
  // Frees the tracks' and folders' last slots, leaving five live items among seven records.
  free_detail(s, records[6], 6);  // a free track slot
  free_detail(s, records[4], 4);  // a free folder slot

  // One value more than a chunk takes, so the count has to include the chained chunk.
  for (int i = 0; i < 101; ++i) value_id(KIND_TOP, "t" + std::to_string(i));
  value_id(KIND_MID, "m");
  const ItemId released = value_id(KIND_LOW, "l1");
  value_id(KIND_LOW, "l2");
  value_id(KIND_LOW, "l3");
  // Done after "l2" and "l3" are filed, since either would have taken the free slot back.
  release(released);
  value_id(KIND_TOP_MID_LOW, "x");
  ItemId playlist = 0;
  find_or_add_playlist(s, Name("p").units, &playlist)->level = 1;

  struct Case {
    uint16_t list_kind;
    uint32_t entries;
    uint32_t records;
  };
  // The detail lists leave freed slots out of the entries, so kind 11 gives the three tracks at 1,
  // 2 and 5 out of 7 records. The attribute lists do not: kind 4 still gives 3 entries with "l1"
  // released. Numbers outside the known kinds give 0 for both.
  for (const Case& c :
       {Case{1, 4, 7}, Case{11, 3, 7}, Case{2, 101, 101}, Case{3, 1, 1}, Case{4, 3, 3},
        Case{5, 1, 1}, Case{6, 0, 0}, Case{7, 0, 0}, Case{8, 1, 1}, Case{9, 0, 0}, Case{10, 0, 0},
        Case{0, 0, 0}, Case{12, 0, 0}, Case{0xFF, 0, 0}}) {
    SCOPED_TRACE(c.list_kind);
    EXPECT_EQ(count_list_entries(s, c.list_kind), c.entries);
    EXPECT_EQ(count_list_records(s, c.list_kind), c.records);
  }
}

}  // namespace
}  // namespace tunex::test
