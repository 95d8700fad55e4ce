/*
 * Answers lookups of a detail item by kind, parent, name and depth from a hash table on disk,
 * without loading the detail records. The header ties the table to the state of the slot's files
 * and to the way keys are computed. Opening a reader compares the stored header with a freshly
 * built one. A lookup then probes for entries with the key's tag and confirms each against its
 * stored record. A failure closes the file and later lookups return 0, so callers must check
 * usable() before believing a 0.
 */
#include "details/name_file.h"

#include <algorithm>
#include <cstring>

#include "details/detail.h"
#include "details/name_index.h"
#include "platform/file.h"
#include "slots/lock.h"
#include "storage/checksum.h"
#include "storage/file_at.h"
#include "storage/file_names.h"
#include "storage/item_id.h"
#include "storage/record_scan.h"
#include "storage/table_load.h"

namespace tunex {
namespace {

// Slots read with one call: a key's run of taken slots mostly ends in them.
constexpr uint32_t kSlotsPerRead = 32;
// Records under one key worth reading; past them the full way is quicker.
constexpr uint32_t kMostCandidates = 64;
// Slots probed for one key. At three quarters full a run this long does not
// occur; a file whose entries were never written (zeros after a power loss,
// which read as taken slots) or were made up would otherwise be read whole
// at every lookup.
constexpr uint32_t kLongestProbe = 4096;
// Keeps the shift by slot_bits and the sums of slot numbers in find within 32 bits.
constexpr uint32_t kMostSlotBits = 30;

uint64_t header_checksum(const NameFileHeader& header) {
  return checksum_of(kNameFileMagic, &header, offsetof(NameFileHeader, checksum));
}

}  // namespace

// Equal keys for two different names would put all names under one parent into a single run.
bool names_keyed() {
  static constexpr uint16_t kOne[] = {'a'}, kOther[] = {'b'};
  return detail_name_key(kFolderWord, ROOT_ID, kOne, 1).key !=
         detail_name_key(kFolderWord, ROOT_ID, kOther, 1).key;
}

bool current_name_header(DbSlot& slot, NameFileHeader* header) {
  static constexpr uint16_t kProbeName[] = {'t', 'u', 'n', 'e', 'x'};
  const FolderStamp stamp = stamp_of(slot);
  if (stamp.journal_sequence == UINT64_MAX) return false;
  *header = NameFileHeader{};
  header->magic = kNameFileMagic;
  header->version = kNameFileVersion;
  // The key of a fixed name changes when the key computation does, so a table built with other
  // keys fails the comparison.
  header->key_probe = detail_name_key(kFolderWord, ROOT_ID, kProbeName, std::size(kProbeName)).key;
  for (int i = 0; i < 4; ++i) {
    const FileStamp& file = stamp.files[i];
    header->files[i] = {file.length, file.modified, file.identity.volume, file.identity.file};
  }
  header->journal_sequence = stamp.journal_sequence;
  header->detail_records = static_cast<uint32_t>(list_total(slot.details, kDetailList));
  return true;
}

// Compares raw bytes, so a field's place before slot_bits decides whether it counts.
bool same_stamp(const NameFileHeader& a, const NameFileHeader& b) {
  return std::memcmp(&a, &b, offsetof(NameFileHeader, slot_bits)) == 0;
}

// Call it last: a later change to a covered field breaks the checksum.
void seal_name_header(NameFileHeader& header) {
  header.checksum = header_checksum(header);
}

bool read_matching_header(int fd, const NameFileHeader& current, NameFileHeader* header) {
  size_t got = 0;
  return read_at(fd, 0, header, sizeof(*header), &got) == TUNEX_OK && got == sizeof(*header) &&
         header->checksum == header_checksum(*header) && header->slot_bits <= kMostSlotBits &&
         same_stamp(*header, current);
}

NameFileReader::NameFileReader(DbSlot& slot) : slot_(slot) {
  if (!slot.details.loaded() || slot.details.chunks[kDetailList].read || !names_keyed()) return;
  char path[sizeof(slot.journal_path)];
  name_file_path(slot.journal_path, path);
  const int fd = platform::file_open_read_only(path, platform::Sharing::kRenamable);
  if (fd < 0) return;
  fd_ = fd;
  NameFileHeader current{}, stored{};
  // The attribute lists are checked although find never reads them, because the full lookup this
  // replaces does.
  if (!current_name_header(slot, &current) || !read_matching_header(fd_, current, &stored) ||
      check_unread_lists(slot.details) != TUNEX_OK ||
      (!slot.attributes.lists_read && check_unread_lists(slot.attributes) != TUNEX_OK)) {
    give_up();
    return;
  }
  slot_bits_ = stored.slot_bits;
}

NameFileReader::~NameFileReader() {
  give_up();
}

void NameFileReader::give_up() {
  if (fd_ >= 0) platform::file_close(fd_);
  fd_ = -1;
}

ItemId NameFileReader::find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name,
                            size_t size) {
  if (fd_ < 0) return 0;
  const uint64_t key = detail_name_key(kind, parent, name, size).key;
  // The low half of the key picks the slot and the high half is the tag.
  const uint32_t tag = static_cast<uint32_t>(key >> 32);
  const uint32_t mask = (uint32_t{1} << slot_bits_) - 1;
  int32_t candidates[kMostCandidates];
  uint32_t count = 0;
  NameFileEntry entries[kSlotsPerRead];
  bool ended = false;
  for (uint32_t at = static_cast<uint32_t>(key) & mask, seen = 0; !ended && seen <= mask;) {
    // A read stops at the table's end and the next wraps: with 1024 slots and a start at 1010, 14
    // slots are read, then probing goes on at 0.
    const uint32_t wanted = std::min(kSlotsPerRead, mask + 1 - at);
    size_t got = 0;
    const int64_t offset = int64_t{sizeof(NameFileHeader)} + int64_t{at} * sizeof(NameFileEntry);
    if (read_at(fd_, offset, entries, wanted * sizeof(NameFileEntry), &got) != TUNEX_OK ||
        got != wanted * sizeof(NameFileEntry)) {
      give_up();
      return 0;
    }
    for (uint32_t i = 0; i < wanted && !ended; ++i) {
      // A negative index marks an empty slot, which ends the run.
      ended = entries[i].index < 0;
      if (ended || entries[i].tag != tag) continue;
      if (count == kMostCandidates) {
        give_up();
        return 0;
      }
      candidates[count++] = entries[i].index;
    }
    seen += wanted;
    at = (at + wanted) & mask;
    if (!ended && seen >= kLongestProbe) {
      give_up();
      return 0;
    }
  }
  // In index order, the first record that passes; the others share the
  // key only.
  std::sort(candidates, candidates + count);
  DetailRecord record;
  for (uint32_t i = 0; i < count; ++i) {
    if (read_stored_record(slot_.details, kDetailList, candidates[i], &record) != TUNEX_OK) {
      give_up();
      return 0;
    }
    // Depth must match exactly here; -1 or 0 is no wildcard as in find_detail_by_name.
    if (record.kind == kind && record.parent == parent && record.depth == depth &&
        detail_named(record, name, size)) {
      return make_id(kind_of(kind), candidates[i]);
    }
  }
  return 0;
}

}  // namespace tunex
