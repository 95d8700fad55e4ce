// Reading views of the catalogue as the player does: TUNEX_open_folder, then
// pages of items, then TUNEX_close_folder.
#ifndef TUNEX_TOOLS_HOST_BROWSE_H_
#define TUNEX_TOOLS_HOST_BROWSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunex.h"

namespace tunex::tool {

struct ListedItem {
  ItemId id;
  uint32_t marks;  // tracks only; 0 for other items
  std::string name;
  std::string path = {};  // catalogue path, where the listing shows it
};

// Every item of the view that TUNEX_open_folder(id, flags) opens, paged 64 at
// a time. The whole lists of genres and of playlists go through
// TUNEX_find_folder, which hides genres no track uses any more and deleted
// playlists, with names from TUNEX_get_name; every other view through
// TUNEX_find_folder2. Throws CatalogueError.
std::vector<ListedItem> list_view(int db, ItemId id, int flags);

// The item of the view whose display name is `name`, cut to the 32 units
// that values and playlists keep: the one of exactly that name, else the one
// whose name is the same once both are in NFC (none when several are).
std::optional<ItemId> named_item(int db, ItemId view, int flags, std::string_view name);
// The same; throws when none is.
ItemId find_named(int db, ItemId view, int flags, std::string_view name);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_BROWSE_H_
