// The music folder as the scan sees it: every sub-folder, audio file and
// image, in the order in which the catalogue can take them (a folder before
// what it holds), named as the catalogue will name them.
#ifndef TUNEX_TOOLS_MUSIC_TREE_H_
#define TUNEX_TOOLS_MUSIC_TREE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tunex::tool {

enum class EntryKind { kFolder, kTrack, kImage };

// Longest item name and folder path the catalogue keeps whole (85 and 255
// units, each with a NUL in its field).
inline constexpr size_t kNameUnits = 85;
inline constexpr size_t kPathUnits = 255;

struct MusicEntry {
  EntryKind kind;
  std::filesystem::path file;
  std::u16string name;    // cut to kNameUnits
  std::u16string folder;  // catalogue path of the containing folder; empty at the top
  int parent;             // index of the containing folder's entry; -1 at the top
  uint64_t size;
  uint32_t mtime;  // seconds since 1970
};

struct MusicTree {
  std::vector<MusicEntry> entries;
  std::vector<std::string> warnings;
  size_t files = 0;  // tracks and images
};

bool is_audio_file(const std::filesystem::path& file);
bool is_image_file(const std::filesystem::path& file);

// Walks `root`, skipping the catalogue folder `skip` and the player's system
// folder QXSYSTEM at the top. Items that the catalogue cannot hold are left
// out with a warning: names with a '\', folder paths longer than kPathUnits,
// and a second item of a kind whose name equals another's in its folder when
// letter case (ASCII) is ignored or when both are cut to kNameUnits. Folder
// links are not followed.
MusicTree walk_music_tree(const std::filesystem::path& root, const std::filesystem::path& skip);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_TREE_H_
