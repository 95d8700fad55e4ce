// An index from 64-bit keys to the records of a table image that had them,
// for lookups by name that would otherwise scan a whole list. A key holds its
// records in ascending global index, so the first that a lookup confirms is
// the one a scan in index order would have found.
//
// The index may hold more than the records that have a key now: a record
// that was renamed, moved or freed keeps its old entry, and keys of other
// names may hash alike. A lookup therefore checks every candidate against the
// record as it stands, and the index only has to gain an entry whenever a
// record takes on a key. It must never lack one: every record is entered
// under the key it has. The index lives beside an open image and is released
// with it; its memory is not seen by the fault seam, since losing the index
// changes no result: lookups then scan.
#ifndef TUNEX_STORAGE_KEY_INDEX_H_
#define TUNEX_STORAGE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "storage/table.h"

namespace tunex {

// One record under one key, with the chunk and node that hold it.
struct KeyIndexEntry {
  uint8_t* record;
  Chunk* chunk;
  DescriptorNode* node;
  int32_t index;  // global index in its list
  int32_t next;   // the next entry of the key, -1 at the end
};

struct KeyIndexBucket {
  uint64_t key;
  int32_t head;  // -1 when every entry of the key was found stale
  int32_t tail;
  bool used;
};

enum class KeyIndexState : uint8_t {
  kUnbuilt,   // built at the next lookup
  kReady,     // holds every record under its key
  kDisabled,  // memory ran out: lookups scan until the image is released
};

struct KeyIndex {
  // The chunk that took the last record noted in each of the first lists:
  // records are mostly noted as they are appended, in the last chunk.
  static constexpr int kHintedLists = 8;
  ChunkRef hints[kHintedLists] = {};

  KeyIndexState state = KeyIndexState::kUnbuilt;
  uint32_t epoch = 0;  // of the lookup switch when it was built
  KeyIndexBucket* buckets = nullptr;
  uint32_t bucket_count = 0;  // a power of two
  uint32_t used_buckets = 0;
  KeyIndexEntry* entries = nullptr;
  uint32_t entry_count = 0;
  uint32_t entry_room = 0;
  int32_t free_entry = -1;
};

// Makes every lookup scan, as if there were no index (true), or use the
// indexes again (false). For tests that compare the two; an index built
// before a switch is built anew after it.
void set_plain_lookups(bool plain);

// The bucket a probe for `key` starts at.
inline uint32_t key_index_slot(uint64_t key, uint32_t bucket_count) {
  return static_cast<uint32_t>(key ^ (key >> 32)) & (bucket_count - 1);
}

// Mixes `value` into a running key.
inline uint64_t key_mix(uint64_t key, uint64_t value) {
  key ^= value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2);
  key ^= key >> 31;
  key *= 0xBF58476D1CE4E5B9ull;
  return key ^ (key >> 29);
}

// True when `index` is ready for lookups. An unbuilt index is built first
// by `fill`, which enters every record with key_index_add and returns false
// when that failed or the records cannot be indexed; lookups then scan.
template <typename Fill>
bool key_index_ready(KeyIndex& index, Fill fill);

// Takes room for `count` entries under as many keys in an index that holds
// none yet, so that entering them moves nothing. False when memory ran out
// or the index is not empty; it is then as it was and grows as it goes.
bool key_index_reserve(KeyIndex& index, uint32_t count);

// Enters the record at position `position` of the chunk `c` under `key`.
// False when memory ran out.
bool key_index_add(KeyIndex& index, uint64_t key, const ChunkRef& c, uint32_t position);

// Enters the record at global `index_in_list` of `list` under `key`, when
// the index is ready; memory running out disables the index.
void key_index_note(KeyIndex& index, TableFile& table, int list, int32_t index_in_list,
                    uint64_t key);

// What a lookup makes of one candidate: the record it wants, a record that
// has the key but is not wanted, or a record that no longer has the key.
enum class Candidate { kMatch, kOther, kStale };

// The first entry of `key`, in ascending index, that `check` takes as a
// match; null when none is. Stale entries are dropped on the way.
template <typename Check>
const KeyIndexEntry* key_index_find(KeyIndex& index, uint64_t key, Check check);

// Starts fetching the bucket a lookup of `key` begins at, for a lookup soon
// after; any change to the index in between only wastes the fetch. Always
// inlined: the compiler sees no effect of a call to it and would drop it.
[[gnu::always_inline]] inline void key_index_prefetch(const KeyIndex& index, uint64_t key) {
  if (index.bucket_count != 0) {
    __builtin_prefetch(index.buckets + key_index_slot(key, index.bucket_count));
  }
}

// Frees the index and leaves it unbuilt.
void key_index_release(KeyIndex& index);

// Internals of the templates above.
bool key_index_usable(KeyIndex& index);
void key_index_mark_built(KeyIndex& index, bool built);
KeyIndexBucket* key_index_bucket(KeyIndex& index, uint64_t key);
void key_index_unlink(KeyIndex& index, KeyIndexBucket& bucket, int32_t previous, int32_t entry);

template <typename Fill>
bool key_index_ready(KeyIndex& index, Fill fill) {
  if (!key_index_usable(index)) return false;
  if (index.state == KeyIndexState::kUnbuilt) key_index_mark_built(index, fill());
  return index.state == KeyIndexState::kReady;
}

template <typename Check>
const KeyIndexEntry* key_index_find(KeyIndex& index, uint64_t key, Check check) {
  KeyIndexBucket* bucket = key_index_bucket(index, key);
  if (bucket == nullptr) return nullptr;
  int32_t previous = -1;
  for (int32_t at = bucket->head; at >= 0;) {
    const KeyIndexEntry& entry = index.entries[at];
    const int32_t next = entry.next;
    switch (check(entry)) {
      case Candidate::kMatch:
        return &entry;
      case Candidate::kOther:
        previous = at;
        break;
      case Candidate::kStale:
        key_index_unlink(index, *bucket, previous, at);
        break;
    }
    at = next;
  }
  return nullptr;
}

}  // namespace tunex

#endif  // TUNEX_STORAGE_KEY_INDEX_H_
