/*
 * Builds the fixed-size records that the catalogue stores for folders, images and tracks out of
 * what the scan found on disk. Each builder starts from record_of, which zeroes the record and
 * sets its kind, path and name, and then adds the fields of its own kind. For a track,
 * category_names first merges the tags with the folder names. The same folder rule serves
 * lacks_folder_names, and file_changed compares size and time in the form that the track record
 * holds, so a change to one side needs the same change to the other.
 */
#include "scan/scan_records.h"

#include <algorithm>
#include <vector>

#include "music/category_value.h"

#include "text/text.h"

namespace tunex::tool {
namespace {

PropatyRecord record_of(uint32_t kind, const MusicEntry& entry) {
  PropatyRecord record{};
  // The kind goes into the top byte, as in an item id: kind 11 becomes 0x0B000000.
  record.kind = kind << 24;
  put_field(record.path, kMaxPathUnits, entry.folder);
  put_field(record.name, kMaxNameUnits, entry.name);
  return record;
}

// "CD1", "cd 2", "Disc 3", "disk4".
bool is_disc_folder(std::u16string_view name) {
  const std::u16string lower = ascii_lower(name);
  for (const std::u16string_view word : {u"cd", u"disc", u"disk"}) {
    if (!lower.starts_with(word)) continue;
    std::u16string_view number = std::u16string_view(lower).substr(word.size());
    if (number.starts_with(u' ')) number.remove_prefix(1);
    // No word of the list begins another, so the first match decides: "CD" alone and "Disc 1 live"
    // are both refused here.
    return !number.empty() && std::all_of(number.begin(), number.end(),
                                          [](char16_t c) { return c >= u'0' && c <= u'9'; });
  }
  return false;
}

// The artist and album that the folders of the catalogue path `folder` give.
CategoryNames folder_names(std::u16string_view folder) {
  std::vector<std::u16string> names = path_components(folder);
  // The size test keeps a lone "CD1" as the album. One disc level is dropped at the most.
  if (names.size() > 1 && is_disc_folder(names.back())) names.pop_back();
  CategoryNames given;
  if (!names.empty()) given.album = names.back();
  if (names.size() > 1) given.artist = names[names.size() - 2];
  return given;
}

std::u16string_view folder_of(std::u16string_view item_path) {
  const size_t last = item_path.rfind(u'\\');
  // The result is a view into `item_path` and lives no longer than that text.
  return last == std::u16string_view::npos ? std::u16string_view() : item_path.substr(0, last);
}

void put_value(uint16_t* field, const std::u16string& value) {
  put_field(field, kCategoryUnits, category_value(value));
}

}  // namespace

CategoryNames category_names(const TrackInfo& info, std::u16string_view folder) {
  const CategoryNames folders = folder_names(folder);
  // Each name falls back by itself, so a track with only an artist tag still takes its album from
  // the folder. The genre has no fallback and may stay empty.
  return {info.genre, info.artist.empty() ? folders.artist : info.artist,
          info.album.empty() ? folders.album : info.album};
}

PropatyRecord folder_record(const MusicEntry& entry) {
  PropatyRecord record = record_of(KIND_FOLDER, entry);
  put_field(record.title, kTitleUnits, entry.name);
  return record;
}

PropatyRecord image_record(const MusicEntry& entry) {
  PropatyRecord record = record_of(KIND_IMAGE, entry);
  record.key32 = static_cast<uint32_t>(entry.size);
  return record;
}

PropatyRecord track_record(const MusicEntry& entry, const TrackInfo& info) {
  return track_record_at(entry, info, entry.folder + u"\\" + entry.name);
}

PropatyRecord track_record_at(const MusicEntry& entry, const TrackInfo& info,
                              std::u16string_view item_path) {
  // Path and name come from the entry even when `item_path` differs; only the folder names that
  // stand in for missing tags follow `item_path`.
  PropatyRecord record = record_of(KIND_TRACK, entry);
  const CategoryNames names = category_names(info, folder_of(item_path));
  put_field(record.title, kTitleUnits, track_title(entry.name, info));
  put_value(record.top_name, names.genre);
  put_value(record.mid_name, names.artist);
  put_value(record.low_name, names.album);
  // Capped, since a plain cast would wrap: track 70000 would be stored as 4464.
  record.key16 = static_cast<uint16_t>(std::min(info.track, 0xFFFFu));
  record.key32 = album_order(info.year, info.disc, info.track);
  record.extra1 = static_cast<uint32_t>(entry.size);
  record.extra2 = entry.mtime;
  record.extra3 = info.length_ms;
  record.extra4 = info.bitrate_kbps;
  record.extra5 = info.sample_rate;
  record.extra6 = static_cast<uint16_t>(std::min(info.year, 0xFFFFu));
  return record;
}

uint32_t album_order(unsigned year, unsigned disc, unsigned track) {
  // The caps keep one part from carrying into the next: year 2001, disc 2, track 5 gives 20012005,
  // and disc 12 counts as 9.
  return std::min(year, 9999u) * 10000 + std::min(disc, 9u) * 1000 + std::min(track, 999u);
}

std::u16string track_title(std::u16string_view file_name, const TrackInfo& info) {
  if (!info.title.empty()) return info.title;
  const size_t dot = file_name.rfind(u'.');
  // A dot in first place starts no extension, so ".mp3" stays whole, while "a.b.mp3" gives "a.b".
  return std::u16string(dot == std::u16string::npos || dot == 0 ? file_name
                                                                : file_name.substr(0, dot));
}

bool lacks_folder_names(const MusicEntry& entry, std::u16string_view artist,
                        std::u16string_view album) {
  const CategoryNames folders = folder_names(entry.folder);
  // An empty stored name counts only where a folder could fill it: a track with a single folder
  // above it has no artist to gain.
  return (artist.empty() && !folders.artist.empty()) || (album.empty() && !folders.album.empty());
}

bool file_changed(const MusicEntry& entry, uint32_t stored_size, uint32_t stored_mtime) {
  // The size is cut to 32 bits just as track_record_at cuts it; compared whole, a file of 4 GiB or
  // more would seem changed at each scan.
  return stored_size != static_cast<uint32_t>(entry.size) || stored_mtime != entry.mtime;
}

}  // namespace tunex::tool
