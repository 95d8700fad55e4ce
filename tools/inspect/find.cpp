/*
 * Searches a catalogue's names in two stages: first the detail records for tracks and folders,
 * then the attribute lists for the remaining kinds. Both stages compare through one Needle, whose
 * matching form is built once, and append to the same result, so hits come out grouped by stage.
 * Each id is made from a kind and the record's position in its list.
 */
#include "inspect/find.h"

#include <algorithm>

#include "inspection/names.h"
#include "text/ids.h"
#include "text/normalise.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// The catalogue path of detail record `index` as TUNEX_get_path gives it;
// empty where the library finds none (a parent chain that the files break).
std::string path_of(const CatalogueFiles& files, uint32_t index) {
  uint16_t path[kPathUnits] = {};
  inspection::item_path(files, index, path);
  return field_utf8(path, kPathUnits);
}

}  // namespace

Needle::Needle(std::string_view utf8) : form_(matching_form(utf8_to_utf16(utf8))) {}

// A needle whose form is empty is found in every field, because find then returns 0.
bool Needle::found_in(const uint16_t* field, size_t units) const {
  return matching_form(field_text(field, units)).find(form_) != std::u16string::npos;
}

std::vector<ListedItem> find_items(const CatalogueFiles& files, std::string_view needle,
                                   const std::vector<uint32_t>& kinds, bool unused_values) {
  const Needle sought(needle);
  const auto wanted = [&](uint32_t kind) {
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  std::vector<ListedItem> found;
  for (uint32_t i = 0; i < files.items.size(); ++i) {
    const DetailRecord& r = files.items[i];
    const uint32_t kind = kind_of(r.kind);
    if ((kind != KIND_TRACK && kind != KIND_FOLDER) || !wanted(kind)) continue;
    const bool track = kind == KIND_TRACK;
    if (sought.found_in(r.name, kNameUnits) || (track && sought.found_in(r.title, kTitleUnits))) {
      // The name browsing shows: a track's title, a folder's name cut to
      // kShortNameUnits units.
      const std::string shown =
          track ? field_utf8(r.title, kTitleUnits) : field_utf8(r.name, kShortNameUnits);
      found.push_back({make_id(kind, i), track ? r.marks : 0, shown, path_of(files, i)});
    }
  }
  for (const uint32_t kind : {KIND_TOP, KIND_MID, KIND_LOW, KIND_PLAYLIST}) {
    // The attribute lists are indexed by a kind's distance from KIND_TOP, so KIND_TOP itself is
    // list 0.
    const size_t list = kind - KIND_TOP;
    if (!wanted(kind) || list >= files.values.size()) continue;
    for (uint32_t i = 0; i < files.values[list].size(); ++i) {
      const AttributeRecord& v = files.values[list][i];
      // A playlist with ref_count 0 is still listed and only -1 rules it out; `unused_values` has
      // no effect on playlists.
      const bool live = kind == KIND_PLAYLIST ? v.level == 1 && v.ref_count != -1
                                              : v.level != 0 && (unused_values || v.ref_count > 0);
      if (live && sought.found_in(v.name, kAttributeNameUnits)) {
        found.push_back({make_id(kind, i), 0, field_utf8(v.name, kAttributeNameUnits)});
      }
    }
  }
  return found;
}

}  // namespace tunex::tool
