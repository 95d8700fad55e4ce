// Naming items on the command line: identifiers, kinds, and the references
// that the commands take (an identifier, a catalogue path or a named value).
#ifndef TUNEX_TOOLS_HOST_ITEMS_H_
#define TUNEX_TOOLS_HOST_ITEMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tunex.h"

namespace tunex::tool {

inline uint32_t kind_of(ItemId id) {
  return id >> 24;
}
inline uint32_t index_part(ItemId id) {
  return id & 0xFFFFFFu;
}
inline ItemId make_id(uint32_t kind, uint32_t index) {
  return (kind << 24) | (index + 1);
}

// "folder", "track", "genre", "artist", "album", ... as the scan files them.
std::string kind_name(uint32_t kind);
// "0x0B000003".
std::string id_text(ItemId id);
// An identifier written as 0x followed by hexadecimal digits.
std::optional<ItemId> parse_id(std::string_view text);

// A catalogue path from the command line: '/' and '\' both separate.
std::u16string catalogue_path(std::string_view utf8);

// The catalogue path of a folder, track or image as the library gives it
// (components joined by a backslash), cut at 255 units when it is longer.
std::string item_path(int db, ItemId id);

// Resolves a reference: an identifier (0x...), a value named as genre:NAME,
// artist:NAME, album:NAME or playlist:NAME, or else a catalogue path
// (TUNEX_get_id). Throws when it names nothing.
ItemId resolve_item(int db, std::string_view reference);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_ITEMS_H_
