// How a run of entries is sorted by one of its keys: left as it stands when
// the passes would exchange nothing, sorted with its keys when short, and on
// ranked keys when long. Every way makes the comb sort's exchanges, so the
// order left among equal keys is the same.
#ifndef TUNEX_INDEX_SORTING_H_
#define TUNEX_INDEX_SORTING_H_

#include <algorithm>
#include <cstdint>

#include "index/comb_sort.h"
#include "index/index_entry.h"
#include "platform/switches.h"

namespace tunex {

// An entry's keys for every sort of its list, read from its record while the
// entry is collected and moved with it through the sorts, so that no sort
// reaches back into the records: the coarse keys (the level or the group,
// then the parent) and the order key.
struct EntryKeys {
  uint32_t coarse[2];
  SortKey order;
};

// A key with the position of its entry. A long run is sorted on these, so
// that an exchange moves a few bytes instead of an entry with all its keys;
// the passes make the same exchanges, and the entries follow at the end.
template <typename Key>
struct Ranked {
  Key key;
  uint32_t position;
};

// Room for ranking the keys of a run, as long as the longest run sorted.
struct RankRoom {
  Ranked<SortKey>* keys;
  Ranked<uint32_t>* words;
};

// True when no pass over keys[0..n) would exchange anything, so that the
// entries stand as the sort would leave them: each key is not greater than
// the next, under a comparison that orders transitively. Names and 16-bit
// keys do; 32-bit keys, compared by the sign of their difference, do when
// all lie within 2^31 of the first.
template <typename Pick, typename Greater>
bool in_order(const EntryKeys* keys, uint32_t n, const KeyField& field, Pick pick,
              Greater greater) {
  if (field.type == KeyField::Type::kWord) {
    const auto word = [&](uint32_t i) { return static_cast<uint32_t>(pick(keys[i]).head[0]); };
    for (uint32_t i = 1; i < n; ++i) {
      if (word(i - 1) > word(i)) return false;
    }
    return word(n - 1) - word(0) < 0x80000000u;
  }
  for (uint32_t i = 1; i < n; ++i) {
    if (greater(pick(keys[i - 1]), pick(keys[i]))) return false;
  }
  return true;
}

// Runs at least this long are sorted on their ranked keys.
constexpr uint32_t kRankedRun = 256;

// Entries and keys take the order of `ranked`: entry j the one ranked at
// j, cycle by cycle.
template <typename Key>
void take_ranked_order(IndexEntry* entries, EntryKeys* keys, uint32_t n, Ranked<Key>* ranked) {
  for (uint32_t i = 0; i < n; ++i) {
    if (ranked[i].position == i) continue;
    const IndexEntry entry = entries[i];
    const EntryKeys entry_keys = keys[i];
    for (uint32_t j = i;;) {
      const uint32_t from = ranked[j].position;
      ranked[j].position = j;
      if (from == i) {
        entries[j] = entry;
        keys[j] = entry_keys;
        break;
      }
      entries[j] = entries[from];
      keys[j] = keys[from];
      j = from;
    }
  }
}

// The comb sort of entries[0..n) with their keys, made on ranked keys: each
// entry's key as `rank` packs it, compared as unpack(key) under `greater`.
template <typename Key, typename Rank, typename Unpack, typename Greater>
void sort_ranked(IndexEntry* entries, EntryKeys* keys, uint32_t n, Ranked<Key>* ranked, Rank rank,
                 Unpack unpack, Greater greater) {
  for (uint32_t i = 0; i < n; ++i) ranked[i] = {rank(keys[i]), i};
  comb_sort_items(ranked, n, [&](const Ranked<Key>& lower, const Ranked<Key>& higher) {
    return greater(unpack(lower.key), unpack(higher.key));
  });
  take_ranked_order(entries, keys, n, ranked);
}

// The comb sort of entries[0..n) by names, made on the names' ranks: the
// names ordered by a quicker sort give each its rank among the distinct
// names, and ranks compare as their names do, so the passes make the same
// exchanges on eight bytes an entry instead of a name each. `greater` must
// order names transitively, as names are.
template <typename Pick, typename Greater>
void sort_by_name_ranks(IndexEntry* entries, EntryKeys* keys, uint32_t n, const RankRoom& room,
                        Pick pick, Greater greater) {
  Ranked<SortKey>* names = room.keys;
  for (uint32_t i = 0; i < n; ++i) names[i] = {pick(keys[i]), i};
  std::sort(names, names + n, [&](const Ranked<SortKey>& a, const Ranked<SortKey>& b) {
    return greater(b.key, a.key);
  });
  uint32_t rank = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0 && greater(names[i].key, names[i - 1].key)) ++rank;
    room.words[names[i].position] = {rank, names[i].position};
  }
  comb_sort_items(room.words, n, [](const Ranked<uint32_t>& lower, const Ranked<uint32_t>& higher) {
    return lower.key > higher.key;
  });
  take_ranked_order(entries, keys, n, room.words);
}

// Orders entries[0..n), with their keys, by the key `pick` takes out of
// them, compared as `field` says.
template <typename Pick>
void sort_by(IndexEntry* entries, EntryKeys* keys, uint32_t n, const KeyField& field, Pick pick,
             const RankRoom& room) {
  if (n < 2) return;
  with_key_order(field, [&](auto greater) {
    if (in_order(keys, n, field, pick, greater)) return;
    if (n < kRankedRun) {
      comb_sort(entries, keys, n, [&](const EntryKeys& lower, const EntryKeys& higher) {
        return greater(pick(lower), pick(higher));
      });
    } else if (field.type == KeyField::Type::kName && platform::speedup_on(platform::kNameRanks)) {
      sort_by_name_ranks(entries, keys, n, room, pick, greater);
    } else if (field.type == KeyField::Type::kName) {
      sort_ranked(
          entries, keys, n, room.keys, [&](const EntryKeys& k) { return pick(k); },
          [](const SortKey& key) -> const SortKey& { return key; }, greater);
    } else {
      sort_ranked(
          entries, keys, n, room.words,
          [&](const EntryKeys& k) { return static_cast<uint32_t>(pick(k).head[0]); },
          [](uint32_t word) {
            return SortKey{{word, 0}, nullptr};
          },
          greater);
    }
  });
}

}  // namespace tunex

#endif  // TUNEX_INDEX_SORTING_H_
