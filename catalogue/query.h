// Reading single items back: display names, paths, images and properties,
// and the database's play counter. The reads work on copies of the records
// and change nothing; only the counter is written.
#ifndef TUNEX_CATALOGUE_QUERY_H_
#define TUNEX_CATALOGUE_QUERY_H_

#include <cstddef>
#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Room of the host's name and path buffers, in units.
constexpr size_t kOutputUnits = 256;

// The display name of `id` into `name`: a category value's or playlist's
// name, a track's title, a folder's or image's name cut to 63 units. The
// kind byte alone picks the file and field. 0; TUNEX_E_NOT_FOUND; a record read's error.
int item_name(DbSlot& slot, ItemId id, uint16_t* name);

// The path of the detail item `id` (its kind byte ignored) by the path rule
// of details/path_rule.h: the names from its top-level folder down to itself,
// joined by '\'. 0; TUNEX_E_ARGUMENT when its low 24
// bits are 0; TUNEX_E_PATH_TOO_LONG when the path has 256 units or more (its first 255 are stored);
// TUNEX_E_NOT_FOUND or a read's error when a record on the way is missing (path untouched),
// also for a walk of more than 256 levels, which only a damaged file makes.
int item_path(DbSlot& slot, ItemId id, uint16_t* path);

// The path of the image of a track (else of its low category value), of a
// category value or of a playlist. 0; TUNEX_E_ARGUMENT for any other kind or when there is
// no image; TUNEX_E_NOT_FOUND, TUNEX_E_PATH_TOO_LONG or a read's error as for item_path.
int item_image(DbSlot& slot, ItemId id, uint16_t* path);

// The stored properties of the detail item `id`, with the names of a
// track's top, top-mid and top-mid-low values. 0, or TUNEX_E_NOT_FOUND or a read's error
// with view all zero.
int item_properties(DbSlot& slot, ItemId id, PropatyView* view);

// The play counter, which only the host interprets; setting it marks the
// detail file's descriptor table dirty.
uint32_t play_count(DbSlot& slot);
void set_play_count(DbSlot& slot, uint32_t count);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_QUERY_H_
