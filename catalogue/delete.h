// Deleting folders, tracks and images with everything that hangs on them.
#ifndef TUNEX_CATALOGUE_DELETE_H_
#define TUNEX_CATALOGUE_DELETE_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Deletes the folder, track or image `id` names: frees its slot, lowers its
// parent's child count, then by kind drops a track's category references,
// clears every link to an image, or deletes a folder's children in the order
// of its folder list, each with its own tree. After that every live record
// still under the item is deleted, depth-first in index order. Last, every
// entry naming a freed slot leaves the index lists. TUNEX_E_ARGUMENT for an id of another
// kind; TUNEX_E_NOT_FOUND when the slot is free or holds a record of another kind;
// TUNEX_E_NO_MEMORY before anything changed; TUNEX_E_NO_MEMORY or TUNEX_E_NO_LIST from a later
// step, whose earlier steps stay done.
int delete_item(DbSlot& slot, ItemId id);

// Clears every link to the image record `image` names, in every attribute
// record and every detail record, free slots included.
void unlink_image_everywhere(DbSlot& slot, ItemId image);

// Frees the grouping kept for the slot's image, which is going.
void release_kept_children(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_DELETE_H_
