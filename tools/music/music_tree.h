// The music folder as the scan sees it: every sub-folder, audio file and
// image, in the order in which the catalogue can take them (a folder before
// what it holds), named as the catalogue will name them.
#ifndef TUNEX_TOOLS_MUSIC_MUSIC_TREE_H_
#define TUNEX_TOOLS_MUSIC_MUSIC_TREE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/names.h"
#include "music/tags.h"

namespace tunex::tool {

enum class EntryKind { kFolder, kTrack, kImage };

// Longest item name and folder path the catalogue keeps whole: each field
// holds a NUL after them.
inline constexpr size_t kMaxNameUnits = kNameUnits - 1;
inline constexpr size_t kMaxPathUnits = kPathUnits - 1;

struct MusicEntry {
  EntryKind kind;
  std::filesystem::path file;
  std::u16string name;    // the catalogue name (catalogue_name)
  std::u16string folder;  // catalogue path of the containing folder; empty at the top
  int parent;             // index of the containing folder's entry; -1 at the top
  uint64_t size;
  uint32_t mtime;  // seconds since 1970
  // Folders: false when something in the folder could not be read, or the
  // folder is kept aside (left out by now, but catalogued), so that what the
  // catalogue holds there and the walk did not see is kept.
  bool complete = true;
  // Tracks that the catalogue did not hold as they are: their tags, read
  // while walking to tell music from what only looks like it.
  std::optional<TrackInfo> tags = std::nullopt;
};

struct MusicTree {
  std::vector<MusicEntry> entries;
  std::vector<std::string> warnings;
  size_t files = 0;           // tracks and images
  size_t ignored = 0;         // names left out by their rules, of nothing catalogued
  bool root_complete = true;  // as MusicEntry::complete, for the music folder itself
};

struct WalkOptions {
  bool follow_links = true;  // false: folder links are left out with a warning
  // What the catalogue holds but the walk now leaves out goes (--yes);
  // false: it is kept, and named in a warning.
  bool drop_left_out = false;
};

// How the catalogue holds an item of the kind at the catalogue path (folder
// path and name joined by '\'), exactly as written: kByFileName for a track
// whose tags could not be read.
enum class Held { kNo, kYes, kByFileName };
using CataloguedTest = std::function<Held(EntryKind, const std::u16string&)>;

bool is_audio_file(const std::filesystem::path& file);
bool is_image_file(const std::filesystem::path& file);

// The name under which the catalogue keeps a file or folder named `name`:
// cut to kMaxNameUnits units, keeping its extension.
std::u16string catalogue_name(std::u16string_view name);

// The catalogue path of the item `name` in the folder of catalogue path `folder`.
std::u16string joined_path(const std::u16string& folder, const std::u16string& name);

// The components of a catalogue path, split at '\\'; empty ones are skipped.
std::vector<std::u16string> path_components(std::u16string_view path);

// Walks `root`, skipping the catalogue folder `skip` and the player's system
// folder QXSYSTEM at the top, in code-unit order of the names. Folder links
// are followed, each folder taken once (by device and inode, so a loop ends).
// Left out without a word: what the rules of ignore.h leave out, with the
// ignore file of each folder for what lies below it and that of `skip` for
// the whole tree, its patterns paths relative to `root`. Left out with a
// warning: tracks of which TagLib recognises nothing (TrackInfo::recognised);
// names that are not UTF-8 or hold a '\', folder
// paths longer than kMaxPathUnits, and items whose names the library's folding
// calls equal to another's of the same kind in their folder (as written or
// once cut), of which the one the catalogue holds stays, else the first.
// Names that had to be cut are named in a warning. What cannot be read is
// named in a warning and makes its folder incomplete, as does an ignore file
// that cannot be read. These rules are for what the catalogue does not hold:
// an item that it holds and that they now leave out is kept, with a warning,
// a folder kept aside unwalked, unless `options` drop it.
MusicTree walk_music_tree(const std::filesystem::path& root, const std::filesystem::path& skip,
                          const WalkOptions& options, const CataloguedTest& catalogued);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_MUSIC_TREE_H_
