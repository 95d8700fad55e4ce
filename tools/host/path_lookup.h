// Finding a folder, track or image by its catalogue path, as a user or a
// playlist file spells it.
#ifndef TUNEX_TOOLS_HOST_PATH_LOOKUP_H_
#define TUNEX_TOOLS_HOST_PATH_LOOKUP_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tunex.h"

namespace tunex::tool {

// Lookups in one open catalogue while nothing changes it. The names of the
// folders a lookup walks are kept, so that many lookups (a playlist file's
// entries) list each folder once.
class PathLookup {
 public:
  explicit PathLookup(int db) : db_(db) {}

  // The item at `path` (names as the catalogue keeps them, '\' between):
  // TUNEX_get_id's answer, else the one item reached by walking down the
  // folders and matching each name in its matching_form, so that a name
  // typed with its accents composed finds a file named with them apart (and
  // the other way round). None when the path names nothing, or more than
  // one item this way. Throws CatalogueError.
  std::optional<ItemId> item_at(std::u16string_view path);

 private:
  using Children = std::unordered_map<std::u16string, std::vector<ItemId>>;
  // The items in `folder`, by the matching form of their file names.
  const Children& children(ItemId folder);

  int db_;
  std::map<ItemId, Children> folders_;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_PATH_LOOKUP_H_
