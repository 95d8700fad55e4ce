// The catalogue's locks, which keep a second writer out and readers and
// writers apart, and what a reader compares where the medium keeps no locks.
#ifndef TUNEX_SLOTS_LOCK_H_
#define TUNEX_SLOTS_LOCK_H_

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/file.h"
#include "slots/slots.h"

namespace tunex {

// Errors that mean the medium or the files cannot be written.
bool means_read_only(int error);

// Takes the catalogue's locks without waiting, exclusive for a writable slot
// and shared for a read-only one. One is on TUNEX.LCK, made where missing,
// which hosts and tools of earlier releases look for; where it cannot be
// made, the slot becomes read-only. The other is on bytes of the detail file
// far beyond any length its format allows, since that file is never renamed
// or replaced while open: a lock file deleted meanwhile lets no one in. A
// detail file not made yet is locked by lock_details once it is. A reader on
// a medium that keeps no locks goes on without them (slot.lockless). 0;
// EBUSY while another process holds a lock that conflicts;
// TUNEX_E_NOT_A_FILE; or an errno.
int take_locks(DbSlot& slot);
// Locks the detail file where the slot has not and the file exists.
int lock_details(DbSlot& slot);
// Called before the slot's table file `table` is removed or renamed: Windows
// does neither to a file held open, so the detail file's lock goes first. The
// lock file's lock stays.
void before_moving(DbSlot& slot, int table);

// What a reader without locks compares before and after loading, of each
// table file and of the journal, which every update rewrites last: equal
// stamps mean no update ran meanwhile.
struct FileStamp {
  int64_t length = -1;  // -1 for a file that is not there
  int64_t modified = 0;
  platform::FileIdentity identity = {};
  bool operator==(const FileStamp&) const = default;
};
struct FolderStamp {
  FileStamp files[4];
  // The journal's update sequence (journal_sequence): it tells updates apart
  // that left every length and time as it was. UINT64_MAX where it could not
  // be read, so that two such stamps never agree.
  uint64_t journal_sequence = 0;
  bool operator==(const FolderStamp& other) const {
    return std::equal(std::begin(files), std::end(files), std::begin(other.files)) &&
           journal_sequence == other.journal_sequence && journal_sequence != UINT64_MAX;
  }
};
FolderStamp stamp_of(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_SLOTS_LOCK_H_
