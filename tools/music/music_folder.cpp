/*
 * Ties a catalogue folder to the music folder it describes, and finds catalogues and their items
 * on disk. The tie is one line in a side file; reading it back takes that line first and falls
 * back on the catalogue folder's place. Lookups by name ignore letter case and answer none when
 * nothing fits, while a move that fails throws.
 */
#include "music/music_folder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "inspection/catalogue_files.h"
#include "inspection/side_file.h"
#include "music/music_tree.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// The side file's line for `music`.
std::string folder_line(const fs::path& db_folder, const fs::path& music) {
  // Both paths are made canonical first, since the comparison below is by text alone. With music
  // at /card and the catalogue at /card/QXSYSTEM/MUSIC the relative path does not begin with "..",
  // so the line is "../.." and holds at another mount point too.
  std::error_code error;
  const fs::path catalogue = fs::weakly_canonical(db_folder, error);
  const fs::path folder = fs::weakly_canonical(music, error);
  const fs::path relative = catalogue.lexically_relative(folder);
  if (!relative.empty() && *relative.begin() != "..") {
    return folder.lexically_relative(catalogue).string();
  }
  return folder.string();
}

// None means that the file cannot be opened; an empty file gives an empty line.
std::optional<std::string> side_file_line(const fs::path& db_folder) {
  std::ifstream in(db_folder / kMusicFolderFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  return line;
}

// The entry of `folder` named `name` ignoring ASCII letter case.
std::optional<fs::path> child_named(const fs::path& folder, std::u16string_view name) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (ascii_lower(it->path().filename().u16string()) == name) return it->path();
  }
  return std::nullopt;
}

// Goes down one name at a time; once a step finds nothing, the rest are skipped and the answer is
// none.
std::optional<fs::path> catalogue_below(const fs::path& folder,
                                        std::initializer_list<std::u16string_view> names) {
  std::optional<fs::path> at = folder;
  for (const std::u16string_view name : names) {
    if (at) at = child_named(*at, name);
  }
  if (at && holds_catalogue(*at)) return at;
  return std::nullopt;
}

bool is_default_place(const fs::path& db_folder) {
  const fs::path folder = fs::weakly_canonical(db_folder);
  return ascii_lower(folder.filename().u16string()) == u"music" &&
         ascii_lower(folder.parent_path().filename().u16string()) == u"qxsystem";
}

}  // namespace

int record_music_folder(const fs::path& db_folder, const fs::path& music) {
  const std::string line = folder_line(db_folder, music);
  // A missing side file compares unequal to the line, so it is written; one that says the same is
  // left untouched.
  if (side_file_line(db_folder) == line) return 0;
  return inspection::replace_side_file((db_folder / kMusicFolderFile).c_str(), line + '\n');
}

std::optional<fs::path> music_folder_of(const fs::path& db_folder) {
  if (const std::optional<std::string> line = side_file_line(db_folder)) {
    const fs::path folder = *line;
    // A relative line counts from the catalogue folder, not from the working directory.
    return fs::weakly_canonical(folder.is_absolute() ? folder : db_folder / folder);
  }
  if (is_default_place(db_folder))
    return fs::weakly_canonical(db_folder).parent_path().parent_path();
  return std::nullopt;
}

bool holds_catalogue(const fs::path& folder) {
  std::error_code error;
  return std::any_of(std::begin(kTableFileNames), std::end(kTableFileNames),
                     [&](const char* name) { return fs::exists(folder / name, error); });
}

std::optional<fs::path> catalogue_near(const fs::path& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  if (ascii_lower(absolute.filename().u16string()) == u"qxsystem") {
    if (auto below = catalogue_below(absolute, {u"music"})) return below;
  }
  // Climbs from the folder itself, so the nearest catalogue wins. The root is its own parent,
  // which is why the loop needs the break.
  for (fs::path at = absolute; !at.empty(); at = at.parent_path()) {
    if (auto below = catalogue_below(at, {u"qxsystem", u"music"})) return below;
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<fs::path> disk_path(const fs::path& music, const std::u16string& catalogue_path) {
  fs::path at = music;
  for (const std::u16string& component : path_components(catalogue_path)) {
    // An exact name wins at once, even beside others that fold alike; asking about the link itself
    // lets a dangling one count as found.
    const fs::path written = at / utf16_to_utf8(component);
    std::error_code error;
    if (fs::symlink_status(written, error).type() != fs::file_type::not_found && !error) {
      at = written;
      continue;
    }
    // Disk names are cut as the catalogue cuts them before folding, so a long name still meets its
    // shortened form.
    const std::u16string wanted = fold_name(component);
    std::optional<fs::path> found;
    for (fs::directory_iterator it(at, error), end; !error && it != end; it.increment(error)) {
      const std::string raw = it->path().filename().native();
      if (is_utf8(raw) && fold_name(catalogue_name(utf8_to_utf16(raw))) == wanted) {
        // Two names on disk that the catalogue keeps alike: which one the
        // item stands for cannot be told, so neither is touched.
        if (found) return std::nullopt;
        found = it->path();
      }
    }
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

void move_on_disk(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step here; a plain refusal such as EEXIST goes straight
  // to the throw.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  // File systems that cannot refuse to replace: look first, then rename.
  if (error == EINVAL || error == ENOSYS) {
    std::error_code status;
    // Looks at the link itself, so a dangling link at `to` also blocks the move.
    if (fs::symlink_status(to, status).type() != fs::file_type::not_found) {
      error = EEXIST;
    } else if (std::rename(from.c_str(), to.c_str()) == 0) {
      return;
    } else {
      error = errno;
    }
  }
  throw std::runtime_error("cannot move " + escaped(from.native()) + " to " + escaped(to.native()) +
                           ": " + std::strerror(error));
}

}  // namespace tunex::tool
