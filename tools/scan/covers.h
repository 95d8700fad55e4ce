// Covers: the image that stands for the album of a folder's tracks.
#ifndef TUNEX_TOOLS_SCAN_COVERS_H_
#define TUNEX_TOOLS_SCAN_COVERS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "inspection/catalogue_files.h"
#include "music/music_tree.h"
#include "tunex.h"

namespace tunex::tool {

// Per entry of the tree, the image link that a catalogued track held when
// the catalogue was read, as far as the scan may replace it: 0 for none, the
// image when it lay in the track's folder or in a folder above it (a cover
// that a scan gave it); none when the track links to another image, which
// is its user's choice. `catalogued` holds the catalogued item that each
// entry stands for, 0 for a new one.
using HeldLinks = std::vector<std::optional<ItemId>>;
HeldLinks held_links(const inspection::CatalogueFiles& files, const MusicTree& tree,
                     const std::vector<ItemId>& catalogued);

// A folder's cover is its image named cover, folder or front (in this order
// of preference; any extension, any letter case), else its only image. A
// folder without an image takes the cover of the folder that holds it, so the
// disc folders of an album share the album's cover.
//
// Links to each album value (KIND_LOW) of the tracks, found through the album
// views of the rebuilt index lists, the cover of most of its tracks (of the
// first such folder when as many have another). A track whose folder's cover
// is another gets that cover linked to itself, so that it shows its own
// folder's cover, unless it holds a link of its user's (`held`); `ids` holds
// the catalogue id of each entry of `tree`. Returns the number of albums
// linked. Throws CatalogueError.
size_t link_covers(int db, const MusicTree& tree, const std::vector<std::optional<ItemId>>& ids,
                   const HeldLinks& held);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_COVERS_H_
