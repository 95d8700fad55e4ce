#include "host/items.h"

#include <stdexcept>

#include "host/browse.h"
#include "host/path_lookup.h"
#include "host/results.h"
#include "music/music_tree.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

struct NamedView {
  std::string_view prefix;
  ItemId view;
};

constexpr NamedView kNamedViews[] = {
    {"genre:", KIND_TOP << 24},
    {"artist:", KIND_MID << 24},
    {"album:", KIND_LOW << 24},
    {"playlist:", KIND_PLAYLIST << 24},
};

}  // namespace

std::u16string catalogue_path(std::string_view utf8) {
  std::u16string path = utf8_to_utf16(utf8);
  for (char16_t& unit : path) {
    if (unit == u'/') unit = u'\\';
  }
  return path;
}

std::string item_path(int db, ItemId id) {
  uint16_t path[kPathUnits] = {};
  const int result = TUNEX_get_path(db, id, path);
  if (result != TUNEX_E_PATH_TOO_LONG) require(result, "TUNEX_get_path");
  return field_utf8(path, kPathUnits);
}

ItemId resolve_item(int db, std::string_view reference) {
  if (const std::optional<ItemId> id = parse_id(reference)) return *id;
  for (const NamedView& named : kNamedViews) {
    if (reference.starts_with(named.prefix)) {
      return find_named(db, named.view, LIST_ORDER_NAME, reference.substr(named.prefix.size()));
    }
  }
  // Each name cut as the catalogue cuts it, so that a full name finds its item.
  std::u16string path;
  for (const std::u16string& component : path_components(catalogue_path(reference))) {
    path += (path.empty() ? u"" : u"\\") + catalogue_name(component);
  }
  if (path.size() > kMaxPathUnits) {
    throw std::runtime_error("path too long: " + std::string(reference));
  }
  if (const std::optional<ItemId> id = PathLookup(db).item_at(path)) return *id;
  throw std::runtime_error("nothing in the catalogue at " + std::string(reference));
}

}  // namespace tunex::tool
