// Item identifiers and kinds, as the tool takes them apart and writes and
// reads them.
#ifndef TUNEX_TOOLS_TEXT_IDS_H_
#define TUNEX_TOOLS_TEXT_IDS_H_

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

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_IDS_H_
