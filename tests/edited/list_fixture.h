// A database of a few tracks for the tests of the edited index lists, with
// readers for list contents and marks.
#ifndef TUNEX_TESTS_EDITED_LIST_FIXTURE_H_
#define TUNEX_TESTS_EDITED_LIST_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "details/detail.h"
#include "index/lists.h"
#include "slots/slots.h"
#include "storage/item_id.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex::test {

// An index entry as {level, group_key, item_id}.
using Entry = std::tuple<int32_t, uint32_t, ItemId>;

constexpr int kPlaylistIndexList = 9;
constexpr int kMembershipLists[] = {31, 32, 33};
constexpr int kBookmarkList = 34;
constexpr int kRecycleList = 35;

class TracksTest : public LibraryTest {
 protected:
  static constexpr int kTracks = 5;

  void SetUp() override {
    LibraryTest::SetUp();
    db_ = open_scratch();
    add(db_, folder_record("", "Music"));
    for (int i = 0; i < kTracks; ++i) {
      const std::string name = "track" + std::to_string(i);
      tracks_.push_back(add(db_, track_record({.path = "Music",
                                               .name = name + ".mp3",
                                               .title = name,
                                               .top = "top",
                                               .mid = "mid",
                                               .low = "low"})));
    }
  }

  DbSlot& slot() { return *slot_at(db_); }
  ItemId track(int i) const { return tracks_[i]; }

  std::vector<Entry> entries(int list) {
    const ListEntries view = list_entries(slot(), list);
    std::vector<Entry> out;
    for (uint32_t i = 0; i < view.count; ++i) {
      const IndexEntry& e = view.entries[i];
      out.emplace_back(e.level, e.group_key, e.item_id);
    }
    return out;
  }

  DetailRecord& record(ItemId id) { return *detail_at(slot(), index_of(id), false); }
  uint32_t& marks(ItemId id) { return record(id).marks; }
  uint32_t membership_count(ItemId id) { return marks(id) & 0xFFFF; }

  // The id of a record past the end of the detail list.
  ItemId past_end() const { return make_id(KIND_TRACK, 5000); }

  int db_ = -1;
  std::vector<ItemId> tracks_;
};

}  // namespace tunex::test

#endif  // TUNEX_TESTS_EDITED_LIST_FIXTURE_H_
