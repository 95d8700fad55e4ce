// tunex scan: brings a catalogue in step with a music folder.
#ifndef TUNEX_TOOLS_SCAN_H_
#define TUNEX_TOOLS_SCAN_H_

#include <filesystem>

namespace tunex::tool {

// Registers every folder, audio file and image of `music_dir` in the
// catalogue in `db_folder` (made when missing): new items are added, tracks
// whose file changed are filed again (keeping their ids, and so their
// playlists and bookmarks), items whose file is gone are deleted; then the
// index lists are rebuilt once, covers linked, and everything written with
// one TUNEX_update. Prints a summary on stdout. Throws CatalogueError.
void scan_music(const std::filesystem::path& music_dir, const std::filesystem::path& db_folder);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_H_
