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
// of its folder list. After that every live record still under the item is
// deleted, depth-first in index order, and every entry naming the freed slot
// leaves the index lists. -2 for an id of another kind; -3 when the slot is
// free or holds a record of another kind (nothing changes); -5 or -4 from
// a step after the slot was freed, whose earlier steps stay done.
int delete_item(DbSlot& slot, ItemId id);

// Clears every link to the image record `image` names, in every attribute
// record and every detail record, free slots included.
void unlink_image_everywhere(DbSlot& slot, ItemId image);

// Deletes, in order, the children that the folder list (1, 0x0007) holds
// under `folder`, passing over those already gone. 0, or the first failure;
// later children stay.
int delete_folder_contents(DbSlot& slot, ItemId folder);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_DELETE_H_
