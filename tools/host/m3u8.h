// Playlists as extended M3U files in UTF-8 (.m3u8), the form other players
// and programs read: "#EXTM3U", then per member "#EXTINF:SECONDS,ARTIST -
// TITLE" and its path. Read back from those and from the M3U files that
// other programs write.
#ifndef TUNEX_TOOLS_HOST_M3U8_H_
#define TUNEX_TOOLS_HOST_M3U8_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunex.h"

namespace tunex::tool {

// The music folder of a catalogue: `option` when given, else the one the
// catalogue records (music_folder_of); none when neither tells it.
std::optional<std::filesystem::path> music_folder(const std::filesystem::path& db,
                                                  const std::string& option);

// The playlist's members in order. Paths are relative to the music folder,
// '/' between components (one that begins with '#' as "./#..."), or under
// `absolute_root` when one is given.
std::string m3u8_text(int db, ItemId playlist,
                      const std::optional<std::filesystem::path>& absolute_root);

struct M3u8Import {
  std::vector<ItemId> members;       // the tracks found, in the file's order
  std::vector<std::string> missing;  // "LINE: ENTRY" for each entry not found
  // "LINE: TEXT" for each comment line that, read as a path, names a track
  // (a path that begins with '#' must be written "./#...").
  std::vector<std::string> commented;
};

// Resolves the entries of `bytes`, read from `file` ("-" for standard input,
// which the current folder holds). An m3u8 file is UTF-8; any other is read
// as UTF-8 when it is well-formed UTF-8, else as Windows-1252. An entry is a
// path ('/' or '\' between components) or a file URL (file:///PATH or
// file://localhost/PATH, percent-encoded), relative to the file's folder, to
// the music folder, or absolute under the music folder; the catalogue
// matches it ignoring letter case, as every lookup by path does, and the
// composition of accents (item_at). Only tracks count.
M3u8Import resolve_m3u8(int db, std::string_view bytes, const std::filesystem::path& file,
                        const std::optional<std::filesystem::path>& music);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_M3U8_H_
