// Bringing a catalogue folder back to a whole catalogue after an update or a
// deletion that did not finish, before anything reads the table files.
#ifndef TUNEX_SLOTS_RECOVERY_H_
#define TUNEX_SLOTS_RECOVERY_H_

#include <cstddef>
#include <cstdint>

#include "slots/slots.h"

namespace tunex {

// With the slot's paths composed and its lock held. A valid journal bound to
// these files is finished: without its commit record the old bytes go back
// and the files are cut to their old lengths (the old catalogue); with it the
// temporary index takes the index's place and the flags are cleared (the new
// catalogue). A journal of another catalogue is ignored, a begun deletion is
// finished, and the journal is invalidated last, so a power loss at any point
// only means doing the same again. Without a journal, leftover temporary
// files are removed. 0, TUNEX_E_NOT_A_FILE, TUNEX_E_MISSING_FILE or an errno.
int recover(DbSlot& slot);

// The catalogue as a journal on read-only media says it is: the bytes each
// table file is to be loaded from, where they differ from the file's.
struct RecoveredBytes {
  struct File {
    uint8_t* bytes = nullptr;
    size_t length = 0;
  };
  bool used = false;  // a journal of these files was found and applied
  File files[3];      // index, attributes, details; none where the file holds
  RecoveredBytes() = default;
  ~RecoveredBytes();
  RecoveredBytes(const RecoveredBytes&) = delete;
  RecoveredBytes& operator=(const RecoveredBytes&) = delete;
};

// What recover() would make of the files, made in memory and never written.
// 0, -5 or an errno.
int recover_in_memory(DbSlot& slot, RecoveredBytes& recovered);

}  // namespace tunex

#endif  // TUNEX_SLOTS_RECOVERY_H_
