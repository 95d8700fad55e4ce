// How a run of entries is sorted by one of its keys: left as it stands when
// the passes would exchange nothing, sorted with its keys when short, and on
// ranked keys when long. Every way makes the comb sort's exchanges, so the
// order left among equal keys is the same.
#ifndef TUNEX_INDEX_SORTING_H_
#define TUNEX_INDEX_SORTING_H_

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "index/comb_sort.h"
#include "index/index_entry.h"
#include "index/speedups.h"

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

// Puts every array in the order position(j) gives: item j of each becomes
// the item that stood at position(j). The items move cycle by cycle of that
// order.
template <typename Position, typename... Items>
void take_order(uint32_t n, Position position, Items*... items) {
  for (uint32_t i = 0; i < n; ++i) {
    if (position(i) == i) continue;
    const std::tuple<Items...> first{items[i]...};
    for (uint32_t j = i;;) {
      const uint32_t from = position(j);
      position(j) = j;
      if (from == i) {
        ((items[j] = std::get<Items>(first)), ...);
        break;
      }
      ((items[j] = items[from]), ...);
      j = from;
    }
  }
}

template <typename Key>
void take_ranked_order(IndexEntry* entries, EntryKeys* keys, uint32_t n, Ranked<Key>* ranked) {
  take_order(
      n, [ranked](uint32_t j) -> uint32_t& { return ranked[j].position; }, entries, keys);
}

// The room of ranked words taken as an array of n words and one of their
// positions.
inline uint32_t* room_words(const RankRoom& room) {
  return reinterpret_cast<uint32_t*>(room.words);
}

// The comb sort of entries[0..n) with their keys by room_words(room)[0..n),
// one word for each entry; two words compare by the sign of their
// difference. The passes run on the words and on the array of positions
// that follows them, and the entries take the order at the end.
inline void sort_by_room_words(IndexEntry* entries, EntryKeys* keys, uint32_t n,
                               const RankRoom& room) {
  uint32_t* words = room_words(room);
  uint32_t* positions = words + n;
  for (uint32_t i = 0; i < n; ++i) positions[i] = i;
  comb_sort_words(words, positions, n);
  take_order(
      n, [positions](uint32_t j) -> uint32_t& { return positions[j]; }, entries, keys);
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

// Orders names[0..n) by the first eight units their keys hold, a byte of
// the packed units at a time from the last, with spare[0..n) as room; a
// byte that is the same in every name takes no pass.
inline void sort_name_heads(Ranked<SortKey>* names, uint32_t n, Ranked<SortKey>* spare) {
  constexpr int kBytes = 16;
  auto byte_of = [](const SortKey& key, int b) {
    return static_cast<uint32_t>(key.head[b < 8 ? 1 : 0] >> (8 * (b % 8))) & 0xFF;
  };
  // The counts of every byte's values, 16 KiB, taken in one pass.
  uint32_t counts[kBytes][256] = {};
  for (uint32_t i = 0; i < n; ++i) {
    for (int b = 0; b < kBytes; ++b) ++counts[b][byte_of(names[i].key, b)];
  }
  Ranked<SortKey>* from = names;
  Ranked<SortKey>* to = spare;
  for (int b = 0; b < kBytes; ++b) {
    if (counts[b][byte_of(names[0].key, b)] == n) continue;
    uint32_t at = 0;
    for (uint32_t& count : counts[b]) {
      const uint32_t here = count;
      count = at;
      at += here;
    }
    for (uint32_t i = 0; i < n; ++i) to[counts[b][byte_of(from[i].key, b)]++] = from[i];
    std::swap(from, to);
  }
  if (from != names) std::copy_n(from, n, names);
}

// Orders names[0..n) by their keys with quicker sorts and calls
// give(position, rank) for each with its rank among the distinct names.
// `greater` must order names transitively, as names are. With `spare`, room
// for n more, the names go by their first units first, and only those that
// have the same ones and go on past them are compared.
template <typename Greater, typename Give>
void give_name_ranks(Ranked<SortKey>* names, uint32_t n, Greater greater, Give give,
                     Ranked<SortKey>* spare = nullptr) {
  const auto before = [&](const Ranked<SortKey>& a, const Ranked<SortKey>& b) {
    return greater(b.key, a.key);
  };
  if (spare == nullptr || n < 2) {
    std::sort(names, names + n, before);
  } else {
    sort_name_heads(names, n, spare);
    const auto same_head = [&](uint32_t i, uint32_t j) {
      return names[i].key.head[0] == names[j].key.head[0] &&
             names[i].key.head[1] == names[j].key.head[1];
    };
    for (uint32_t first = 0; first < n;) {
      uint32_t end = first + 1;
      while (end < n && same_head(first, end)) ++end;
      // A head that holds a terminator is the whole name.
      if (end - first > 1 && (names[first].key.head[1] & 0xFFFF) != 0) {
        std::sort(names + first, names + end, before);
      }
      first = end;
    }
  }
  uint32_t rank = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0 && greater(names[i].key, names[i - 1].key)) ++rank;
    give(names[i].position, rank);
  }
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
  if (platform::speedup_on(kWordPasses)) {
    // Ranks are below 2^31: their difference has the sign of their order.
    give_name_ranks(names, n, greater,
                    [&](uint32_t position, uint32_t rank) { room_words(room)[position] = rank; });
    sort_by_room_words(entries, keys, n, room);
    return;
  }
  give_name_ranks(names, n, greater, [&](uint32_t position, uint32_t rank) {
    room.words[position] = {rank, position};
  });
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
    } else if (field.type == KeyField::Type::kName && platform::speedup_on(kNameRanks)) {
      sort_by_name_ranks(entries, keys, n, room, pick, greater);
    } else if (field.type == KeyField::Type::kName) {
      sort_ranked(
          entries, keys, n, room.keys, [&](const EntryKeys& k) { return pick(k); },
          [](const SortKey& key) -> const SortKey& { return key; }, greater);
    } else if (platform::speedup_on(kWordPasses)) {
      // A 16-bit key's difference has the sign of its order too.
      for (uint32_t i = 0; i < n; ++i) {
        room_words(room)[i] = static_cast<uint32_t>(pick(keys[i]).head[0]);
      }
      sort_by_room_words(entries, keys, n, room);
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
