// Bringing a catalogue folder back to a whole catalogue after an update or a
// deletion that did not finish, before anything reads the table files.
#ifndef TUNEX_SLOTS_RECOVERY_H_
#define TUNEX_SLOTS_RECOVERY_H_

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

// True when the folder holds a valid journal of these files that would
// change them (read-only media, where recovery cannot run).
bool journal_pending(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_SLOTS_RECOVERY_H_
