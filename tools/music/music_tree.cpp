/*
 * Walks a music folder depth first into one flat list of entries, keeping out what rules, unusable
 * names or clashes exclude. A walker carries the state that the recursion shares: the rules in
 * force, the names leading to the current folder, the folders already taken and the tree being
 * built. For a folder it reads the names, adds that folder's ignore file, checks and sorts the
 * items, drops clashes, writes out the files and then goes into the sub-folders. A read failure
 * marks the folder incomplete. Rules and the tag check ask a callback whether the catalogue holds
 * an item, and by default keep it if so.
 */
#include "music/music_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "music/ignore.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// Compared with an extension already in lower case, so entries here must be lower case and keep
// their dot.
constexpr const char* kAudioExtensions[] = {".mp3", ".flac", ".ogg", ".oga", ".opus", ".m4a",
                                            ".mp4", ".aac",  ".wav", ".wma", ".aif",  ".aiff",
                                            ".ape", ".wv",   ".mpc", ".spx"};
constexpr const char* kImageExtensions[] = {".jpg", ".jpeg", ".png", ".bmp"};

// Lowers ASCII letters alone: Song.MP3 gives .mp3. A name without an extension gives an empty
// string, which matches neither list.
std::string lower_extension(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

template <size_t N>
bool has_extension(const fs::path& file, const char* const (&extensions)[N]) {
  const std::string extension = lower_extension(file);
  return std::any_of(std::begin(extensions), std::end(extensions),
                     [&](const char* known) { return extension == known; });
}

std::optional<EntryKind> file_kind(const fs::path& file) {
  if (is_audio_file(file)) return EntryKind::kTrack;
  if (is_image_file(file)) return EntryKind::kImage;
  return std::nullopt;
}

// Clamped so that the cast cannot wrap: a time before 1970 becomes 0, one past the 32-bit range
// UINT32_MAX.
uint32_t seconds_since_1970(time_t seconds) {
  return static_cast<uint32_t>(std::clamp<long long>(seconds, 0, UINT32_MAX));
}

// Gone, as opposed to there but unreadable.
bool is_gone(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// One name of a folder's listing, with what stat said of it.
struct Listed {
  fs::path file;
  std::u16string full;  // the whole name
  std::u16string name;  // the catalogue name
  EntryKind kind;
  struct stat status;
  bool link;
  std::optional<TrackInfo> tags;
  bool kept_aside = false;  // a folder left out by now, but catalogued
};

// The file's whole text; none when it cannot be read.
std::optional<std::string> read_text(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  // A read that failed midway gives none instead of half a text, so a cut-off ignore file adds no
  // rules.
  if (got < 0) return std::nullopt;
  return text;
}

class Walker {
 public:
  // The catalogue folder is known by device and inode, so it is recognised through a link or
  // another spelling of its path as well. If it cannot be found, `skip_` stays empty and equals no
  // folder.
  Walker(const fs::path& root, const fs::path& skip, const WalkOptions& options,
         const CataloguedTest& catalogued)
      : root_(root), options_(options), catalogued_(catalogued) {
    struct stat status {};
    if (::stat(skip.c_str(), &status) == 0) skip_ = std::pair{status.st_dev, status.st_ino};
    skip_rules_ = skip / kIgnoreFileName;
  }

  MusicTree walk() {
    struct stat status {};
    // The root counts as taken from the start, so a link below that leads back to it is not walked
    // again.
    if (::stat(root_.c_str(), &status) == 0) visited_.insert({status.st_dev, status.st_ino});
    std::error_code error;
    // The catalogue folder's rules must be in place before the first name is judged. If its ignore
    // file is there but cannot be read, nothing is walked and the root is reported incomplete,
    // which tells the empty tree from an empty music folder.
    tree_.root_complete =
        (fs::symlink_status(skip_rules_, error).type() == fs::file_type::not_found ||
         take_rules(skip_rules_, true)) &&
        visit(root_, u"", -1);
    return std::move(tree_);
  }

 private:
  void warn(const fs::path& file, const std::string& what) {
    tree_.warnings.push_back(escaped(file.native()) + ": " + what);
  }

  // Reads the folder's names; false when the listing broke off.
  bool list(const fs::path& folder, std::vector<fs::path>& names) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path());
    }
    // A folder that vanished meanwhile counts as read; after other errors the names read so far
    // are still used.
    if (error && !is_gone(error.value())) {
      warn(folder,
           "cannot be read (" + error.message() + "); what the catalogue holds in it is kept");
      return false;
    }
    return true;
  }

  // Adds the rules of an ignore file; false, with a warning, when it cannot be read.
  bool take_rules(const fs::path& file, bool paths_only) {
    const std::optional<std::string> text = read_text(file);
    if (!text) {
      warn(file, "cannot be read; what the catalogue holds below its folder is kept");
      return false;
    }
    // The number of names leading here is the depth that these patterns count from; it is 0 for
    // the catalogue folder's file, read before the walk.
    rules_.add(*text, escaped(file.native()), names_.size(), paths_only);
    return true;
  }

  // An item that a rule leaves out: gone quietly (or, not `quiet`, with a
  // warning) when the catalogue does not hold it; else kept, and named,
  // unless the options drop it. True when it is left out.
  bool left_out(Listed& listed, const std::u16string& path, const std::string& why, bool quiet) {
    const Held held = catalogued_(listed.kind, joined_path(path, listed.name));
    if (held == Held::kNo) {
      if (quiet) {
        ++tree_.ignored;
      } else {
        warn(listed.file, "left out: " + why);
      }
      return true;
    }
    if (options_.drop_left_out) {
      warn(listed.file, "left out: " + why + "; gone from the catalogue (--yes)");
      return true;
    }
    // A track kept by its file name is named by the scan's plan.
    if (held == Held::kByFileName) return false;
    const bool folder = listed.kind == EntryKind::kFolder;
    warn(listed.file, "catalogued, but left out by now: " + why + "; kept" +
                          (folder ? " with what the catalogue holds in it" : "") +
                          " until a scan with --yes");
    // Makes visit list the folder without going in; a kept file needs no mark and becomes an
    // ordinary entry.
    listed.kept_aside = folder;
    return false;
  }

  bool left_out_by_rules(Listed& listed, const std::u16string& path) {
    // The item's own name joins the path just for the question and is taken off again, as names_
    // must go on describing the current folder.
    names_.push_back({fold_name(listed.full), fold_name(listed.name)});
    const std::optional<std::string> why = rules_.reason(names_, listed.kind == EntryKind::kFolder);
    names_.pop_back();
    return why && left_out(listed, path, *why, true);
  }

  // Tracks that the catalogue does not hold as they are have their tags read,
  // so that what is no music stays out.
  bool left_out_as_junk(Listed& listed, const std::u16string& path) {
    // A track held by its file name is read again here, since just kYes skips the reading.
    if (listed.kind != EntryKind::kTrack ||
        catalogued_(EntryKind::kTrack, joined_path(path, listed.name)) == Held::kYes) {
      return false;
    }
    listed.tags = read_track_info(listed.file);
    return !listed.tags->recognised &&
           left_out(listed, path, "neither tags nor audio can be read (empty or damaged)", false);
  }

  // Stats and names one listed file or folder; none when it is left out.
  std::optional<Listed> take(const fs::path& file, const std::u16string& path, int parent,
                             bool& complete) {
    const std::string raw = file.filename().native();
    if (!is_utf8(raw)) {
      warn(file, "left out: its name is not UTF-8");
      return std::nullopt;
    }
    Listed listed{file, utf8_to_utf16(raw), {}, EntryKind::kFolder, {}, false, {}};
    struct stat link_status {};
    if (::lstat(file.c_str(), &link_status) == 0) listed.link = S_ISLNK(link_status.st_mode);
    if (::stat(file.c_str(), &listed.status) != 0) {
      const int error = errno;
      // A file deleted since the listing, or a dangling link, drops out silently and leaves the
      // folder complete, unlike an unreadable one below.
      if (is_gone(error)) return std::nullopt;
      // A link that leads round in a circle names nothing the catalogue holds.
      if (error == ELOOP) {
        warn(file, "left out: a link that leads round in a circle");
        return std::nullopt;
      }
      warn(file, std::string("cannot be read (") + std::strerror(error) + "); kept as it is");
      complete = false;
      return std::nullopt;
    }
    if (S_ISDIR(listed.status.st_mode)) {
      // With no parent entry the item lies at the top; deeper folders of this name are ordinary
      // ones.
      if (parent < 0 && ascii_lower(listed.full) == u"qxsystem") return std::nullopt;
      if (skip_ == std::pair{listed.status.st_dev, listed.status.st_ino}) return std::nullopt;
      if (listed.link && !options_.follow_links) {
        warn(file, "left out: a link to a folder (--no-follow)");
        return std::nullopt;
      }
    } else if (S_ISREG(listed.status.st_mode)) {
      const std::optional<EntryKind> kind = file_kind(file);
      if (!kind) return std::nullopt;
      listed.kind = *kind;
    } else {
      return std::nullopt;
    }
    // The backslash separates the components of a catalogue path, so such a name would read as
    // several.
    if (listed.full.find(u'\\') != std::u16string::npos) {
      warn(file, "left out: the catalogue cannot hold a name with a '\\'");
      return std::nullopt;
    }
    listed.name = catalogue_name(listed.full);
    // Rules come first, so a name they leave out is spared the reading of its tags; both checks
    // need the cut name set above.
    if (left_out_by_rules(listed, path) || left_out_as_junk(listed, path)) return std::nullopt;
    if (listed.name.size() != listed.full.size()) {
      warn(file, "name cut to " + std::to_string(kMaxNameUnits) +
                     " units in the catalogue: " + utf16_to_utf8(listed.name));
    }
    return listed;
  }

  // Of names that the library takes for one, keeps the one catalogued, else
  // the first in code-unit order.
  void drop_clashes(std::vector<Listed>& listing, const std::u16string& path) {
    std::map<std::pair<EntryKind, std::u16string>, std::vector<size_t>> groups;
    for (size_t i = 0; i < listing.size(); ++i) {
      groups[{listing[i].kind, fold_name(listing[i].name)}].push_back(i);
    }
    std::vector<bool> dropped(listing.size());
    for (const auto& [key, members] : groups) {
      if (members.size() < 2) continue;
      // The listing arrives sorted, so the front member is the first by code unit: of A.mp3 and
      // a.mp3 the former stays, unless just a.mp3 is catalogued.
      size_t kept = members.front();
      for (const size_t i : members) {
        if (catalogued_(listing[i].kind, joined_path(path, listing[i].name)) != Held::kNo) {
          kept = i;
          break;
        }
      }
      for (const size_t i : members) {
        if (i == kept) continue;
        // Marked now and removed after the loop, as the groups hold positions in the listing.
        dropped[i] = true;
        warn(listing[i].file, "left out: the catalogue takes its name for that of " +
                                  escaped(listing[kept].file.filename().native()) +
                                  " (letter case or the cut to " + std::to_string(kMaxNameUnits) +
                                  " units)");
      }
    }
    std::vector<Listed> kept;
    for (size_t i = 0; i < listing.size(); ++i) {
      if (!dropped[i]) kept.push_back(std::move(listing[i]));
    }
    listing = std::move(kept);
  }

  bool visit(const fs::path& folder, const std::u16string& path, int parent) {
    std::vector<fs::path> names;
    bool complete = list(folder, names);
    const size_t rules = rules_.size();
    // Ignore files are taken before the items are judged, since the directory gives names in no
    // fixed order. Leaving early needs no drop_to: a failed read added no rules.
    for (const fs::path& file : names) {
      if (file.filename() == kIgnoreFileName && !take_rules(file, false)) return false;
    }
    std::vector<Listed> listing;
    for (const fs::path& file : names) {
      if (std::optional<Listed> listed = take(file, path, parent, complete)) {
        listing.push_back(std::move(*listed));
      }
    }
    std::sort(listing.begin(), listing.end(),
              [](const Listed& a, const Listed& b) { return a.full < b.full; });
    drop_clashes(listing, path);

    std::vector<const Listed*> folders;
    for (const Listed& listed : listing) {
      if (listed.kind == EntryKind::kFolder) {
        folders.push_back(&listed);
        continue;
      }
      tree_.entries.push_back({listed.kind, listed.file, listed.name, path, parent,
                               static_cast<uint64_t>(listed.status.st_size),
                               seconds_since_1970(listed.status.st_mtime), true, listed.tags});
      ++tree_.files;
    }
    for (const Listed* listed : folders) {
      const std::u16string inner = joined_path(path, listed->name);
      if (inner.size() > kMaxPathUnits) {
        warn(listed->file, "left out with all it holds: its catalogue path is longer than " +
                               std::to_string(kMaxPathUnits) + " units");
        continue;
      }
      // The first path to reach a folder claims it; a later one, such as a link back to a parent,
      // is refused, which ends loops.
      if (!visited_.insert({listed->status.st_dev, listed->status.st_ino}).second) {
        warn(listed->file, "left out: a link to a folder that the scan takes already");
        continue;
      }
      tree_.entries.push_back({EntryKind::kFolder, listed->file, listed->name, path, parent, 0, 0});
      // An index, not a reference, since the walk below grows the vector and may move its entries.
      const int index = static_cast<int>(tree_.entries.size() - 1);
      if (listed->kept_aside) {
        tree_.entries[index].complete = false;
        continue;
      }
      names_.push_back({fold_name(listed->full), fold_name(listed->name)});
      // Since C++17 the right side of an assignment is evaluated first, so the entry is looked up
      // after the recursion has grown the vector. The result stays with this sub-folder and leaves
      // the parent's `complete` as it was.
      tree_.entries[index].complete = visit(listed->file, inner, index);
      names_.pop_back();
    }
    // This folder's rules end here, so that they do not reach its siblings.
    rules_.drop_to(rules);
    return complete;
  }

  fs::path root_;
  std::optional<std::pair<dev_t, ino_t>> skip_;
  WalkOptions options_;
  const CataloguedTest& catalogued_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  fs::path skip_rules_;  // the catalogue folder's ignore file
  IgnoreRules rules_;
  std::vector<PathName> names_;  // of the folder being walked, below the root
  MusicTree tree_;
};

}  // namespace

bool is_audio_file(const fs::path& file) {
  return has_extension(file, kAudioExtensions);
}
bool is_image_file(const fs::path& file) {
  return has_extension(file, kImageExtensions);
}

std::u16string catalogue_name(std::u16string_view name) {
  return cut_name(name, kMaxNameUnits);
}

std::u16string joined_path(const std::u16string& folder, const std::u16string& name) {
  return folder.empty() ? name : folder + u'\\' + name;
}

std::vector<std::u16string> path_components(std::u16string_view path) {
  std::vector<std::u16string> components;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further separator the end is the path's length, so `start` passes it and the loop
    // ends. Two separators in a row enclose an empty piece, which is skipped.
    const size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

MusicTree walk_music_tree(const fs::path& root, const fs::path& skip, const WalkOptions& options,
                          const CataloguedTest& catalogued) {
  return Walker(root, skip, options, catalogued).walk();
}

}  // namespace tunex::tool
