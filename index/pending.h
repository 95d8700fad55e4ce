// Removals from the derived index lists recorded at the call and carried out
// when a list is next read. A deletion or a refresh costs the caller a stamp
// per record instead of a pass over every list; each list then loses all the
// entries stamped since it was last read in one pass, and a rebuild that
// replaces a list just drops them. The call itself still gives every list
// with entries a new serial and marks the index file dirty, so views go
// stale and the next write-back writes the change exactly as before.
#ifndef TUNEX_INDEX_PENDING_H_
#define TUNEX_INDEX_PENDING_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Records that every entry naming one of the `count` detail indexes at
// `listed`, those below `total`, leaves the derived lists of detail
// records, whatever its kind byte. False, with nothing recorded, when
// removals run at once instead.
bool defer_detail_removal(DbSlot& slot, const int32_t* listed, uint32_t count, int32_t total);

// Records that the entries of the track `track` leave every derived list.
// False, with nothing recorded, when removals run at once instead.
bool defer_track_removal(DbSlot& slot, ItemId track);

// Carries out what is recorded for `list`; list_entries calls it.
void apply_pending(DbSlot& slot, int list);
// The same for every list, before the index file is written.
void apply_all_pending(DbSlot& slot);
// Forgets what is recorded for `list`, whose array is being replaced whole.
void drop_pending(DbSlot& slot, int list);
// Frees the stamps kept for the slot's image, which is going.
void release_pending(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_INDEX_PENDING_H_
