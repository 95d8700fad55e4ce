#include "host/m3u8.h"

#include "host/browse.h"
#include "host/items.h"
#include "host/path_lookup.h"
#include "host/results.h"
#include "music/music_folder.h"
#include "music/music_tree.h"
#include "text/ids.h"
#include "text/text.h"
#include "text/windows1252.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void forward_slashes(std::string& path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
}

// "#EXTINF" takes whole seconds, -1 for a length not known.
long seconds_of(uint32_t ms) {
  return ms == 0 ? -1 : static_cast<long>((ms + 500) / 1000);
}

std::string extinf(int db, ItemId track) {
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, track, &view), "TUNEX_get_propaty_file");
  const std::string artist = field_utf8(view.mid_name, kCategoryUnits);
  const std::string title = field_utf8(view.title, kTitleUnits);
  return "#EXTINF:" + std::to_string(seconds_of(view.extra3)) + ',' +
         (artist.empty() ? title : artist + " - " + title) + '\n';
}

// The track that catalogue path `path` names; none for a path that names
// nothing or no track.
std::optional<ItemId> track_at(PathLookup& lookup, const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<ItemId> id = lookup.item_at(catalogue_path(path));
  if (!id || kind_of(*id) != KIND_TRACK) return std::nullopt;
  return id;
}

// `path` relative to the music folder, when it lies below it.
std::optional<std::string> below(const fs::path& path, const fs::path& music) {
  const fs::path relative = path.lexically_normal().lexically_relative(music.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative.generic_string();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each %XX written as its byte; a '%' not followed by two
// hexadecimal digits stays.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() && text[i] == '%' ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// The path of an entry: a file URL's path, percent-decoded (none for a URL
// of another host), else the entry with '/' between components.
std::optional<std::string> entry_path(std::string_view entry) {
  std::string path;
  if (ascii_lower(utf8_to_utf16(entry.substr(0, 5))) == u"file:") {
    std::string_view rest = entry.substr(5);
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const std::string_view host = rest.substr(0, rest.find('/'));
      if (!host.empty() && ascii_lower(utf8_to_utf16(host)) != u"localhost") return std::nullopt;
      rest.remove_prefix(host.size());
    }
    path = percent_decoded(rest);
  } else {
    path = entry;
  }
  forward_slashes(path);
  return path;
}

// The track that an entry of `file` names: relative to the file's folder,
// or to the music folder, or absolute under the music folder.
std::optional<ItemId> entry_track(PathLookup& lookup, std::string_view entry, const fs::path& file,
                                  const std::optional<fs::path>& music) {
  const std::optional<std::string> written = entry_path(entry);
  if (!written) return std::nullopt;
  const fs::path path = fs::path(*written);
  if (music) {
    const fs::path beside = path.is_absolute() ? path : fs::absolute(file).parent_path() / path;
    if (const std::optional<std::string> relative = below(beside, *music)) {
      if (const std::optional<ItemId> track = track_at(lookup, *relative)) return track;
    }
  }
  if (path.is_absolute()) return std::nullopt;
  return track_at(lookup, path.lexically_normal().generic_string());
}

}  // namespace

std::optional<fs::path> music_folder(const fs::path& db, const std::string& option) {
  if (!option.empty()) return fs::absolute(option);
  return music_folder_of(db);
}

std::string m3u8_text(int db, ItemId playlist, const std::optional<fs::path>& absolute_root) {
  std::string text = "#EXTM3U\n";
  for (const ListedItem& member : list_view(db, playlist, LIST_ORDER_NAME)) {
    std::string path = item_path(db, member.id);
    forward_slashes(path);
    if (absolute_root) path = (*absolute_root / fs::path(path)).string();
    // A relative path that begins with '#' would read as a comment.
    if (path.starts_with('#')) path = "./" + path;
    text += extinf(db, member.id) + path + '\n';
  }
  return text;
}

M3u8Import resolve_m3u8(int db, std::string_view bytes, const fs::path& file,
                        const std::optional<fs::path>& music) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  const bool utf8 = ascii_lower(file.extension().u16string()) == u".m3u8" || is_utf8(bytes);
  const std::string text = utf8 ? std::string(bytes) : windows1252_to_utf8(bytes);
  PathLookup lookup(db);
  M3u8Import result;
  size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    if (entry.empty()) continue;
    const std::string numbered = std::to_string(line) + ": " + entry;
    if (entry[0] == '#') {
      // A path that begins with '#' reads as a comment; one that names a
      // track was most likely meant as an entry.
      if (!entry.starts_with("#EXT") && entry_track(lookup, entry, file, music)) {
        result.commented.push_back(numbered);
      }
    } else if (const std::optional<ItemId> track = entry_track(lookup, entry, file, music)) {
      result.members.push_back(*track);
    } else {
      result.missing.push_back(numbered);
    }
  }
  return result;
}

}  // namespace tunex::tool
