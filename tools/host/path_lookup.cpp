#include "host/path_lookup.h"

#include <string>
#include <utility>
#include <vector>

#include "host/browse.h"
#include "host/items.h"
#include "host/results.h"
#include "music/music_tree.h"
#include "text/ids.h"
#include "text/normalise.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// The file name of a folder, track or image: the last name of its path (the
// name browsing shows is a track's title).
std::u16string file_name(int db, ItemId id) {
  const std::u16string path = utf8_to_utf16(item_path(db, id));
  return path.substr(path.rfind(u'\\') + 1);
}

std::vector<ItemId> normalised_walk(int db, std::u16string_view path) {
  std::vector<ItemId> reached{KIND_FOLDER << 24};
  for (const std::u16string& component : path_components(path)) {
    const std::u16string wanted = matching_form(catalogue_name(component));
    std::vector<ItemId> below;
    for (const ItemId folder : reached) {
      if (kind_of(folder) != KIND_FOLDER) continue;
      for (const ListedItem& item : list_view(db, folder, LIST_ORDER_NAME)) {
        if (matching_form(file_name(db, item.id)) == wanted) below.push_back(item.id);
      }
    }
    reached = std::move(below);
  }
  return reached;
}

}  // namespace

std::optional<ItemId> item_at(int db, std::u16string_view path) {
  uint16_t units[kPathUnits] = {};
  if (put_field(units, kMaxPathUnits, path)) {
    ItemId id = 0;
    const int result = TUNEX_get_id(db, units, &id);
    if (result != TUNEX_E_NOT_FOUND) {
      require(result, "TUNEX_get_id");
      return id;
    }
  }
  const std::vector<ItemId> reached = normalised_walk(db, path);
  if (reached.size() != 1 || reached[0] == KIND_FOLDER << 24) return std::nullopt;
  return reached[0];
}

}  // namespace tunex::tool
