/*
 * Finds an item by asking the library for the exact path first and, failing that, walking down
 * from the top folder name by name. The walk compares matching forms and keeps each visited
 * folder's names in folders_, so those lists go stale if the catalogue changes while the object
 * lives.
 */
#include "host/path_lookup.h"

#include <utility>

#include "host/browse.h"
#include "host/items.h"
#include "host/results.h"
#include "music/music_tree.h"
#include "text/ids.h"
#include "text/normalise.h"
#include "text/text.h"

namespace tunex::tool {

const PathLookup::Children& PathLookup::children(ItemId folder) {
  const auto [at, added] = folders_.try_emplace(folder);
  if (added) {
    for (const ListedItem& item : list_view(db_, folder, LIST_ORDER_NAME)) {
      // The file name ends the path; the name browsing shows is a track's title.
      const std::u16string path = utf8_to_utf16(item_path(db_, item.id));
      // Without a backslash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
      at->second[matching_form(path.substr(path.rfind(u'\\') + 1))].push_back(item.id);
    }
  }
  return at->second;
}

std::optional<ItemId> PathLookup::item_at(std::u16string_view path) {
  uint16_t units[kPathUnits] = {};
  if (put_field(units, kMaxPathUnits, path)) {
    ItemId id = 0;
    const int result = TUNEX_get_id(db_, units, &id);
    if (result != TUNEX_E_NOT_FOUND) {
      require(result, "TUNEX_get_id");
      return id;
    }
  }
  const std::vector<std::u16string> components = path_components(path);
  std::vector<ItemId> reached{KIND_FOLDER << 24};
  for (const std::u16string& component : components) {
    const std::u16string wanted = matching_form(catalogue_name(component));
    std::vector<ItemId> below;
    for (const ItemId folder : reached) {
      if (kind_of(folder) != KIND_FOLDER) continue;
      const Children& named = children(folder);
      if (const auto found = named.find(wanted); found != named.end()) {
        below.insert(below.end(), found->second.begin(), found->second.end());
      }
    }
    // Several folders can share a matching form, so all of them stay in play; a later name may
    // still narrow them to one.
    reached = std::move(below);
  }
  // An empty path would otherwise return the starting folder.
  if (components.empty() || reached.size() != 1) return std::nullopt;
  return reached[0];
}

}  // namespace tunex::tool
