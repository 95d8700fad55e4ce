// The member blocks of playlists. Every index list grouped by playlist holds,
// per playlist, one contiguous block of entries {1, playlist id, member id}
// in member order; setting a playlist's members moves its block to the end.
// Each entry counts once in its member's marks.
#ifndef TUNEX_EDITED_PLAYLISTS_H_
#define TUNEX_EDITED_PLAYLISTS_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// What a playlist's old block is: a created playlist has none yet, so its
// members' marks are not lowered for it.
enum class PlaylistState { kDeleted, kCreated, kExisting };

// Makes members[0..count) the block of `playlist` in every list grouped by
// playlist, in table order. 0, or the first failure (TUNEX_E_NO_MEMORY): the lists before
// the failing one hold the new block, the rest the old.
int set_playlist_members(DbSlot& slot, ItemId playlist, uint32_t count, const ItemId* members,
                         PlaylistState state);

// The same for index list `list` alone. 0, or TUNEX_E_NO_MEMORY with the list and every
// marks word unchanged.
int replace_list_members(DbSlot& slot, int list, ItemId playlist, uint32_t count,
                         const ItemId* members, PlaylistState state);

}  // namespace tunex

#endif  // TUNEX_EDITED_PLAYLISTS_H_
