// Browsing: a cursor over one index list, narrowed to the entries of one
// item, paged through and closed by the host. A cursor is refused once its
// list's array has been replaced or released, and so is any pointer the
// library did not hand out or has taken back.
#ifndef TUNEX_BROWSE_BROWSE_H_
#define TUNEX_BROWSE_BROWSE_H_

#include <cstdint>

#include "browse/views.h"
#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// The index list that open_folder shows for `id` and `flags`, or
// kNoIndexList when it shows none.
int folder_list(DbSlot& slot, ItemId id, uint16_t flags);

// Opens a view of the list that shows `id` in the order `flags` asks for:
// a folder's contents, a category value's sub-values or tracks, a playlist's
// members, or with index 0 the whole list of the id's kind. 0; TUNEX_E_ARGUMENT for an id
// no list shows; TUNEX_E_NO_LIST when no list has the chosen kind and flags; TUNEX_E_NO_MEMORY.
int open_folder(DbSlot& slot, ItemId id, uint16_t flags, uint32_t* count, FolderCursor** cursor);

// Pages on from the cursor's position, up to *n elements; *n is set to the
// number written. The status of the last record read, or TUNEX_E_ARGUMENT (with *n = 0)
// for a cursor that is stale, foreign to `db` or unknown.
int find_in_folder(int db, FolderCursor* cursor, uint32_t* n, FolderItem* items);
int find_in_folder_named(int db, FolderCursor* cursor, uint32_t* n, FolderItem2* items);

// Releases a cursor the library handed out; TUNEX_E_ARGUMENT for any other pointer.
int close_folder(FolderCursor* cursor);

}  // namespace tunex

#endif  // TUNEX_BROWSE_BROWSE_H_
