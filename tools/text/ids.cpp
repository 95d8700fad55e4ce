/*
 * Turns item kinds and ids into text and reads ids back. id_text pads to eight digits, and
 * parse_id takes one to eight in either letter case, so it reads whatever id_text writes.
 */
#include "text/ids.h"

#include <cstdio>

namespace tunex::tool {

std::string kind_name(uint32_t kind) {
  switch (kind) {
    case KIND_FOLDER:
      return "folder";
    case KIND_TOP:
      return "genre";
    case KIND_MID:
      return "artist";
    case KIND_LOW:
      return "album";
    case KIND_PLAYLIST:
      return "playlist";
    case KIND_TOP_MID:
      return "genre-artist";
    case KIND_MID_LOW:
      return "artist-album";
    case KIND_TOP_MID_LOW:
      return "genre-artist-album";
    case KIND_BOOKMARKS:
      return "bookmarks";
    case KIND_RECYCLE:
      return "recycle";
    case KIND_TRACK:
      return "track";
    case KIND_IMAGE:
      return "image";
    case KIND_FREE:
      return "free";
    default:
      return "kind " + std::to_string(kind);
  }
}

std::string id_text(ItemId id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
  return text;
}

std::optional<ItemId> parse_id(std::string_view text) {
  // Ten characters are the prefix and eight digits, which just fill 32 bits, so the shifts below
  // push no digit out.
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  ItemId id = 0;
  for (char c : text.substr(2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    id = (id << 4) | static_cast<ItemId>(digit);
  }
  // Zero is a result like others ("0x0"); only an empty optional means that the text was
  // malformed.
  return id;
}

}  // namespace tunex::tool
