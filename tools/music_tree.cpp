/*
 * Lists a music folder as one flat vector in which children refer to their folder by index.
 * Walker::visit reads and sorts one folder, files its tracks and images, then appends each
 * sub-folder and descends into it at once. name_of decides whether the catalogue can take a name,
 * and what it refuses ends up as a warning in the same MusicTree. A Walker serves for one walk,
 * since walk() moves the tree out of it.
 */
#include "music_tree.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

constexpr const char* kAudioExtensions[] = {".mp3", ".flac", ".ogg", ".oga", ".opus", ".m4a",
                                            ".mp4", ".aac",  ".wav", ".wma", ".aif",  ".aiff",
                                            ".ape", ".wv",   ".mpc", ".spx"};
constexpr const char* kImageExtensions[] = {".jpg", ".jpeg", ".png", ".bmp"};

std::string lower_extension(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) {
    // Lowers ASCII letters only, whatever the locale: ".PNG" becomes ".png".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// The array is taken by reference so that its length N is deduced; as a pointer it would have no
// end to search to.
template <size_t N>
bool has_extension(const fs::path& file, const char* const (&extensions)[N]) {
  const std::string extension = lower_extension(file);
  return std::any_of(std::begin(extensions), std::end(extensions),
                     [&](const char* known) { return extension == known; });
}

std::optional<EntryKind> file_kind(const fs::path& file) {
  if (is_audio_file(file)) return EntryKind::kTrack;
  if (is_image_file(file)) return EntryKind::kImage;
  // Neither list has the extension: visit passes the file by without a warning.
  return std::nullopt;
}

uint32_t seconds_since_1970(fs::file_time_type time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(time).time_since_epoch())
                           .count();
  // Times before 1970 become 0 and those too late for 32 bits become UINT32_MAX, where a plain
  // cast would wrap round.
  return static_cast<uint32_t>(std::clamp<long long>(seconds, 0, UINT32_MAX));
}

class Walker {
 public:
  Walker(const fs::path& root, const fs::path& skip) : root_(root), skip_(skip) {}

  MusicTree walk() {
    visit(root_, u"", -1);
    return std::move(tree_);
  }

 private:
  void warn(const fs::path& file, const std::string& what) {
    tree_.warnings.push_back(file.string() + ": " + what);
  }

  bool skipped_folder(const fs::path& folder, int parent) {
    std::error_code error;
    // Compares the folders themselves, not their spelling, so `skip` may be given by another path.
    // When they cannot be compared the result is false and the folder is walked.
    if (fs::equivalent(folder, skip_, error)) return true;
    return parent < 0 && ascii_lower(folder.filename().u16string()) == u"qxsystem";
  }

  // The catalogue name of `file`, or none (with a warning) when the folder
  // cannot take it.
  bool name_of(const fs::path& file, EntryKind kind, std::set<std::u16string>& taken,
               std::u16string& name) {
    const std::u16string full = utf8_to_utf16(file.filename().string());
    // '\\' joins the folder names of a catalogue path, so a name with one in it would read as two
    // levels.
    if (full.find(u'\\') != std::u16string::npos) {
      warn(file, "left out: the catalogue cannot hold a name with a '\\'");
      return false;
    }
    name = cut_text(full, kNameUnits);
    // Built from the cut name, so two long names that share their first 85 units clash. The kind
    // leads the key, which lets a folder and a track bear the same name.
    const std::u16string key = std::u16string(1, static_cast<char16_t>(kind)) + ascii_lower(name);
    if (!taken.insert(key).second) {
      warn(file, "left out: its catalogue name clashes with another item of the folder");
      return false;
    }
    return true;
  }

  void visit(const fs::path& folder, const std::u16string& path, int parent) {
    std::vector<fs::directory_entry> listing;
    std::error_code error;
    // An error ends the loop without throwing; the entries read so far are still filed after the
    // warning.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      listing.push_back(*it);
    }
    if (error) warn(folder, "cannot be read completely: " + error.message());
    // The system lists a folder in no fixed order. Sorting makes the result repeatable, and with
    // it which of two clashing names is kept: the first.
    std::sort(listing.begin(), listing.end(), [](const auto& a, const auto& b) {
      return a.path().filename() < b.path().filename();
    });

    std::set<std::u16string> taken;
    std::vector<std::pair<fs::path, std::u16string>> folders;
    for (const fs::directory_entry& entry : listing) {
      std::error_code status_error;
      // Not following folder links also keeps a link to a parent folder from sending the walk
      // round for ever. Links to files get past this test and are filed like files.
      if (entry.is_symlink(status_error) && entry.is_directory(status_error)) continue;
      if (entry.is_directory(status_error)) {
        std::u16string name;
        // Tested before name_of, so that a skipped folder does not take up a name or cause a
        // warning.
        if (!skipped_folder(entry.path(), parent) &&
            name_of(entry.path(), EntryKind::kFolder, taken, name)) {
          folders.emplace_back(entry.path(), name);
        }
        continue;
      }
      if (!entry.is_regular_file(status_error)) continue;
      const std::optional<EntryKind> kind = file_kind(entry.path());
      if (!kind) continue;
      std::u16string name;
      if (!name_of(entry.path(), *kind, taken, name)) continue;
      const uint64_t size = entry.file_size(status_error);
      const fs::file_time_type time = entry.last_write_time(status_error);
      if (status_error) {
        warn(entry.path(), "left out: " + status_error.message());
        continue;
      }
      tree_.entries.push_back(
          {*kind, entry.path(), name, path, parent, size, seconds_since_1970(time)});
      ++tree_.files;
    }
    for (const auto& [file, name] : folders) {
      const std::u16string inner = path.empty() ? name : path + u'\\' + name;
      // Tested before the entry is added: without the folder's entry, what it holds would have no
      // parent to refer to.
      if (inner.size() > kPathUnits) {
        warn(file, "left out with all it holds: its catalogue path is longer than 255 units");
        continue;
      }
      tree_.entries.push_back({EntryKind::kFolder, file, name, path, parent, 0, 0});
      // The index is that of the folder just added. `file` and `name` belong to the local list, so
      // they stay valid while the visit makes tree_.entries grow.
      visit(file, inner, static_cast<int>(tree_.entries.size() - 1));
    }
  }

  fs::path root_;
  fs::path skip_;
  MusicTree tree_;
};

}  // namespace

bool is_audio_file(const fs::path& file) {
  return has_extension(file, kAudioExtensions);
}
bool is_image_file(const fs::path& file) {
  return has_extension(file, kImageExtensions);
}

MusicTree walk_music_tree(const fs::path& root, const fs::path& skip) {
  return Walker(root, skip).walk();
}

}  // namespace tunex::tool
