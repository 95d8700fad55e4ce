// Playlists as the host sees them. A playlist is its record in attribute
// list 3, its entry in the playlist list and its blocks in the lists grouped
// by playlist; these operations keep the three in step. Of a playlist id
// only the low 24 bits count: every list operation uses it with the
// playlist kind byte, whatever the host passed.
#ifndef TUNEX_EDITED_PLAYLIST_OPS_H_
#define TUNEX_EDITED_PLAYLIST_OPS_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Creates the playlist `name` (32 units at most), or finds the one of that
// name, writes its id to *out_id and makes `members` its members in order;
// members naming no live item are left out. 0, TUNEX_E_NO_MEMORY, or an error of the list
// edits.
int add_playlist(DbSlot& slot, const uint16_t* name, uint32_t count, const ItemId* members,
                 ItemId* out_id);

// Deletes the playlist and its membership entries. 0; TUNEX_E_NOT_FOUND for a free slot.
int delete_playlist(DbSlot& slot, ItemId playlist);

// Gives the playlist a new name and rebuilds the playlist list. 0; TUNEX_E_NOT_FOUND for a
// free slot; TUNEX_E_NO_MEMORY.
int rename_playlist(DbSlot& slot, ItemId playlist, const uint16_t* name);

// Adds and removes single members, each edit's status telling how it went.
// 0; TUNEX_E_NOT_FOUND for a free slot; TUNEX_E_NO_LIST; TUNEX_E_NO_MEMORY.
int update_playlist(DbSlot& slot, ItemId playlist, uint32_t count, PlaylistEdit* edits);

}  // namespace tunex

#endif  // TUNEX_EDITED_PLAYLIST_OPS_H_
