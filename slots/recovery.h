// Bringing a catalogue folder back to a whole catalogue after an update or a
// deletion that did not finish, before anything reads the table files.
#ifndef TUNEX_SLOTS_RECOVERY_H_
#define TUNEX_SLOTS_RECOVERY_H_

#include <cstddef>
#include <cstdint>

#include "slots/slots.h"

namespace tunex {

// With the slot's paths composed and its lock held. A journal of ours is
// bound to the files by what moves with them: where neither covered file is
// flagged it is ignored (and invalidated); where one is, it must be whole,
// each covered file's header the journaled old one but for the flag, and
// each descriptor table the old or the new one, or nothing is written and
// TUNEX_E_DAMAGED_JOURNAL returned. A bound journal is finished: without a
// commit record (nor the rename it allows, done) every old byte goes back,
// the files are cut to their old lengths and then the flags cleared (the old
// catalogue); with it the temporary index takes the index's place, the
// folder is flushed and the flags cleared (the new catalogue). Every write
// is made whatever the file reads as, and flushed. A begun deletion is
// finished, and the journal is invalidated last, so a power loss at any
// point only means doing the same again. Without a journal of ours,
// leftover temporary files are removed. 0, TUNEX_E_NOT_A_FILE,
// TUNEX_E_MISSING_FILE, TUNEX_E_DAMAGED_JOURNAL, TUNEX_E_NO_MEMORY or an errno.
int recover(DbSlot& slot);

// The catalogue as a journal on read-only media says it is: the bytes each
// table file is to be loaded from, where they differ from the file's.
struct RecoveredBytes {
  struct File {
    uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t room = 0;  // bytes allocated
  };
  bool used = false;  // a journal of these files was found and applied
  File files[3];      // index, attributes, details; none where the file holds
  RecoveredBytes() = default;
  ~RecoveredBytes();
  RecoveredBytes(const RecoveredBytes&) = delete;
  RecoveredBytes& operator=(const RecoveredBytes&) = delete;
};

// What recover() would make of the files, made in memory and never written,
// by the same rules. 0, TUNEX_E_NO_MEMORY, TUNEX_E_DAMAGED_JOURNAL or an errno.
int recover_in_memory(DbSlot& slot, RecoveredBytes& recovered);

}  // namespace tunex

#endif  // TUNEX_SLOTS_RECOVERY_H_
