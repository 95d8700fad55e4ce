/*
 * Checks how the index lists are sorted and rebuilt from the catalogue's records, and when the
 * index file is written. The first tests run the comb sort, its gaps, its key fields and its name
 * ranks on records held in memory. The fixture tests then put records into an open catalogue,
 * rebuild its lists and compare the entries, also when memory runs out. The last ones go through
 * the public calls and compare the written files byte by byte. Several tests run the same input
 * with speedups on and off and require equal results, so the plain way serves as the reference.
 */
#include "index/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "attributes/attribute_record.h"
#include "attributes/attributes.h"
#include "details/detail.h"
#include "details/detail_record.h"
#include "index/comb_sort.h"
#include "index/lists.h"
#include "index/sorting.h"
#include "index/speedups.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/switches.h"
#include "storage/file_names.h"
#include "storage/format.h"
#include "storage/item_id.h"
#include "support/image_records.h"
#include "support/list_contents.h"
#include "support/records.h"
#include "support/scratch.h"
#include "support/table_files.h"

namespace tunex {
namespace {

using test::put_attribute;
using test::put_detail;
using test::u16;

using Entry = test::EntryTuple;

// Entries naming records[0..n) in that order, sorted by `key` with the map
// a rebuild would make over `records`; the record indices in sorted order.
template <typename Record>
std::vector<int32_t> sorted_order(std::vector<Record>& records, uint16_t key) {
  // The map holds pointers into `records`, so the vector must not grow or move until the sort is
  // done.
  std::vector<const uint8_t*> pointers;
  std::vector<IndexEntry> entries;
  for (size_t g = 0; g < records.size(); ++g) {
    pointers.push_back(reinterpret_cast<const uint8_t*>(&records[g]));
    entries.push_back({0, 0, make_id(KIND_TRACK, static_cast<int32_t>(g))});
  }
  // One key slot for each record, handed to the sort through the map.
  std::vector<SortKey> keys(records.size());
  const RecordMap map{pointers.data(), static_cast<uint32_t>(pointers.size()), keys.data()};
  const auto n = static_cast<uint32_t>(entries.size());
  // Chosen at compile time from the record type, since attributes and details have separate sort
  // functions.
  if constexpr (std::is_same_v<Record, AttributeRecord>) {
    comb_sort_attributes(entries.data(), n, map, key);
  } else {
    comb_sort_details(entries.data(), n, map, key);
  }
  // Record g was entered with the index g, so the indices read back show where each record ended
  // up: {2, 1, 0} means the order was reversed.
  std::vector<int32_t> order;
  for (const IndexEntry& entry : entries) order.push_back(index_of(entry.item_id));
  return order;
}

std::vector<DetailRecord> details_with_key32(const std::vector<uint32_t>& values) {
  std::vector<DetailRecord> records(values.size());
  for (size_t g = 0; g < values.size(); ++g) records[g].key32 = values[g];
  return records;
}

// Each gap is the last one times 10 / 13, rounded down; 9 and 10 become 11, and the result is at
// least 1. So 12 gives 9, taken as 11, then 11 gives 8, 8 gives 6 and 6 gives 4. 13 and 14 both
// come to 10 and are raised, while 15 gives 11 without that.
TEST(NextGap, ShrinksByTenThirteenthsAndSkipsNineAndTen) {
  std::vector<uint32_t> gaps;
  // The gap stays at 1 once it gets there, so the loop stops by the number of gaps collected. The
  // second 1 at the end shows this.
  for (uint32_t gap = next_gap(12); gaps.size() < 8; gap = next_gap(gap)) gaps.push_back(gap);
  EXPECT_EQ(gaps, (std::vector<uint32_t>{11, 8, 6, 4, 3, 2, 1, 1}));
  EXPECT_EQ(next_gap(0), 1u);
  EXPECT_EQ(next_gap(13), 11u);
  EXPECT_EQ(next_gap(14), 11u);
  EXPECT_EQ(next_gap(15), 11u);
  EXPECT_EQ(next_gap(100), 76u);
}

// The index file keeps the order the sort leaves among equal keys.
TEST(CombSort, EqualNamesEndInTheOrderThePassesLeave) {
  // With three entries the first gap is 2, which compares B with the last A and exchanges them,
  // giving 2, 1, 0. The pass with gap 1 finds nothing to do. A stable sort would give 1, 2, 0, so
  // replacing the sort with one would change the index file.
  std::vector<AttributeRecord> values(3);
  std::vector<DetailRecord> items(3);
  const char* names[] = {"B", "A", "A"};
  for (size_t g = 0; g < 3; ++g) {
    test::set_field(values[g].name, kAttributeNameUnits, u16(names[g]));
    test::set_field(items[g].name, kNameUnits, u16(names[g]));
  }
  EXPECT_EQ(sorted_order(values, LIST_ORDER_NAME), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(sorted_order(items, LIST_ORDER_NAME), (std::vector<int32_t>{2, 1, 0}));
}

// A first gap of 9 would move the last entry to position 2 and the first
// one there on; a first gap of 11 exchanges the two ends directly.
TEST(CombSort, TwelveEntriesStartWithAGapOfEleven) {
  // Eleven equal keys and one smaller one at the end leave a single exchange to make, so the
  // result shows which gap made it.
  std::vector<uint32_t> values(12, 1);
  values[11] = 0;
  std::vector<DetailRecord> records = details_with_key32(values);
  EXPECT_EQ(sorted_order(records, LIST_ORDER_KEY32),
            (std::vector<int32_t>{11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
}

// Two keys are exchanged when their difference, taken modulo 2^32 and read as signed, is positive.
// 0x7FFFFFFF - 0x80000000 is -1, so they stay; 0xFFFFFFFF - 1 is -2, so they stay too. A plain
// unsigned comparison would fail the third case and a plain signed one the first, so neither can
// take the place of the subtraction.
TEST(CombSort, ExchangesByTheSignedDifferenceOfThirtyTwoBitKeys) {
  struct Case {
    uint32_t lower, higher;
    bool exchanged;
  } cases[] = {
      {0x7FFFFFFF, 0x80000000, false},
      {0x80000000, 0x7FFFFFFF, true},
      {0xFFFFFFFF, 1, false},
      {1, 0xFFFFFFFF, true},
      {5, 3, true},
      {3, 3, false},
  };
  for (const Case& c : cases) {
    std::vector<DetailRecord> records = details_with_key32({c.lower, c.higher});
    EXPECT_EQ(sorted_order(records, LIST_ORDER_KEY32),
              c.exchanged ? (std::vector<int32_t>{1, 0}) : (std::vector<int32_t>{0, 1}))
        << std::hex << c.lower << " before " << c.higher;
  }
}

TEST(CombSort, SixteenBitKeysCompareZeroExtended) {
  std::vector<DetailRecord> records(2);
  // Widened with zeros, 0xFFFF is 65535 and goes behind 1. Widened with its sign it would be -1
  // and stay in front.
  records[0].key16 = 0xFFFF;
  records[1].key16 = 1;
  EXPECT_EQ(sorted_order(records, LIST_ORDER_KEY16), (std::vector<int32_t>{1, 0}));
}

template <typename Record>
void set_name(Record& record, uint32_t value) {
  // The field's length in units comes from the record type, as the two families have name fields
  // of their own. The name is a single letter, 'b' for 1 up to 'd' for 3, so names ascend with the
  // value.
  test::set_field(record.name, sizeof(record.name) / 2,
                  std::u16string(1, static_cast<char16_t>(u'a' + value)));
}

template <typename Record>
void set_every_key(Record& r, uint32_t v) {
  // A key field added to a record type has to be set here as well, or a sort that reads it by
  // mistake would go unnoticed.
  set_name(r, v);
  if constexpr (std::is_same_v<Record, AttributeRecord>) {
    r.level = static_cast<int32_t>(v);
    r.parent_id = v;
  } else {
    r.depth = static_cast<int32_t>(v);
    r.parent = r.key32 = r.top_id = r.mid_id = r.low_id = v;
    r.top_mid_id = r.mid_low_id = r.top_mid_low_id = v;
    r.key16 = static_cast<uint16_t>(v);
  }
}

// Every key field ascends with the index except the one under test, which
// descends: a key read from the wrong field leaves the order unchanged.
template <typename Record>
std::vector<Record> ascending_except(const std::function<void(Record&, uint32_t)>& set_tested) {
  std::vector<Record> records(3);
  for (uint32_t g = 0; g < 3; ++g) {
    set_every_key(records[g], g + 1);
    // Must come after set_every_key, which also writes the field under test. Over the three
    // records the other fields hold 1, 2, 3 and the tested one 3, 2, 1.
    set_tested(records[g], 3 - g);
  }
  return records;
}

// Pairs a sort key with the setter of the one field that key should read.
template <typename Record>
using KeySetters = std::vector<std::pair<uint16_t, std::function<void(Record&, uint32_t)>>>;

// Only a sort that reads the tested field reverses the three records; a sort by another field, or
// by none, leaves 0, 1, 2.
template <typename Record>
void expect_keys_read_their_fields(const KeySetters<Record>& keys) {
  for (const auto& [key, set_tested] : keys) {
    std::vector<Record> records = ascending_except<Record>(set_tested);
    EXPECT_EQ(sorted_order(records, key), (std::vector<int32_t>{2, 1, 0})) << std::hex << key;
  }
}

TEST(CombSort, EachDetailKeyReadsItsField) {
  expect_keys_read_their_fields<DetailRecord>({
      {LIST_ORDER_LEVEL, [](DetailRecord& r, uint32_t v) { r.depth = static_cast<int32_t>(v); }},
      {LIST_ORDER_PARENT, [](DetailRecord& r, uint32_t v) { r.parent = v; }},
      {LIST_ORDER_NAME, set_name<DetailRecord>},
      {LIST_ORDER_KEY32, [](DetailRecord& r, uint32_t v) { r.key32 = v; }},
      {LIST_ORDER_KEY16, [](DetailRecord& r, uint32_t v) { r.key16 = static_cast<uint16_t>(v); }},
      {LIST_GROUP_TOP, [](DetailRecord& r, uint32_t v) { r.top_id = v; }},
      {LIST_GROUP_MID, [](DetailRecord& r, uint32_t v) { r.mid_id = v; }},
      {LIST_GROUP_LOW, [](DetailRecord& r, uint32_t v) { r.low_id = v; }},
      {LIST_GROUP_TOP_MID, [](DetailRecord& r, uint32_t v) { r.top_mid_id = v; }},
      {LIST_GROUP_MID_LOW, [](DetailRecord& r, uint32_t v) { r.mid_low_id = v; }},
      {LIST_GROUP_TOP_MID_LOW, [](DetailRecord& r, uint32_t v) { r.top_mid_low_id = v; }},
  });
}

TEST(CombSort, EachAttributeKeyReadsItsField) {
  expect_keys_read_their_fields<AttributeRecord>({
      {LIST_ORDER_LEVEL, [](AttributeRecord& r, uint32_t v) { r.level = static_cast<int32_t>(v); }},
      {LIST_ORDER_PARENT, [](AttributeRecord& r, uint32_t v) { r.parent_id = v; }},
      {LIST_ORDER_NAME, set_name<AttributeRecord>},
  });
}

// Every key field descends with the index, so any key read would reorder.
template <typename Record>
std::vector<Record> descending_everywhere() {
  // Passing set_every_key as the tested setter overwrites every ascending value, so all the fields
  // hold 3, 2, 1.
  return ascending_except<Record>(set_every_key<Record>);
}

// A key that selects no field must leave the entries as they are. Some of the values have several
// bits set, such as 0x0003 and 0x0044, and these must not be taken for one of their bits.
TEST(CombSort, KeysTheFamilyLacksLeaveTheOrder) {
  for (const uint16_t key : {0x0008, 0x0010, 0x0040, 0x0200, 0x0003}) {
    std::vector<AttributeRecord> records = descending_everywhere<AttributeRecord>();
    EXPECT_EQ(sorted_order(records, key), (std::vector<int32_t>{0, 1, 2})) << std::hex << key;
  }
  for (const uint16_t key : {0x0000, 0x0020, 0x0200, 0x0044, 0x0005, 0x2000}) {
    std::vector<DetailRecord> records = descending_everywhere<DetailRecord>();
    EXPECT_EQ(sorted_order(records, key), (std::vector<int32_t>{0, 1, 2})) << std::hex << key;
  }
}

// The passes a few steps at a time exchange what the passes one step at a
// time do, whatever the gap, ties and keys on both sides of 2^31.
TEST(CombSort, WordPassesMakeTheExchangesOfSingleSteps) {
  // A fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const uint32_t n : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 31u, 100u, 1000u}) {
    for (const uint32_t spread : {2u, 7u, 1000u}) {
      std::vector<uint32_t> keys(n);
      // The base lies two below 2^31. A spread of 2 gives 0x7FFFFFFE and 0x7FFFFFFF and so mostly
      // ties; a spread of 7 reaches 0x80000004 and crosses the boundary.
      for (uint32_t& key : keys) key = 0x7FFFFFFEu + random() % spread;
      std::vector<std::vector<uint32_t>> orders;
      for (const bool on : {false, true}) {
        platform::set_speedups(on ? platform::kAllSpeedups : platform::kAllSpeedups & ~kWordPasses);
        std::vector<uint32_t> sorted = keys;
        // The positions travel with the keys and are what is compared at the end. Sorted keys
        // alone would hide a different order among equal ones.
        std::vector<uint32_t> positions(n);
        for (uint32_t i = 0; i < n; ++i) positions[i] = i;
        comb_sort_words(sorted.data(), positions.data(), n);
        orders.push_back(positions);
      }
      platform::set_speedups(platform::kAllSpeedups);
      EXPECT_EQ(orders[0], orders[1]) << n << " keys, " << spread << " values";
    }
  }
}

// Ranks compare as the names do: names sharing their first eight units are
// told apart by the rest, names with other upper bytes by those.
TEST(NameRanks, RanksCompareAsTheNames) {
  // The list holds equal pairs (abcdefgh1 and abc), an empty name, names that part only after the
  // eighth unit, and names shorter than eight units.
  const char16_t* texts[] = {u"abcdefgh",   u"abcdefgh1", u"abcdefgh2", u"abcdefgh1", u"ABCDEFGH",
                             u"abc",        u"abc",       u"",          u"\u00e4bc",  u"\u4e00x",
                             u"abcdefghij", u"abcdefgha", u"b",         u"\u4e00",    u"abcdefg"};
  const size_t n = std::size(texts);
  std::vector<DetailRecord> records(n);
  for (size_t g = 0; g < n; ++g) test::set_field(records[g].name, kNameUnits, texts[g]);
  const KeyField field = detail_field(LIST_ORDER_NAME);
  for (const bool by_units : {false, true}) {
    // The first half holds the names to rank. The second half is handed over as the last argument
    // when by_units is set; otherwise that argument is null, and both ways must give the same
    // ranks.
    std::vector<Ranked<SortKey>> names(2 * n);
    for (size_t g = 0; g < n; ++g) {
      names[g] = {field.read(reinterpret_cast<const uint8_t*>(&records[g])),
                  static_cast<uint32_t>(g)};
    }
    std::vector<uint32_t> ranks(n);
    // The comparison comes in as a generic parameter, because its type depends on the key field
    // that was chosen.
    with_key_order(field, [&](auto greater) {
      give_name_ranks(
          names.data(), static_cast<uint32_t>(n), greater,
          [&](uint32_t g, uint32_t rank) { ranks[g] = rank; },
          by_units ? names.data() + n : nullptr);
    });
    // Every pair is compared in both directions, and each name with itself. Equal names must
    // therefore share one rank, and not merely stand next to each other.
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        const int names_order =
            compare_names(records[a].name, kNameUnits, records[b].name, kNameUnits);
        const int ranks_order = ranks[a] < ranks[b] ? -1 : ranks[a] > ranks[b] ? 1 : 0;
        EXPECT_EQ(ranks_order, names_order) << a << " and " << b << (by_units ? " by units" : "");
      }
    }
  }
}

// A name that fills its field ends there: what follows in the record does
// not count.
TEST(CombSort, NamesEndAtTheEndOfTheirField) {
  std::vector<AttributeRecord> values(2);
  std::vector<DetailRecord> items(2);
  for (size_t g = 0; g < 2; ++g) {
    // The names are filled to the last unit and have no closing zero. A comparison that ran on
    // would reach z in record 0 and a in record 1 and exchange them, giving 1, 0.
    std::fill(std::begin(values[g].name), std::end(values[g].name), u'b');
    std::fill(std::begin(items[g].name), std::end(items[g].name), u'b');
  }
  values[0].image_id = u'z';
  values[1].image_id = u'a';
  items[0].title[0] = u'z';
  items[1].title[0] = u'a';
  EXPECT_EQ(sorted_order(values, LIST_ORDER_NAME), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(sorted_order(items, LIST_ORDER_NAME), (std::vector<int32_t>{0, 1}));
}

// Numbers of the index lists the tests look at by name; the tests that cover the whole range use
// the numbers directly.
constexpr int kFolderByName = 0, kFolderByKey32 = 1, kFolderByKey16 = 2;
constexpr int kTopValues = 3, kTopMidValues = 5, kPlaylists = 9;
constexpr int kTracksByName = 10, kTracksByTop = 13;

// True for the lists that rebuild_all_lists makes from the records: 0 to 30 without the playlist
// list, thirty in all. The playlist list and those from 31 on keep what they hold.
bool is_derived(int list) {
  return list != kPlaylists && list < 31;
}

class RebuildTest : public test::LibraryTest {
 protected:
  // The base class has to set up first, since open_scratch works in the folder it prepares.
  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
  }

  // Looked up again at each call, because a test may close the catalogue and store a new handle in
  // db_.
  DbSlot& slot() { return *open_slot(db_); }

  std::vector<Entry> entries(int list) { return test::list_contents(db_, list); }

  void clear_index_dirty() { test::clear_index_dirty(db_); }

  int db_ = -1;
};

TEST_F(RebuildTest, EmptyCatalogueEmptiesEveryDerivedList) {
  // Gives list 1 an entry that no record backs, so its being empty afterwards is the work of the
  // rebuild. The dirty flags are cleared next, for the planted list could have set them as well.
  test::put_list(db_, 1, 0x0007, {{1, ROOT_ID, make_id(KIND_FOLDER, 4)}});
  clear_index_dirty();
  EXPECT_EQ(rebuild_all_lists(slot()), 0);
  for (int list = 0; list < kIndexListCount; ++list) {
    EXPECT_EQ(list_entries(slot(), list).count, 0u) << list;
    EXPECT_EQ(list_entries(slot(), list).entries, nullptr) << list;
  }
  EXPECT_TRUE(slot().index.first.dirty);
  EXPECT_TRUE(slot().index.chunks[0].dirty);
}

// Within each depth the children of one parent stand together, parents in
// ascending id order (B was added before A), sub-folders and tracks ordered
// together by the list's key. Images and free slots stand in no list.
TEST_F(RebuildTest, FolderListsOrderByDepthParentAndKey) {
  const auto b = put_detail(db_, KIND_FOLDER, ROOT_ID, u"B");
  const auto a = put_detail(db_, KIND_FOLDER, ROOT_ID, u"A");
  const auto z = put_detail(db_, KIND_TRACK, b.id, u"z");
  const auto m = put_detail(db_, KIND_FOLDER, a.id, u"m");
  const auto c = put_detail(db_, KIND_TRACK, a.id, u"c");
  put_detail(db_, KIND_IMAGE, a.id, u"img");
  // Turns the record into a free slot by its kind word alone. Its name and parent stay in place,
  // so only a check of the kind keeps it out of the lists.
  put_detail(db_, KIND_TRACK, a.id, u"b").record->kind = kFreeWord;
  const auto deep = put_detail(db_, KIND_TRACK, m.id, u"a");
  const auto top = put_detail(db_, KIND_TRACK, ROOT_ID, u"top");
  const struct {
    test::PutDetail item;
    uint32_t key32;
    uint16_t key16;
  } keys[] = {{a, 30, 1}, {b, 20, 3}, {top, 10, 2}, {c, 5, 7}, {m, 1, 9}};
  // With key32 the depth 1 entries come out as top (10), b (20), a (30). At depth 2, z still
  // precedes m (1) and c (5), because its parent b has the lower id and the parent counts before
  // the key.
  for (const auto& k : keys) {
    k.item.record->key32 = k.key32;
    k.item.record->key16 = k.key16;
  }

  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  const auto entry = [](const test::PutDetail& item) {
    return Entry{item.record->depth, item.record->parent, item.id};
  };
  EXPECT_EQ(entries(kFolderByName), (std::vector<Entry>{entry(a), entry(b), entry(top), entry(z),
                                                        entry(c), entry(m), entry(deep)}));
  EXPECT_EQ(entries(kFolderByKey32), (std::vector<Entry>{entry(top), entry(b), entry(a), entry(z),
                                                         entry(m), entry(c), entry(deep)}));
  EXPECT_EQ(entries(kFolderByKey16), (std::vector<Entry>{entry(a), entry(top), entry(b), entry(z),
                                                         entry(c), entry(m), entry(deep)}));
  // Entries of the track lists carry a fixed 2 as their level, for top at depth 1 as much as for
  // deep at depth 3. The names alone decide here: a, c, top, z, across all the folders.
  const auto track = [](const test::PutDetail& item) {
    return Entry{2, item.record->parent, item.id};
  };
  EXPECT_EQ(entries(kTracksByName),
            (std::vector<Entry>{track(deep), track(c), track(top), track(z)}));
}

// A run goes on while the next value is not greater than its first, parents
// compared signed and levels unsigned: ROOT_ID (-1) ends its run before a
// folder id, while a level of -1 takes every later level into its run.
TEST_F(RebuildTest, RunsEndAtAGreaterValueSignedForParentsUnsignedForLevels) {
  const auto f = put_detail(db_, KIND_FOLDER, ROOT_ID, u"f");
  const auto x = put_detail(db_, KIND_TRACK, f.id, u"a");
  const auto y = put_detail(db_, KIND_TRACK, ROOT_ID, u"b");
  // Puts y at depth 2 although its parent is the root, so that one level holds two different
  // parents. Compared as signed, -1 stands before the id of f, and y comes before x; unsigned, it
  // would be the largest value and come last.
  y.record->depth = 2;
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  EXPECT_EQ(entries(kFolderByName),
            (std::vector<Entry>{{1, ROOT_ID, f.id}, {2, ROOT_ID, y.id}, {2, f.id, x.id}}));

  f.record->kind = x.record->kind = kFreeWord;
  y.record->depth = 1;
  y.record->name[0] = u'z';
  y.record->name[1] = 0;
  const auto q = put_detail(db_, KIND_TRACK, ROOT_ID, u"a");
  y.record->depth = -1;
  // The records were edited behind the catalogue's back.
  forget_sorted_lists(slot());
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  // By level, y (-1) goes ahead of q (1). Its run starts at -1, which as unsigned is the largest
  // value, so the 1 of q is not greater and joins the run. Within it both have the same parent,
  // and the names put q (a) before y (z), although the levels then read 1, -1.
  EXPECT_EQ(entries(kFolderByName), (std::vector<Entry>{{1, ROOT_ID, q.id}, {-1, ROOT_ID, y.id}}));
}

TEST_F(RebuildTest, GroupedTrackListsOrderByGroupThenKey) {
  const ItemId top1 = make_id(KIND_TOP, 0), top2 = make_id(KIND_TOP, 1);
  const struct {
    const char16_t* name;
    ItemId top;
  } tracks[] = {{u"d", top2}, {u"b", top1}, {u"c", top2}, {u"a", top1}, {u"e", top1}};
  std::vector<test::PutDetail> added;
  for (const auto& t : tracks) {
    added.push_back(put_detail(db_, KIND_TRACK, ROOT_ID, t.name));
    added.back().record->top_id = t.top;
  }
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  // Group top1 comes first with its tracks a, b, e, then top2 with c, d. The tracks were added as
  // d, b, c, a, e, so neither the group nor the name order is there from the start.
  const auto entry = [&](int i) { return Entry{2, tracks[i].top, added[i].id}; };
  EXPECT_EQ(entries(kTracksByTop),
            (std::vector<Entry>{entry(3), entry(1), entry(4), entry(2), entry(0)}));
}

TEST_F(RebuildTest, TrackListsTakeTheirGroupKeyFromTheirGroupField) {
  const struct {
    int list;
    ItemId DetailRecord::*field;
  } lists[] = {
      {10, &DetailRecord::parent},         {11, &DetailRecord::parent},
      {12, &DetailRecord::parent},         {13, &DetailRecord::top_id},
      {16, &DetailRecord::mid_id},         {19, &DetailRecord::top_mid_id},
      {22, &DetailRecord::low_id},         {25, &DetailRecord::mid_low_id},
      {28, &DetailRecord::top_mid_low_id},
  };
  const auto folder = put_detail(db_, KIND_FOLDER, ROOT_ID, u"f");
  const auto track = put_detail(db_, KIND_TRACK, folder.id, u"t");
  DetailRecord& r = *track.record;
  // Each group field gets a value of its own, so an entry whose key was read from another field
  // cannot match by chance.
  r.top_id = 0x02000001;
  r.mid_id = 0x03000002;
  r.low_id = 0x04000003;
  r.top_mid_id = 0x06000004;
  r.mid_low_id = 0x07000005;
  r.top_mid_low_id = 0x08000006;
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  for (const auto& l : lists) {
    // From list 13 on, three neighbouring lists share one group field, so one row stands for three
    // lists. Lists 10 to 12 have a row each. Together the rows cover 10 to 30, every derived track
    // list.
    for (int list = l.list; list < l.list + (l.list >= 13 ? 3 : 1); ++list) {
      EXPECT_EQ(entries(list), (std::vector<Entry>{{2, r.*l.field, track.id}})) << list;
    }
  }
}

// Lists of one kind that share a coarse sort must also share the keys its
// entries carry: a file may order two track lists by level and parent with
// different groups, whose entries then differ in their group keys.
TEST_F(RebuildTest, ListsOrderedByLevelWithOtherGroupsKeepTheirOwnKeys) {
  const auto folder = put_detail(db_, KIND_FOLDER, ROOT_ID, u"f");
  for (uint32_t n = 1; n <= 3; ++n) {
    DetailRecord& r =
        *put_detail(db_, KIND_TRACK, folder.id, u"t" + std::u16string(n, u'x')).record;
    // The two groups run against each other: top goes 3, 2, 1 while mid goes 1, 2, 3. If one list
    // took over the other's keys, its entries would be wrong.
    r.top_id = make_id(KIND_TOP, 4 - n);
    r.mid_id = make_id(KIND_MID, n);
  }
  const uint16_t flags[] = {LIST_ORDER_LEVEL | LIST_ORDER_PARENT | LIST_GROUP_TOP,
                            LIST_ORDER_LEVEL | LIST_ORDER_PARENT | LIST_GROUP_MID};
  for (int i = 0; i < 2; ++i) {
    // Changes the flags of lists 10 and 11 in the index's own descriptors, which is how a file
    // with other list definitions would look to the rebuild.
    descriptor_as<IndexDescriptor>(slot().index, slot().index.first, kTracksByName + i).list_flags =
        flags[i];
  }

  std::vector<Entry> built[2][2];
  // The lists are built once with all speedups and once with none. The second result is what the
  // first is held against.
  const uint32_t modes[] = {platform::kAllSpeedups, 0};
  for (int mode = 0; mode < 2; ++mode) {
    platform::set_speedups(modes[mode]);
    ASSERT_EQ(rebuild_all_lists(slot()), 0);
    for (int i = 0; i < 2; ++i) built[mode][i] = entries(kTracksByName + i);
  }
  platform::set_speedups(platform::kAllSpeedups);
  EXPECT_EQ(built[0][0], built[1][0]);
  EXPECT_EQ(built[0][1], built[1][1]);
}

TEST_F(RebuildTest, FreedValueStandsFirstInItsList) {
  const auto rock = put_attribute(db_, KIND_TOP, u"Rock");
  const auto jazz = put_attribute(db_, KIND_TOP, u"Jazz");
  const auto b = put_attribute(db_, KIND_TOP_MID, u"b", 1, rock.id);
  const auto a = put_attribute(db_, KIND_TOP_MID, u"a", 1, rock.id);
  const auto freed = put_attribute(db_, KIND_TOP_MID, u"c", 0, jazz.id);
  // With level 0 the freed value goes before the entries of level 2, although its parent jazz has
  // a higher id than rock. Were the parent compared first, it would stand among the values of jazz
  // at the end.
  freed.record->level = 0;
  const auto other = put_attribute(db_, KIND_TOP_MID, u"a", 1, jazz.id);

  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  EXPECT_EQ(
      entries(kTopMidValues),
      (std::vector<Entry>{
          {0, jazz.id, freed.id}, {2, rock.id, a.id}, {2, rock.id, b.id}, {2, jazz.id, other.id}}));
  EXPECT_EQ(entries(kTopValues), (std::vector<Entry>{{1, 0, jazz.id}, {1, 0, rock.id}}));
}

TEST_F(RebuildTest, PlaylistListIsRebuiltOnlyByKind) {
  const auto b = put_attribute(db_, KIND_PLAYLIST, u"b");
  const auto a = put_attribute(db_, KIND_PLAYLIST, u"a");
  a.record->level = 0;
  // Plants a list that names only b, which no rebuild from these records would give. Finding it
  // unchanged after rebuild_all_lists shows that call passes the playlist list by.
  test::put_list(db_, KIND_PLAYLIST, LIST_ORDER_NAME, {{0, 0, b.id}});

  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  EXPECT_EQ(entries(kPlaylists), (std::vector<Entry>{{0, 0, b.id}}));
  ASSERT_EQ(rebuild_lists_of_kind(slot(), KIND_PLAYLIST, LIST_ORDER_NAME), 0);
  // The rebuild by kind takes in every playlist record, even a with its level of 0, and orders
  // them by name.
  EXPECT_EQ(entries(kPlaylists), (std::vector<Entry>{{0, 0, a.id}, {1, 0, b.id}}));
}

TEST_F(RebuildTest, SelectsListsByKindAndMask) {
  const struct {
    const char* what;
    std::function<int(DbSlot&)> rebuild;
    std::set<int> lists;
  } cases[] = {
      {"all", rebuild_all_lists, {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
      {"folders moved", [](DbSlot& s) { return rebuild_lists_of_kind(s, 1, 0x0003); }, {0, 1, 2}},
      {"folders renamed", [](DbSlot& s) { return rebuild_lists_of_kind(s, 1, 0x0004); }, {0}},
      {"tracks renamed",
       [](DbSlot& s) { return rebuild_lists_of_kind(s, 11, 0x0004); },
       {10, 13, 16, 19, 22, 25, 28}},
      {"playlists", [](DbSlot& s) { return rebuild_lists_of_kind(s, 5, 0x0004); }, {9}},
      {"membership", [](DbSlot& s) { return rebuild_lists_of_kind(s, 11, 0x0200); }, {}},
      {"no such kind", [](DbSlot& s) { return rebuild_lists_of_kind(s, 12, 0xFFFF); }, {}},
      {"no such flag", [](DbSlot& s) { return rebuild_lists_of_kind(s, 1, 0x0020); }, {}},
  };
  // The empty catalogue's lists come out as its file holds them: the index
  // is written again only where unchanged lists are not known to be kept.
  for (const bool kept : {false, true}) {
    // Clears a single bit for the second mode, so all the other speedups stay on and the
    // difference in the dirty flags comes from this one.
    platform::set_speedups(kept ? platform::kAllSpeedups
                                : platform::kAllSpeedups & ~kUnchangedListsKept);
    for (const auto& c : cases) {
      uint64_t serials[kIndexListCount];
      // A list's serial changes when the list is rebuilt, even if its contents come out the same.
      // Comparing contents would tell nothing here, as the lists are empty before and after.
      for (int list = 0; list < kIndexListCount; ++list) serials[list] = list_serial(slot(), list);
      clear_index_dirty();
      EXPECT_EQ(c.rebuild(slot()), 0) << c.what;
      std::set<int> rebuilt;
      for (int list = 0; list < kIndexListCount; ++list) {
        if (list_serial(slot(), list) != serials[list]) rebuilt.insert(list);
      }
      EXPECT_EQ(rebuilt, c.lists) << c.what;
      // Without the speedup the index is marked dirty in every case, including those that select
      // no list. With it the empty lists are found unchanged and the flags stay clear, although
      // the serials moved.
      EXPECT_EQ(slot().index.first.dirty, !kept) << c.what;
      EXPECT_EQ(slot().index.chunks[0].dirty, !kept) << c.what;
    }
  }
  platform::set_speedups(platform::kAllSpeedups);
}

// Out of memory at any allocation stops the rebuild at that list: the lists
// before it are rebuilt, it is left empty with no array, those after it
// keep what they held.
TEST_F(RebuildTest, OutOfMemoryEmptiesTheListItStopsAt) {
  const auto folder = put_detail(db_, KIND_FOLDER, ROOT_ID, u"f");
  put_detail(db_, KIND_TRACK, folder.id, u"t2");
  put_detail(db_, KIND_TRACK, folder.id, u"t1");
  for (uint8_t kind :
       {KIND_TOP, KIND_MID, KIND_LOW, KIND_TOP_MID, KIND_MID_LOW, KIND_TOP_MID_LOW}) {
    // The values are added in descending name order and the tracks as t2, t1, so the rebuild has
    // something to exchange. Every derived list ends up with entries, which lets the loop below
    // tell an empty list from a rebuilt one.
    put_attribute(db_, kind, u"y");
    put_attribute(db_, kind, u"x");
  }
  const std::vector<Entry> marker{{7, 7, 7}};
  const auto mark_every_list = [&] {
    for (int list = 0; list < kIndexListCount; ++list) {
      // Each list gets a newly allocated array of its own. That is why the marking has to happen
      // before the fault plan is installed; otherwise these allocations would be counted and could
      // fail.
      auto* array = platform::allocate_array<IndexEntry>(1);
      array[0] = {7, 7, 7};
      install_list(slot(), list, array, 1);
    }
  };

  mark_every_list();
  // A plan that names no failure only counts allocations, which gives the range of k for the loop
  // below.
  platform::fault_install(platform::FaultPlan{});
  ASSERT_EQ(rebuild_all_lists(slot()), 0);
  const uint64_t allocations = platform::fault_allocations_seen();
  platform::fault_clear();
  std::vector<std::vector<Entry>> rebuilt;
  // Keeps the lists of a rebuild that succeeded, to compare with the lists finished before a
  // failure.
  for (int list = 0; list < kIndexListCount; ++list) rebuilt.push_back(entries(list));
  // One array per derived list, and one map (records and keys) per kind:
  // the lists of a kind share theirs.
  EXPECT_EQ(allocations, 30u + 2 * 8);

  std::set<int> stopped_at;
  for (uint64_t k = 1; k <= allocations; ++k) {
    mark_every_list();
    platform::fault_install(platform::FaultPlan{.fail_allocation_at = k});
    EXPECT_EQ(rebuild_all_lists(slot()), TUNEX_E_NO_MEMORY) << k;
    platform::fault_clear();
    int failed = -1;
    for (int list = 0; list < kIndexListCount; ++list) {
      // Walks the lists in the order they are rebuilt. While none has failed, a derived list must
      // equal its finished form; the first that does not is taken as the failed one and must be
      // empty. All later lists, and those the rebuild does not touch, still hold the marker.
      if (is_derived(list) && failed < 0 && entries(list) == rebuilt[list]) continue;
      if (is_derived(list) && failed < 0) {
        failed = list;
        EXPECT_EQ(list_entries(slot(), list).count, 0u) << k;
        EXPECT_EQ(list_entries(slot(), list).entries, nullptr) << k;
        continue;
      }
      EXPECT_EQ(entries(list), marker) << "allocation " << k << ", list " << list;
    }
    stopped_at.insert(failed);
  }
  std::set<int> derived;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (is_derived(list)) derived.insert(list);
  }
  // Every derived list must have been the stopping place for some k. A run in which no list failed
  // would put -1 into the set and break the equality as well.
  EXPECT_EQ(stopped_at, derived);
}

// A catalogue added through the library, rebuilt, written and read again:
//   A/ (B/ (t2), t1, t3)
class RebuiltCatalogueTest : public RebuildTest {
 protected:
  void SetUp() override {
    RebuildTest::SetUp();
    // A must exist before B, which is filed under it. The tracks share some of their values: t1
    // and t2 have Rock in common, t1 and t3 Ann and First.
    a_ = test::add(db_, test::folder_record("", "A"));
    b_ = test::add(db_, test::folder_record("A", "B"));
    t1_ = add_track("A", "t1", "Rock", "Ann", "First", 2);
    t2_ = add_track("A\\B", "t2", "Rock", "Bob", "Second", 1);
    t3_ = add_track("A", "t3", "Jazz", "Ann", "First", 3);
  }

  ItemId add_track(const char* path, const char* name, const char* top, const char* mid,
                   const char* low, uint32_t key32) {
    return test::add(db_, test::track_record({.path = path,
                                              .name = name,
                                              .title = name,
                                              .top = top,
                                              .mid = mid,
                                              .low = low,
                                              .key32 = key32}));
  }

  const DetailRecord& track(ItemId id) { return *detail_at(slot(), index_of(id), false); }

  ItemId a_, b_, t1_, t2_, t3_;
};

TEST_F(RebuiltCatalogueTest, ListsSurviveWriteBackAndReopen) {
  // Has the lists made from the records just added, so the order checked below is that of a
  // rebuild.
  ASSERT_EQ(TUNEX_reset_node(db_), 0);
  const ItemId rock = track(t1_).top_id, jazz = track(t3_).top_id;
  EXPECT_EQ(entries(kFolderByName),
            (std::vector<Entry>{
                {1, ROOT_ID, a_}, {2, a_, b_}, {2, a_, t1_}, {2, a_, t3_}, {3, b_, t2_}}));
  EXPECT_EQ(entries(kTopValues), (std::vector<Entry>{{1, 0, jazz}, {1, 0, rock}}));
  EXPECT_EQ(entries(kTracksByTop),
            (std::vector<Entry>{{2, rock, t1_}, {2, rock, t2_}, {2, jazz, t3_}}));
  std::vector<std::vector<Entry>> before;
  for (int list = 0; list < kIndexListCount; ++list) before.push_back(entries(list));

  ASSERT_EQ(TUNEX_update(db_), 0);
  ASSERT_EQ(TUNEX_close(db_), 0);
  db_ = open_scratch();
  for (int list = 0; list < kIndexListCount; ++list) EXPECT_EQ(entries(list), before[list]) << list;

  const std::vector<uint8_t> file = scratch_.bytes(kIndexFileName);
  size_t total = 0;
  for (const auto& list : before) total += list.size();
  // The header takes 20 bytes and is followed by 36 descriptors of 16 bytes, 20 + 576 = 596. The
  // entries come after it at 12 bytes each.
  ASSERT_EQ(file.size(), 596 + 12 * total);
  uint32_t offset = 596;
  for (int list = 0; list < kIndexListCount; ++list) {
    const size_t d = 20 + 16 * static_cast<size_t>(list);
    const auto count = static_cast<uint32_t>(before[list].size());
    EXPECT_EQ(test::read_u32(file, d) & 0xFFFF, 12u) << list;
    EXPECT_EQ(test::read_u32(file, d + 4), count) << list;
    // An empty list stores 0 as its offset and not the place where its entries would start, so a
    // reader has to look at the count first.
    EXPECT_EQ(test::read_u32(file, d + 8), count == 0 ? 0 : offset) << list;
    // The last word holds the list's kind in its low half and its flags in the high half.
    EXPECT_EQ(test::read_u32(file, d + 12),
              kIndexListDefinitions[list].list_kind |
                  uint32_t{kIndexListDefinitions[list].list_flags} << 16)
        << list;
    for (uint32_t i = 0; i < count; ++i) {
      // An entry is three words of 4 bytes: level, parent or group key, and item id.
      const size_t at = offset + 12 * size_t{i};
      EXPECT_EQ(Entry(static_cast<int32_t>(test::read_u32(file, at)), test::read_u32(file, at + 4),
                      test::read_u32(file, at + 8)),
                before[list][i])
          << list << " entry " << i;
    }
    // Lists follow each other without gaps in the order of their numbers, so each offset is the
    // sum of all that came before.
    offset += 12 * count;
  }
}

// Creations and renames of the index's temporary file.
// Counts what writes the index: a new one made and renamed into place, or a
// write to the file itself, where an update writes it in place.
class IndexWrites final : public platform::FileObserver {
 public:
  void observe(const platform::FileEvent& event) override {
    const std::string path = event.path != nullptr ? event.path : "";
    // Write events are told apart by their descriptor, so it is noted which descriptors stand for
    // the index file. The system hands out closed descriptors again, so opening any other file has
    // to drop the number, or writes to that file would be counted as index writes.
    if (event.op == platform::FileOp::kOpen || event.op == platform::FileOp::kCreate) {
      if (path.find("DNODE.DAT") != std::string::npos) {
        index_fds_.insert(event.fd);
      } else {
        index_fds_.erase(event.fd);
      }
    }
    const bool temporary = path.find("DNODE.NEW") != std::string::npos;
    // Writes into the temporary file are not counted by themselves; only its creation and its
    // renaming are.
    writes += temporary &&
              (event.op == platform::FileOp::kCreate || event.op == platform::FileOp::kRename);
    writes += event.op == platform::FileOp::kWrite && index_fds_.count(event.fd) > 0;
  }
  int writes = 0;

 private:
  std::set<int> index_fds_;
};

// One edit of a written catalogue of 300 tracks.
enum class Edit { kSameKeys, kNewAlbum, kMoved, kRenamed, kDeleted, kAdded };
// Position of the edited track in the generated set. By the pattern it would be on album1, but it
// gets an album of its own.
constexpr int kEdited = 41;

struct Edited {
  int index_writes = 0;
  bool index_untouched = false;  // DNODE.DAT kept its modification time
  std::vector<uint8_t> files[3];
};

// A catalogue written with `speedups` on, loaded again where `reopen` says,
// then `edit` made to one track (filed again as it was but for its file
// size, or with a new album; moved, renamed, deleted; or a track added), the
// lists rebuilt and the catalogue written.
Edited edit_one_track(uint32_t speedups, bool reopen, Edit edit) {
  test::ScratchFolder scratch;
  TUNEX_init(0);
  // The setting holds for the whole catalogue run below, both the first writing and the edit, and
  // is put back before the function returns.
  platform::set_speedups(speedups);
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  test::add(db, test::folder_record("", "Music"));
  test::add(db, test::folder_record("", "Other"));
  // The edited track alone is on its album, whose records it frees and
  // takes again when filed again.
  std::vector<PropatyRecord> tracks;
  // Makes 301 records but only the first 300 are added. The last one is kept for the case that
  // adds a track.
  for (int i = 0; i < 301; ++i) {
    const std::string album = i == kEdited ? "solo" : "album" + std::to_string(i % 20);
    tracks.push_back(test::track_record(
        {"Music", "t" + std::to_string(i) + ".mp3", "Title", "genre" + std::to_string(i % 3),
         "artist" + std::to_string(i % 7), album, uint32_t(i % 5), uint16_t(i % 4)}));
  }
  EXPECT_EQ(TUNEX_add_propaty_file(db, 300, tracks.data()), 0);
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  // After a reopen the lists come from the file, so nothing in memory tells that they are already
  // sorted.
  if (reopen) {
    TUNEX_close(db);
    EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  }
  const std::string index = scratch.file(kIndexFileName);
  platform::FileStatus before{};
  EXPECT_EQ(platform::file_status(index.c_str(), &before), 0);

  Edited edited;
  IndexWrites seen;
  // Watching starts after the first writing, so only what the edit causes is counted.
  platform::fault_observe(&seen);
  // Taken after the add call, as the delete case below uses the id in this record. Working on a
  // copy leaves the generated set as it was.
  PropatyRecord track = tracks[kEdited];
  switch (edit) {
    case Edit::kSameKeys:
    case Edit::kNewAlbum:
      // Changes a field that no list is sorted by, so filing the track again leaves every key as
      // it was.
      track.extra2 += 1000;
      if (edit == Edit::kNewAlbum) test::set_field(track.low_name, 32, u"album new");
      EXPECT_EQ(TUNEX_add_propaty_file(db, 1, &track), 0);
      break;
    case Edit::kMoved:
    case Edit::kRenamed:
      test::set_field(track.path, 256, edit == Edit::kMoved ? u"Other" : u"");
      if (edit == Edit::kRenamed) test::set_field(track.name, 86, u"a.mp3");
      EXPECT_EQ(
          TUNEX_update_propaty_file(db, edit == Edit::kMoved ? UPDATE_MOVE : UPDATE_RENAME, &track),
          0);
      break;
    case Edit::kDeleted:
      EXPECT_EQ(TUNEX_delete_file(db, track.id), 0);
      break;
    case Edit::kAdded:
      EXPECT_EQ(TUNEX_add_propaty_file(db, 1, &tracks[300]), 0);
      break;
  }
  // The lists are rebuilt before the catalogue is written, so the index is already known to be
  // changed or unchanged when the update decides whether to write it.
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  // The observer is a local object and must be taken out before it goes out of scope. Doing so
  // here also keeps the closing below out of the count.
  platform::fault_observe(nullptr);
  platform::FileStatus after{};
  EXPECT_EQ(platform::file_status(index.c_str(), &after), 0);
  edited.index_writes = seen.writes;
  edited.index_untouched = after.modified == before.modified;
  TUNEX_close(db);
  TUNEX_destroy();
  // The files are read after the catalogue is closed, and from its own scratch folder, so the two
  // runs of a case cannot disturb each other.
  for (int i = 0; i < 3; ++i) {
    edited.files[i] = scratch.bytes(kTableFileNames[i]);
    // The creation time in each header is the only byte that may differ.
    std::fill_n(edited.files[i].begin() + 16, 4, 0);
  }
  platform::set_speedups(platform::kAllSpeedups);
  return edited;
}

// A refresh that changes no key leaves the index file alone, whether its
// lists are kept as still sorted or, after a reopen, sorted again and found
// unchanged; every other edit writes it, anew or in place. Either way the
// files are those of the plain way, which always writes the index.
TEST(UnchangedIndex, OnlyARefreshWithTheSameKeysLeavesTheIndexFileAlone) {
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"same keys", Edit::kSameKeys}, {"new album", Edit::kNewAlbum}, {"moved", Edit::kMoved},
      {"renamed", Edit::kRenamed},    {"deleted", Edit::kDeleted},    {"added", Edit::kAdded},
  };
  for (const auto& c : cases) {
    for (const bool reopen : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (reopen ? ", after a reopen" : ""));
      const Edited fast = edit_one_track(platform::kAllSpeedups, reopen, c.edit);
      // The same edit with no speedups at all, in a folder of its own. It always writes the index
      // and so provides both the files to match and proof that the observer sees index writes.
      const Edited plain = edit_one_track(0, reopen, c.edit);
      const bool alone = c.edit == Edit::kSameKeys;
      EXPECT_GT(plain.index_writes, 0);
      // Holds in both directions: the refresh with the same keys must not write the index, and
      // every other edit must.
      EXPECT_EQ(fast.index_writes == 0, alone);
      // A file written anew within the clock's step may keep the time.
      if (alone) {
        EXPECT_TRUE(fast.index_untouched);
      }
      // Equal files matter most where the index was left alone, for they show that the old index
      // is exactly what a full writing would have produced.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(fast.files[i], plain.files[i]) << "file " << i;
    }
  }
}

}  // namespace
}  // namespace tunex
