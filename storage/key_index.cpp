// Open addressing over the keys, linear probing; the entries of a key form a
// list in ascending index in a shared pool. Keys are never removed, so a
// probe ends at the first unused bucket.
#include "storage/key_index.h"

#include <cstring>

#include "platform/memory.h"

namespace tunex {
namespace {

bool plain = false;
// A new KeyIndex carries epoch 0, so starting at 1 makes key_index_usable stamp it on first use.
uint32_t epoch = 1;

constexpr uint32_t kFirstBuckets = 64;
constexpr uint32_t kFirstEntries = 64;

// Returns the bucket of `key`, or the unused one where it would go. The mask wraps the walk, so
// `bucket_count` must be a power of two: of 64 buckets, 63 is followed by 0. With no unused
// bucket, a probe for an absent key would not end.
KeyIndexBucket* probe(KeyIndexBucket* buckets, uint32_t bucket_count, uint64_t key) {
  for (uint32_t at = key_index_slot(key, bucket_count);; at = (at + 1) & (bucket_count - 1)) {
    KeyIndexBucket& bucket = buckets[at];
    if (!bucket.used || bucket.key == key) return &bucket;
  }
}

// Keeps at most half the buckets in use.
bool make_room_for_key(KeyIndex& index) {
  // With 64 buckets, a 32nd key still fits (32 * 2 = 64), while a call with 32 in use doubles the
  // table first. This runs before the key is looked up, so even a known key can trigger the
  // growth.
  if (index.bucket_count != 0 && (index.used_buckets + 1) * 2 <= index.bucket_count) return true;
  const uint32_t count = index.bucket_count == 0 ? kFirstBuckets : index.bucket_count * 2;
  // Doubling 2^31 buckets wraps to 0, which this catches.
  if (count < index.bucket_count) return false;
  auto* buckets = platform::allocate_spare_array<KeyIndexBucket>(count);
  if (buckets == nullptr) return false;
  // Keys land all over the table: every page is soon written, and the probes
  // read each one first.
  platform::provide_pages(buckets, count * sizeof(KeyIndexBucket));
  // Buckets refer to entries by pool index, so whole buckets can be copied and the lists stay
  // intact. Each old key is distinct and therefore lands on an unused bucket.
  for (uint32_t i = 0; i < index.bucket_count; ++i) {
    const KeyIndexBucket& old = index.buckets[i];
    if (old.used) *probe(buckets, count, old.key) = old;
  }
  platform::release(index.buckets);
  index.buckets = buckets;
  index.bucket_count = count;
  return true;
}

// A free entry of the pool, or -1 when memory ran out.
int32_t take_entry(KeyIndex& index) {
  // Entries given up by key_index_unlink are chained through `next` and reused before the pool
  // grows.
  if (index.free_entry >= 0) {
    const int32_t entry = index.free_entry;
    index.free_entry = index.entries[entry].next;
    return entry;
  }
  if (index.entry_count == index.entry_room) {
    const uint32_t room = index.entry_room == 0 ? kFirstEntries : index.entry_room * 2;
    // Links are int32_t with -1 as the end, so a pool past INT32_MAX entries could not be
    // addressed.
    if (room < index.entry_room || room > INT32_MAX) return -1;
    auto* entries = platform::allocate_spare_array<KeyIndexEntry>(room);
    if (entries == nullptr) return -1;
    if (index.entry_count > 0) {
      std::memcpy(entries, index.entries, size_t{index.entry_count} * sizeof(KeyIndexEntry));
    }
    platform::release(index.entries);
    // Growth moves the entries: a KeyIndexEntry pointer held across an add may dangle, while
    // indices stay good.
    index.entries = entries;
    index.entry_room = room;
  }
  return static_cast<int32_t>(index.entry_count++);
}

}  // namespace

namespace {

// An index lacking one record would make lookups miss it, so a failed add gives up the whole index
// and lookups scan instead.
void add_or_disable(KeyIndex& index, uint64_t key, const ChunkRef& c, int32_t index_in_list) {
  if (!key_index_add(index, key, c, static_cast<uint32_t>(index_in_list - c.base))) {
    key_index_mark_built(index, false);
  }
}

}  // namespace

// Touches no index itself: raising the epoch makes each one stale, to be released when
// key_index_usable next sees it.
void set_plain_lookups(bool value) {
  plain = value;
  ++epoch;
}

bool key_index_usable(KeyIndex& index) {
  // The release leaves the index unbuilt, so key_index_ready fills it anew. This also gives a
  // disabled index another try.
  if (index.epoch != epoch) {
    key_index_release(index);
    index.epoch = epoch;
  }
  return !plain;
}

void key_index_mark_built(KeyIndex& index, bool built) {
  if (built) {
    index.state = KeyIndexState::kReady;
    return;
  }
  // The release resets the state to unbuilt, so kDisabled has to be set after it.
  key_index_release(index);
  index.state = KeyIndexState::kDisabled;
}

bool key_index_reserve(KeyIndex& index, uint32_t count) {
  // The bound on `count` keeps (count + 1) * 2 within 2^31, which the doubling below reaches
  // without wrapping. For 100 entries it asks for 202 and takes 256 buckets, enough for
  // make_room_for_key to let 100 keys in without growing.
  if (index.bucket_count != 0 || index.entry_room != 0 || count > INT32_MAX / 2) return false;
  uint32_t buckets = kFirstBuckets;
  while (buckets < (count + 1) * 2) buckets *= 2;
  index.buckets = platform::allocate_spare_array<KeyIndexBucket>(buckets);
  index.entries = platform::allocate_spare_array<KeyIndexEntry>(count);
  if (index.buckets == nullptr || index.entries == nullptr) {
    // One of the two arrays may have been obtained, and this frees it. The counts are set further
    // down, once both exist.
    key_index_release(index);
    return false;
  }
  platform::provide_pages(index.buckets, size_t{buckets} * sizeof(KeyIndexBucket));
  index.bucket_count = buckets;
  index.entry_room = count;
  return true;
}

// Keeps the key's list in ascending record index, and entering a record twice under one key
// changes nothing. A failure leaves the list as it was.
bool key_index_add(KeyIndex& index, uint64_t key, const ChunkRef& c, uint32_t position) {
  if (!make_room_for_key(index)) return false;
  KeyIndexBucket& bucket = *probe(index.buckets, index.bucket_count, key);
  const int32_t record_index = c.base + static_cast<int32_t>(position);
  // Records mostly take keys in ascending index: a new one goes last.
  int32_t previous = -1;
  // A used bucket may have an empty list, with head -1, once its entries were all unlinked.
  if (bucket.used && bucket.head >= 0) {
    if (index.entries[bucket.tail].index < record_index) {
      previous = bucket.tail;
    } else {
      // Adding 8 to a list of 3, 7, 9 stops the walk at 9 with `previous` at 7. A record that
      // takes back a former key may find its old entry still here and needs no second one.
      for (int32_t at = bucket.head; at >= 0 && index.entries[at].index <= record_index;
           at = index.entries[at].next) {
        if (index.entries[at].index == record_index) return true;
        previous = at;
      }
    }
  }
  // Taken before the bucket is claimed, so running out of memory leaves no key without an entry.
  // `bucket` stays valid, since this can move the entries but not the buckets.
  const int32_t entry = take_entry(index);
  if (entry < 0) return false;
  if (!bucket.used) {
    bucket = KeyIndexBucket{key, -1, -1, true};
    ++index.used_buckets;
  }
  KeyIndexEntry& e = index.entries[entry];
  e = KeyIndexEntry{c.record(position), c.chunk, c.node, record_index, -1};
  if (previous < 0) {
    e.next = bucket.head;
    bucket.head = entry;
  } else {
    e.next = index.entries[previous].next;
    index.entries[previous].next = entry;
  }
  // Holds for an insertion into an empty list as well as one behind the old tail.
  if (e.next < 0) bucket.tail = entry;
  return true;
}

void key_index_note(KeyIndex& index, TableFile& table, int list, int32_t index_in_list,
                    uint64_t key) {
  // An unbuilt index picks the record up when it is filled, and a disabled one is not consulted.
  if (!key_index_usable(index) || index.state != KeyIndexState::kReady) return;
  // A chunk's base holds while the image lives: only the last chunk of a
  // list grows.
  ChunkRef* hint = list < KeyIndex::kHintedLists ? &index.hints[list] : nullptr;
  if (hint != nullptr && hint->chunk != nullptr && hint->holds(index_in_list)) {
    add_or_disable(index, key, *hint, index_in_list);
    return;
  }
  const ChunkRef found = chunk_holding(table, list, index_in_list);
  if (found.chunk == nullptr) return;
  if (hint != nullptr) *hint = found;
  add_or_disable(index, key, found, index_in_list);
}

KeyIndexBucket* key_index_bucket(KeyIndex& index, uint64_t key) {
  // Without buckets there is nothing to probe, and the slot mask would be meaningless.
  if (index.bucket_count == 0) return nullptr;
  KeyIndexBucket* bucket = probe(index.buckets, index.bucket_count, key);
  return bucket->used ? bucket : nullptr;
}

// `previous` must be the entry just ahead of `entry` in this bucket's list, or -1 at its head. The
// bucket stays used even when its list empties, because clearing it would cut short probes for
// keys placed beyond it.
void key_index_unlink(KeyIndex& index, KeyIndexBucket& bucket, int32_t previous, int32_t entry) {
  const int32_t next = index.entries[entry].next;
  if (previous < 0) {
    bucket.head = next;
  } else {
    index.entries[previous].next = next;
  }
  if (bucket.tail == entry) bucket.tail = previous;
  // Overwrites the link to the rest of the list, so `next` had to be read first, here and in
  // key_index_find.
  index.entries[entry].next = index.free_entry;
  index.free_entry = entry;
}

void key_index_release(KeyIndex& index) {
  platform::release(index.buckets);
  platform::release(index.entries);
  // Were the epoch reset to 0, the next key_index_usable would release the index again and turn a
  // disabled one back into an unbuilt one, to be filled again at each lookup.
  const uint32_t kept_epoch = index.epoch;
  index = KeyIndex{};
  index.epoch = kept_epoch;
}

}  // namespace tunex
