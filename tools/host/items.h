// Naming items on the command line: the references that the commands take
// (an identifier, a catalogue path or a named value).
#ifndef TUNEX_TOOLS_HOST_ITEMS_H_
#define TUNEX_TOOLS_HOST_ITEMS_H_

#include <cstdint>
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

// The kind of the live record at `id`'s index, whatever kind byte `id` has:
// KIND_FOLDER, KIND_TRACK or KIND_IMAGE; KIND_FREE when none is there. The
// library takes ids by their index alone, so only this tells a mistyped id,
// or one of another catalogue, from the item it seems to name. Told by the
// record's path, which the library answers with the item's own id; where it
// cannot (a path of 256 units or more, or a namesake of another kind in the
// same folder), by the list of every track, and 0 for a live item that is
// not a track there.
uint32_t live_kind(int db, ItemId id);

// Resolves `reference` as resolve_item does and refuses (throws) an id of a
// folder, track or image that names no live item of that kind. The commands
// that act on an item take it so; those that take an entry out of a list
// take the id as written, so that an entry naming no track can go.
ItemId resolve_live(int db, std::string_view reference);

// Resolves `reference` as resolve_item does and requires a live track whose
// id has the track kind byte; throws, saying that nothing changed,
// otherwise. What puts tracks into bookmarks, the recycle list and
// playlists takes them through it.
ItemId resolve_track(int db, std::string_view reference);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_ITEMS_H_
