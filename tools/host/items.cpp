/*
 * Turns what a user types into an item id and tells whether that id still stands for a live item.
 * resolve_item only parses or looks up; resolve_live and resolve_track pass its answer through
 * live_kind, which asks the library what sits at the index, and build their refusal with
 * wrong_item.
 */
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

// Why `id` names no item of its kind, the live item at its index being of
// the kind `live`.
std::string wrong_item(int db, ItemId id, uint32_t live) {
  const std::string named = id_text(id) + " names no " + kind_name(kind_of(id));
  // KIND_FREE and the undecided 0 offer no kind to build an id from, so the message ends here.
  if (live != KIND_FOLDER && live != KIND_TRACK && live != KIND_IMAGE) {
    return named + " of the catalogue";
  }
  // The found kind over the same index: a live kind of 2 at index 0x13 gives 0x02000013.
  const ItemId there = (live << 24) | index_part(id);
  return named + ": its index holds the " + kind_name(live) + ' ' + id_text(there) + ' ' +
         item_path(db, there);
}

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
  // Measured after the cut, so an overlong name counts only with the units that the catalogue
  // keeps.
  if (path.size() > kMaxPathUnits) {
    throw std::runtime_error("path too long: " + std::string(reference));
  }
  if (const std::optional<ItemId> id = PathLookup(db).item_at(path)) return *id;
  throw std::runtime_error("nothing in the catalogue at " + std::string(reference));
}

uint32_t live_kind(int db, ItemId id) {
  if (index_part(id) == 0 || id == ROOT_ID) return KIND_FREE;
  uint16_t path[kPathUnits] = {};
  const int result = TUNEX_get_path(db, id, path);
  if (result == TUNEX_E_NOT_FOUND || result == TUNEX_E_ARGUMENT) return KIND_FREE;
  if (result != TUNEX_E_PATH_TOO_LONG) require(result, "TUNEX_get_path");
  ItemId found = 0;
  // A namesake may answer the path with its own id; only an equal index proves that the kind
  // belongs to this item.
  if (result == 0 && TUNEX_get_id(db, path, &found) == 0 && index_part(found) == index_part(id)) {
    return kind_of(found);
  }
  for (const ListedItem& track : list_view(db, KIND_TRACK << 24, LIST_ORDER_KEY16)) {
    if (index_part(track.id) == index_part(id)) return KIND_TRACK;
  }
  return 0;
}

ItemId resolve_live(int db, std::string_view reference) {
  const ItemId id = resolve_item(db, reference);
  const uint32_t kind = kind_of(id);
  // Index 0 (a whole view such as KIND_TOP << 24) and other kinds pass unchecked, because
  // live_kind can speak only for folders, tracks and images.
  if (index_part(id) == 0 || (kind != KIND_FOLDER && kind != KIND_TRACK && kind != KIND_IMAGE)) {
    return id;
  }
  const uint32_t live = live_kind(db, id);
  // An undecided 0 already rules out a track, so it refuses a track id but lets a folder or image
  // id stand.
  if (live == kind || (live == 0 && kind != KIND_TRACK)) return id;
  throw std::runtime_error(wrong_item(db, id, live));
}

ItemId resolve_track(int db, std::string_view reference) {
  const ItemId id = resolve_item(db, reference);
  if (kind_of(id) != KIND_TRACK) {
    throw std::runtime_error(std::string(reference) + " is not a track (kind: " +
                             kind_name(kind_of(id)) + "); nothing changed");
  }
  const uint32_t live = live_kind(db, id);
  // Here 0 is refused as well: live_kind has by then searched the list of tracks for this index in
  // vain.
  if (live != KIND_TRACK) throw std::runtime_error(wrong_item(db, id, live) + "; nothing changed");
  return id;
}

}  // namespace tunex::tool
