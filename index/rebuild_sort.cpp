/*
 * Sorts lists in families. build_family collects the head's entries, runs the coarse stage once,
 * copies the result to the other members and then sorts the head's runs by its order key;
 * build_member does that last step for another member. Both go through ListSorts with one of two
 * sorters: KeySort moves collected keys along with the entries, while WordSort looks values up in
 * the shared detail key columns.
 */
#include "index/rebuild_sort.h"

#include <algorithm>

#include "index/rebuild_plan.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

SortKey coarse_key(const EntryKeys& keys, int which) {
  return SortKey{{keys.coarse[which], 0}, nullptr};
}

// Sorts on the keys collected with the entries, which move with them.
struct KeySort {
  IndexEntry* entries;
  EntryKeys* keys;
  const SortPlan& plan;
  RankRoom ranked;

  void operator()(uint32_t first, uint32_t length, int stage) const {
    if (stage == kOrderStage) {
      sort_by(
          entries + first, keys + first, length, plan.order,
          [](const EntryKeys& k) -> const SortKey& { return k.order; }, ranked);
    } else {
      sort_by(
          entries + first, keys + first, length, plan.coarse[stage],
          [stage](const EntryKeys& k) { return coarse_key(k, stage); }, ranked);
    }
  }
};

// Sorts on the detail keys of the entries' records, in two words of room
// per entry. The ranks of the names may come later than the other keys.
struct WordSort {
  IndexEntry* entries;
  const DetailKeys& words;
  const uint32_t* columns[3];
  EntryColumns made;
  uint32_t* room;

  WordSort(IndexEntry* sorted, const DetailKeys& keys, uint16_t kind, uint16_t flags,
           const SortPlan& plan, uint32_t* words_room)
      : entries(sorted),
        words(keys),
        columns{words.column_of(plan.coarse_key[0]), words.column_of(plan.coarse_key[1]),
                words.column_of(plan.order_key)},
        made(entry_columns(keys, kind, flags)),
        room(words_room) {}

  void operator()(uint32_t first, uint32_t length, int stage) const {
    // Only the name column needs the ranks, so sorts on other columns can run while names are
    // still being ranked.
    if (columns[stage] == words.column(DetailKeys::kName)) words.wait_for_ranks();
    sort_by_column(entries + first, length, columns[stage], room, made);
  }
};

}  // namespace

void build_member(ListJob* job, const SortRoom& room) {
  const SortPlan own(job->kind, job->flags);
  const uint32_t n = job->collected;
  if (job->words != nullptr) {
    job->words->wait_for_keys();
    const WordSort sort(job->entries, *job->words, job->kind, job->flags, own,
                        room_words(room.ranked));
    ListSorts(job->entries, n, job->flags, sort).fine();
    return;
  }
  // The room's keys stand in the order of a list sorted before, so each entry's order key is read
  // again through its item id. The coarse keys are not refreshed, because the fine stage finds its
  // runs from the entries themselves.
  for (uint32_t i = 0; i < n; ++i) {
    room.keys[i].order = own.order.read(job->map->records[index_of(job->entries[i].item_id)]);
  }
  ListSorts(job->entries, n, job->flags, KeySort{job->entries, room.keys, own, room.ranked}).fine();
}

void build_family(DbSlot& slot, ListJob* head, ListJob* end, const SortRoom& room,
                  std::atomic<bool>* given) {
  const SortPlan plan(head->kind, head->flags);
  head->collected = collect_entries(slot, head->entries, room.keys, head->count, *head->map,
                                    *head->maps, head->kind, head->flags, plan, head->words);
  const uint32_t n = head->collected;
  auto stages = [&](const auto& sort) {
    const ListSorts sorts(head->entries, n, head->flags, sort);
    sorts.coarse();
    // The copies must be taken between the two stages: the fine stage reorders the head's entries
    // by its own key, and the members' equal keys would then start from a different order.
    for (ListJob* job = head + 1; job != end; ++job) {
      std::copy_n(head->entries, n, job->entries);
      job->collected = n;
    }
    if (given != nullptr) {
      // The release store makes the copied entries and counts visible to a task that reads the
      // flag with acquire. Moving end then leaves the loop after the stages nothing to do.
      given->store(true, std::memory_order_release);
      end = head + 1;
    }
    sorts.fine();
  };
  if (head->words != nullptr) {
    stages(WordSort(head->entries, *head->words, head->kind, head->flags, plan,
                    room_words(room.ranked)));
  } else {
    stages(KeySort{head->entries, room.keys, plan, room.ranked});
  }
  for (ListJob* job = head + 1; job != end; ++job) build_member(job, room);
}

}  // namespace tunex
