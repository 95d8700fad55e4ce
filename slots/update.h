// Writing a database's changed images back to its three table files.
#ifndef TUNEX_SLOTS_UPDATE_H_
#define TUNEX_SLOTS_UPDATE_H_

#include "slots/slots.h"

namespace tunex {

// Writes every dirty file of the open database in `slot` back, through the
// rollback journal, after finishing or undoing what an earlier attempt left.
// 0; the errno that makes the catalogue read-only, for a changed image
// there; else the code of the first step that failed (TUNEX_E_NO_MEMORY, TUNEX_E_SEEK,
// TUNEX_E_NOT_A_FILE, TUNEX_E_MISSING_FILE, EFBIG or an errno), after which
// nothing more is written and the image keeps its marks.
int update_database(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_SLOTS_UPDATE_H_
