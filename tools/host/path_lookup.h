// Finding a folder, track or image by its catalogue path, as a user or a
// playlist file spells it.
#ifndef TUNEX_TOOLS_HOST_PATH_LOOKUP_H_
#define TUNEX_TOOLS_HOST_PATH_LOOKUP_H_

#include <optional>
#include <string_view>

#include "tunex.h"

namespace tunex::tool {

// The item at `path` (names as the catalogue keeps them, '\' between):
// TUNEX_get_id's answer, else the one item reached by walking down the
// folders and matching each name in its matching_form, so that a name
// typed with its accents composed finds a file named with them apart (and
// the other way round). None when the path names nothing, or more than one
// item this way. Throws CatalogueError.
std::optional<ItemId> item_at(int db, std::u16string_view path);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_PATH_LOOKUP_H_
