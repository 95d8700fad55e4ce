// Links from tracks, category values and playlists to image records. A link
// is the image's id in the target's image_id; 0 is none. The image keeps no
// count of its links.
#ifndef TUNEX_CATALOGUE_IMAGE_LINKS_H_
#define TUNEX_CATALOGUE_IMAGE_LINKS_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Links the image record `image` names to `target`, a track, category value
// or playlist, replacing any earlier link. 0; TUNEX_E_NOT_FOUND when `image` names no image
// record or the target slot is missing or free (bookmark and recycle ids
// included); TUNEX_E_ARGUMENT for a target of any other kind. Nothing changes on error.
int link_image(DbSlot& slot, ItemId image, ItemId target);

// Removes the link from `target` to `image`. Results as for link_image, and
// TUNEX_E_NOT_FOUND when the target links to no image or to another one.
int unlink_image(DbSlot& slot, ItemId image, ItemId target);

// True when the link value `link` names the image record at `image_index`;
// the slot decides, not the kind byte the link was stored with.
bool links_to(ItemId link, int32_t image_index);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_IMAGE_LINKS_H_
