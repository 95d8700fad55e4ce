#include "host/m3u8.h"

#include "host/browse.h"
#include "host/items.h"
#include "host/results.h"
#include "music/music_folder.h"
#include "music/music_tree.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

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
std::optional<ItemId> track_at(int db, const std::string& path) {
  uint16_t units[kPathUnits] = {};
  if (path.empty() || !put_field(units, kMaxPathUnits, catalogue_path(path))) return std::nullopt;
  ItemId id = 0;
  const int result = TUNEX_get_id(db, units, &id);
  if (result == TUNEX_E_NOT_FOUND) return std::nullopt;
  require(result, "TUNEX_get_id");
  if (kind_of(id) != KIND_TRACK) return std::nullopt;
  return id;
}

// `path` relative to the music folder, when it lies below it.
std::optional<std::string> below(const fs::path& path, const fs::path& music) {
  const fs::path relative = path.lexically_normal().lexically_relative(music.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative.generic_string();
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
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    if (absolute_root) path = (*absolute_root / fs::path(path)).string();
    text += extinf(db, member.id) + path + '\n';
  }
  return text;
}

M3u8Import resolve_m3u8(int db, const std::string& text, const fs::path& file,
                        const std::optional<fs::path>& music) {
  M3u8Import result;
  size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    if (entry.empty() || entry[0] == '#') continue;
    for (char& c : entry) {
      if (c == '\\') c = '/';
    }
    std::vector<std::string> candidates;
    const fs::path path = fs::path(entry);
    if (music) {
      const fs::path beside = path.is_absolute() ? path : fs::absolute(file).parent_path() / path;
      if (const std::optional<std::string> relative = below(beside, *music)) {
        candidates.push_back(*relative);
      }
    }
    if (!path.is_absolute()) candidates.push_back(path.lexically_normal().generic_string());
    std::optional<ItemId> track;
    for (const std::string& candidate : candidates) {
      if (!track) track = track_at(db, candidate);
    }
    if (track) {
      result.members.push_back(*track);
    } else {
      result.missing.push_back(std::to_string(line) + ": " + entry);
    }
  }
  return result;
}

}  // namespace tunex::tool
