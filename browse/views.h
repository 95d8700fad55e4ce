// Views over one index list, narrowed to the entries of one item.
#ifndef TUNEX_BROWSE_VIEWS_H_
#define TUNEX_BROWSE_VIEWS_H_

#include <cstdint>

#include "index/index_entry.h"
#include "slots/slots.h"

// The host's handle from TUNEX_open_folder to TUNEX_close_folder. It borrows
// its list's array; the serial tells when that array has been replaced.
struct FolderCursor {
  ItemId key;
  uint16_t list_kind;
  uint16_t list_flags;
  uint32_t first;
  uint32_t count;
  const tunex::IndexEntry* entries;
  uint32_t position;
  const tunex::DbSlot* slot;  // the slot whose host calls may page on
  int list;
  uint64_t serial;
  // Links of the library's list of cursors handed to the host and not yet
  // closed, by which a pointer it never handed out is refused.
  FolderCursor* live_prev;
  FolderCursor* live_next;
};

namespace tunex {

// Selects the list with exactly the cursor's kind and flags and narrows it
// by the cursor's key: a non-zero index keeps the first run of entries with
// level not 0 and group_key equal to the key; index 0 of list kind 1 keeps
// the first run at the top level (group_key ROOT_ID); anything else keeps
// the whole list. Fills entries, first, count, position, list and serial.
// 0 or TUNEX_E_NO_LIST when no list has that kind and flags.
int open_list_view(DbSlot& slot, FolderCursor& cursor);

// Frees the run indexes kept for the slot's image, which is going.
void release_views(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_BROWSE_VIEWS_H_
