// tunex stats: what a catalogue holds, counted from its files.
#ifndef TUNEX_TOOLS_INSPECT_STATS_H_
#define TUNEX_TOOLS_INSPECT_STATS_H_

#include <string>

#include "inspection/catalogue_files.h"
#include "text/output.h"

namespace tunex::tool {

using inspection::CatalogueFiles;

// {"folders", "tracks", "images", "values": {"genre": {"in_use", "unused"},
// ... one per level}, "playlists", "playlist_members", "bookmarks",
// "recycle", "free_slots": {"details", "values"}, "length_ms", "size_bytes",
// "files": {"DNODE.DAT": bytes, ...}, "play_count"}.
Json catalogue_stats(const CatalogueFiles& files);

// The same for people, a line each.
std::string stats_text(const Json& stats);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_INSPECT_STATS_H_
