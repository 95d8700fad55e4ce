// Writing a database's changed images back to its three table files.
#ifndef TUNEX_SLOTS_UPDATE_H_
#define TUNEX_SLOTS_UPDATE_H_

#include "slots/slots.h"

namespace tunex {

// Writes every dirty file of the open database in `slot` back; the result
// codes of TUNEX_update, combined by bitwise OR.
int update_database(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_SLOTS_UPDATE_H_
