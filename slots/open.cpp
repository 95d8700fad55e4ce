// Opening and deleting a catalogue: its locks first, then recovery
// from an update or deletion cut short, then the files.
#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "platform/file.h"
#include "slots/lock.h"
#include "slots/recovery.h"
#include "slots/slots.h"
#include "storage/file_names.h"
#include "storage/journal.h"
#include "storage/table_load.h"
#include "tunex.h"

namespace tunex {
namespace {

// Table names must be plain files (or missing); files that exist but cannot
// be opened for writing make the catalogue read-only.
int check_names(DbSlot& slot) {
  for (int i = 0; i < 3; ++i) {
    const char* path = table_of(slot, i).path;
    const platform::PathKind kind = platform::path_kind(path);
    if (kind == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
    if (kind == platform::PathKind::kMissing || slot.read_only) continue;
    const int fd = platform::file_open(path);
    if (fd >= 0) {
      platform::file_close(fd);
    } else if (means_read_only(errno)) {
      slot.read_only = errno;
    } else {
      return errno;
    }
  }
  return TUNEX_OK;
}

struct Survey {
  bool exists[3] = {};
  bool empty[3] = {};    // no record in any list
  bool torn[3] = {};     // shorter than an empty file of its kind
  bool flagged[3] = {};  // a header of its kind with update_in_progress set
};

int survey(DbSlot& slot, Survey& found) {
  for (int i = 0; i < 3; ++i) {
    const TableFile& table = table_of(slot, i);
    platform::FileStatus status;
    if (platform::file_status(table.path, &status) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    found.exists[i] = true;
    const FileLayout& layout = *table.layout;
    const int64_t empty = kHeaderSize + int64_t{layout.list_count} * layout.descriptor_size;
    found.empty[i] = status.length <= empty;
    found.torn[i] = status.length < empty;
    const int fd = platform::file_open_read_only(table.path);
    if (fd < 0) return errno;
    TableHeader header;
    size_t got = 0;
    const int result = platform::file_read_up_to(fd, &header, sizeof(header), &got);
    platform::file_close(fd);
    if (result != TUNEX_OK) return result;
    found.flagged[i] =
        got == sizeof(header) && header_of_kind(header, layout) && header.update_in_progress != 0;
  }
  return TUNEX_OK;
}

// Sets of files moved aside, DNODE.O01 DATALST.O01 DATADTL.O01, then .O02
// and on: at most this many kept, and older ones only while the volume has
// as much free room again as they take.
constexpr int kKeptSets = 9;
constexpr int kLastSet = 99;

// The name of table `i` in set `set`.
void set_name(DbSlot& slot, int i, int set, char* out) {
  const char extension[] = {'O', char('0' + set / 10), char('0' + set % 10), '\0'};
  sibling_path(table_of(slot, i).path, extension, out);
}

// The bytes of set `set`'s files; 0 where it has none.
int64_t set_bytes(DbSlot& slot, int set) {
  int64_t bytes = 0;
  for (int i = 0; i < 3; ++i) {
    char name[sizeof(TableFile::path)];
    set_name(slot, i, set, name);
    platform::FileStatus status;
    if (platform::path_kind(name) == platform::PathKind::kFile &&
        platform::file_status(name, &status) == 0) {
      bytes += std::max<int64_t>(status.length, 1);
    }
  }
  return bytes;
}

int remove_set(DbSlot& slot, int set) {
  for (int i = 0; i < 3; ++i) {
    char name[sizeof(TableFile::path)];
    set_name(slot, i, set, name);
    if (platform::path_kind(name) == platform::PathKind::kFile &&
        platform::file_remove(name) != 0) {
      return errno;
    }
  }
  return platform::file_flush_folder(slot.index.path) == 0 ? TUNEX_OK : errno;
}

// Moves what another program left in the middle of an update out of the
// way, as a new set under the next free number (after the newest; past the
// last one, the lowest free), never renaming an earlier set. The files
// without the flag go first, so that a power loss on the way leaves a
// flagged file in place and the next open carries on from there. Only once
// the set is whole are the oldest sets beyond the bounds removed.
int move_aside(DbSlot& slot, const Survey& found) {
  int newest = 0;
  for (int set = 1; set <= kLastSet; ++set) {
    if (set_bytes(slot, set) > 0) newest = set;
  }
  int next = newest + 1;
  for (int set = 1; next > kLastSet && set <= kLastSet; ++set) {
    if (set_bytes(slot, set) == 0) next = set;
  }
  if (next > kLastSet) return EEXIST;
  for (const bool flagged_ones : {false, true}) {
    for (int i = 0; i < 3; ++i) {
      if (!found.exists[i] || found.flagged[i] != flagged_ones) continue;
      const char* path = table_of(slot, i).path;
      char aside[sizeof(TableFile::path)];
      set_name(slot, i, next, aside);
      before_moving(slot, i);
      if (platform::file_rename(path, aside) != 0) return errno;
      if (platform::file_flush_folder(path) != 0) return errno;
    }
  }
  // The older sets, newest first (counting back from `next`, wrapped): kept
  // within the bounds, the rest removed.
  int kept = 0;
  int64_t kept_bytes = 0;
  for (int back = 1; back < kLastSet; ++back) {
    const int set = (next - 1 + kLastSet - back) % kLastSet + 1;
    const int64_t bytes = set_bytes(slot, set);
    if (bytes == 0) continue;
    int64_t free_bytes = 0;
    const bool room = platform::file_free_space(slot.index.path, &free_bytes) != 0 ||
                      free_bytes >= kept_bytes + bytes;
    if (kept + 1 < kKeptSets && room) {
      ++kept;
      kept_bytes += bytes;
    } else if (int result = remove_set(slot, set)) {
      return result;
    }
  }
  return TUNEX_E_NO_LIST;
}

// The name index of records that are gone or about to be made anew; it
// is only a hint, so a failure to remove it changes no result.
void remove_name_file(const DbSlot& slot) {
  char path[sizeof(slot.journal_path)];
  name_file_path(slot.journal_path, path);
  platform::file_remove(path);
}

// Which files to load, make or refuse, after recovery.
int settle_files(DbSlot& slot) {
  Survey found;
  if (int result = survey(slot, found)) return result;
  for (int i = 0; i < 3; ++i) {
    if (!found.flagged[i]) continue;
    return slot.read_only ? TUNEX_E_NO_LIST : move_aside(slot, found);
  }
  bool all_empty = true;
  for (int i = 0; i < 3; ++i) all_empty = all_empty && (!found.exists[i] || found.empty[i]);
  if (found.exists[0] && found.exists[1] && found.exists[2]) return TUNEX_OK;
  // A catalogue is made only where there is none, or where a creation cut
  // short left nothing but empty files. An attribute or detail file missing
  // beside the others is never replaced by an empty one, which would leave
  // records that name what is gone; a missing index is made empty, to be
  // rebuilt from the records.
  if (!all_empty && (!found.exists[1] || !found.exists[2])) return TUNEX_E_MISSING_FILE;
  if (slot.read_only) return slot.read_only;
  remove_name_file(slot);
  for (int i = 0; i < 3; ++i) {
    if (!found.torn[i]) continue;
    before_moving(slot, i);
    if (platform::file_remove(table_of(slot, i).path) != 0) return errno;
  }
  return TUNEX_OK;
}

int open_files(DbSlot& slot) {
  if (int result = check_names(slot)) return result;
  if (int result = take_locks(slot)) return result;
  const FolderStamp before = slot.lockless ? stamp_of(slot) : FolderStamp{};
  // On read-only media a journal is applied to the loaded image only.
  RecoveredBytes recovered;
  if (!slot.read_only) {
    if (int result = recover(slot)) return result;
  } else if (int result = recover_in_memory(slot, recovered)) {
    return result;
  }
  if (!recovered.used) {
    if (int result = settle_files(slot)) return result;
  }
  for (int i = 0; i < 3; ++i) {
    TableFile& table = table_of(slot, i);
    table.read_only = slot.read_only != 0;
    table.recovered = recovered.files[i].bytes;
    table.recovered_length = recovered.files[i].length;
    const int result = load_table(table);
    table.recovered = nullptr;
    table.recovered_length = 0;
    if (result != TUNEX_OK) return result;
  }
  // Without locks, what the files held while they were read is trusted only
  // when nothing about them changed meanwhile.
  if (slot.lockless && !(stamp_of(slot) == before)) return EBUSY;
  return lock_details(slot);
}

// How often a reader without locks loads a catalogue that keeps changing.
constexpr int kLocklessLoads = 3;

}  // namespace

int open_database(const char* folder, int* db) {
  if (db == nullptr) return TUNEX_E_ARGUMENT;
  int free_slot = 0;
  while (free_slot < kSlotCount && slot_at(free_slot)->open) ++free_slot;
  if (free_slot == kSlotCount) return TUNEX_E_NO_SLOT;
  DbSlot candidate;
  if (int result = compose_paths(candidate, folder)) return result;
  *db = free_slot;

  DbSlot& slot = *slot_at(free_slot);
  if (held_open(candidate)) return TUNEX_E_ARGUMENT;
  int result = EBUSY;
  for (int load = 0; result == EBUSY && load < kLocklessLoads; ++load) {
    slot = DbSlot{};
    compose_paths(slot, folder);
    result = open_files(slot);
    if (result != TUNEX_OK) close_database(slot);
    if (!slot.lockless) break;
  }
  if (result != TUNEX_OK) return result;
  slot.open = true;
  return TUNEX_OK;
}

int delete_database(const char* folder) {
  DbSlot candidate;
  if (int result = compose_paths(candidate, folder)) return result;
  // The Windows runtime refuses to delete an open file; refuse alike here.
  if (held_open(candidate)) return EACCES;
  int result = take_locks(candidate);
  if (result == TUNEX_OK && candidate.read_only) result = candidate.read_only;
  // The deletion is announced in the journal (which no longer binds any
  // update then), so that one cut short is finished at the next open.
  if (result == TUNEX_OK) result = journal_mark_deleting(candidate.journal_path);
  bool any = false;
  for (int i = 0; i < 3 && result == TUNEX_OK; ++i) {
    const char* path = table_of(candidate, i).path;
    if (platform::path_kind(path) == platform::PathKind::kMissing) continue;
    any = true;
    before_moving(candidate, i);
    if (platform::file_remove(path) != 0) result = errno;
  }
  if (result == TUNEX_OK) result = recover(candidate);
  if (result == TUNEX_OK) remove_name_file(candidate);
  if (result == TUNEX_OK && !any) result = ENOENT;
  close_database(candidate);
  return result;
}

}  // namespace tunex
