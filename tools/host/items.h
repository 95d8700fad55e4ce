// Naming items on the command line: the references that the commands take
// (an identifier, a catalogue path or a named value).
#ifndef TUNEX_TOOLS_HOST_ITEMS_H_
#define TUNEX_TOOLS_HOST_ITEMS_H_

#include <string>
#include <string_view>

#include "tunex.h"

namespace tunex::tool {

// A catalogue path from the command line: '/' and '\' both separate.
std::u16string catalogue_path(std::string_view utf8);

// The catalogue path of a folder, track or image as the library gives it
// (components joined by a backslash), cut as the library cuts it when it is
// longer than it keeps.
std::string item_path(int db, ItemId id);

// Resolves a reference: an identifier (0x...), a value named as genre:NAME,
// artist:NAME, album:NAME or playlist:NAME, or else a catalogue path
// (TUNEX_get_id). Throws when it names nothing.
ItemId resolve_item(int db, std::string_view reference);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_ITEMS_H_
