/*
 * Decides what a rebuild can leave unwritten. install_rebuilt_list compares a list's new entries
 * with the stored array, or block by block with the file, and keeps the list when they match. Once
 * the lists are in, settle_index compares header, descriptor table and file length, and marks the
 * index dirty unless all agree. A failed allocation or read counts as a difference, so the outcome
 * is then a rewrite.
 */
#include "index/rebuild_kept.h"

#include <algorithm>
#include <cstring>

#include "index/lists.h"
#include "index/speedups.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "storage/file_at.h"

namespace tunex {
namespace {

// True when the list's bytes in the index file, where its descriptor places
// them, are `entries`: read in large blocks into spare memory, false
// without it.
bool file_holds(DbSlot& slot, int list, const IndexEntry* entries, uint32_t count) {
  constexpr size_t kBlock = size_t{1} << 20;
  const auto* wanted = reinterpret_cast<const uint8_t*>(entries);
  const size_t size = size_t{count} * sizeof(IndexEntry);
  auto* block = platform::allocate_spare_array<uint8_t>(std::min(size, kBlock));
  if (block == nullptr) return false;
  const int64_t offset = descriptor(slot.index, slot.index.first, list).offset;
  bool same = true;
  // A list of 2.5 MiB is compared in blocks of 1 MiB, 1 MiB and 0.5 MiB. A short read fails the
  // comparison, as the file then lacks some of the list's bytes.
  for (size_t at = 0; same && at < size; at += kBlock) {
    const size_t n = std::min(kBlock, size - at);
    size_t got = 0;
    same = read_at(slot.index.fd, offset + int64_t(at), block, n, &got) == 0 && got == n &&
           std::memcmp(block, wanted + at, n) == 0;
  }
  platform::release(block);
  return same;
}

// True when `entries` are those the index file holds for the list.
bool as_filed(DbSlot& slot, int list, const IndexEntry* entries, uint32_t count) {
  if (!list_as_filed(slot, list)) return false;
  const ListEntries stored = stored_entries(slot, list);
  if (stored.count != count) return false;
  // An empty list has no bytes to compare, and answering here keeps a null stored array from being
  // taken for one that was let go.
  if (count == 0) return true;
  if (stored.entries == nullptr)
    return slot.index.fd >= 0 && file_holds(slot, list, entries, count);
  return std::memcmp(stored.entries, entries, size_t{count} * sizeof(IndexEntry)) == 0;
}

// True when the index file holds the header and descriptor table the image
// would write, byte for byte, and ends where the image's lists end.
bool file_holds_layout(const TableFile& index) {
  if (index.fd < 0 || index.first.next != nullptr) return false;
  uint8_t bytes[kHeaderSize + kMaxLists * sizeof(IndexDescriptor)];
  const size_t table_bytes = size_t(index.list_count()) * size_t(index.layout->descriptor_size);
  const size_t size = kHeaderSize + table_bytes;
  if (size > sizeof(bytes)) return false;
  size_t got = 0;
  if (read_at(index.fd, 0, bytes, size, &got) != 0 || got != size) return false;
  TableHeader header = index.header;
  // The mark is cleared in a copy, so one set only in memory is no difference, while one left set
  // in the file is.
  header.update_in_progress = 0;
  if (std::memcmp(bytes, &header, sizeof(header)) != 0 ||
      std::memcmp(bytes + kHeaderSize, index.first.table, table_bytes) != 0) {
    return false;
  }
  // Adding up the lists tells where the file must end: descriptor counts of 3 and 5 put it 8
  // records past the table. A longer or shorter file fails.
  int64_t end = int64_t(size);
  for (int list = 0; list < index.list_count(); ++list) {
    if (index.chunks[list].next != nullptr) return false;
    end += int64_t{descriptor(index, index.first, list).count} * index.record_size();
  }
  platform::FileStatus status;
  return platform::file_status(index.path, &status) == 0 && status.length == end;
}

bool lists_clean(const TableFile& index) {
  for (int list = 0; list < index.list_count(); ++list) {
    if (index.chunks[list].dirty) return false;
  }
  return true;
}

}  // namespace

bool keeps_sorted_list(DbSlot& slot, int list) {
  return platform::speedup_on(kSortedListsKept) && list_still_sorted(slot, list);
}

void install_rebuilt_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count) {
  if (platform::speedup_on(kUnchangedListsKept) && as_filed(slot, list, entries, count)) {
    keep_list(slot, list, entries);
  } else {
    install_list(slot, list, entries, count);
  }
  // Marked on both paths, since kept entries came from the same sort as installed ones.
  mark_list_sorted(slot, list);
}

void settle_index(DbSlot& slot) {
  if (platform::speedup_on(kUnchangedListsKept) && slot.read_only == 0 && lists_clean(slot.index) &&
      file_holds_layout(slot.index)) {
    slot.index.first.dirty = false;
    return;
  }
  mark_index_dirty(slot);
}

}  // namespace tunex
