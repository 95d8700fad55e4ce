// Covers: the image that stands for the album of a folder's tracks.
#ifndef TUNEX_TOOLS_SCAN_COVERS_H_
#define TUNEX_TOOLS_SCAN_COVERS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "music/music_tree.h"
#include "tunex.h"

namespace tunex::tool {

// A folder's cover is its image named cover, folder or front (in this order
// of preference; any extension, any letter case), else its only image. A
// folder without an image takes the cover of the folder that holds it, so the
// disc folders of an album share the album's cover.
//
// Links each cover to the album values (KIND_LOW) of the tracks that it
// covers, found through the album views of the rebuilt index lists; `ids`
// holds the catalogue id of each entry of `tree`. Returns the number of
// albums linked. Throws CatalogueError.
size_t link_covers(int db, const MusicTree& tree, const std::vector<std::optional<ItemId>>& ids);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_COVERS_H_
