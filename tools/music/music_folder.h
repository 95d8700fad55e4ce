// Which music folder a catalogue catalogues, and where its items lie there.
//
// The player's files have no room for it, so the tool keeps it in a side
// file of its own beside them, TUNEXDIR.TXT: one line, the music folder as a
// path relative to the catalogue folder when the music folder holds the
// catalogue (so that the player's storage may be mounted anywhere), else
// absolute. Without the file, a catalogue folder that ends in
// QXSYSTEM/MUSIC catalogues the folder two levels above it, where the scan
// keeps it by default.
#ifndef TUNEX_TOOLS_MUSIC_MUSIC_FOLDER_H_
#define TUNEX_TOOLS_MUSIC_MUSIC_FOLDER_H_

#include <filesystem>
#include <optional>
#include <string>

namespace tunex::tool {

inline constexpr const char* kMusicFolderFile = "TUNEXDIR.TXT";

// Writes the side file when it does not already say `music`, through the
// library's temporary name and rename, so the old line stands until the new
// one is whole. 0, or the code of the failed step (inspection/side_file.h).
int record_music_folder(const std::filesystem::path& db_folder, const std::filesystem::path& music);

// The music folder of the catalogue in `db_folder`; none when neither the
// side file nor the catalogue folder's place tells it.
std::optional<std::filesystem::path> music_folder_of(const std::filesystem::path& db_folder);

// Whether `folder` holds a catalogue: any of its three table files.
bool holds_catalogue(const std::filesystem::path& folder);

// The catalogue that one who named `folder` most likely meant: the one in
// QXSYSTEM/MUSIC below it or below a folder above it (a music folder, or a
// folder inside one), or in MUSIC below it (a QXSYSTEM folder); letter case
// ignored, as on the player's storage. None when there is no such catalogue.
std::optional<std::filesystem::path> catalogue_near(const std::filesystem::path& folder);

// The file or folder on disk that the catalogue path names below `music`:
// each component is the name on disk as written, else the one whose
// catalogue name (cut, compared ignoring case as the library does) it is.
// None when a component is found nowhere, or in more than one name.
std::optional<std::filesystem::path> disk_path(const std::filesystem::path& music,
                                               const std::u16string& catalogue_path);

// Renames `from` to `to` on disk, never over an existing file or folder.
// Throws std::runtime_error when it cannot.
void move_on_disk(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_MUSIC_FOLDER_H_
