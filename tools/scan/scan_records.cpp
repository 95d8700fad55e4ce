#include "scan/scan_records.h"

#include <algorithm>

#include "text/text.h"

namespace tunex::tool {
namespace {

PropatyRecord record_of(uint32_t kind, const MusicEntry& entry) {
  PropatyRecord record{};
  record.kind = kind << 24;
  put_field(record.path, kMaxPathUnits, entry.folder);
  put_field(record.name, kMaxNameUnits, entry.name);
  return record;
}

}  // namespace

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
  PropatyRecord record = record_of(KIND_TRACK, entry);
  put_field(record.title, kTitleUnits, track_title(entry.name, info));
  put_field(record.top_name, kCategoryUnits, info.genre);
  put_field(record.mid_name, kCategoryUnits, info.artist);
  put_field(record.low_name, kCategoryUnits, info.album);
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
  return std::min(year, 9999u) * 10000 + std::min(disc, 9u) * 1000 + std::min(track, 999u);
}

std::u16string track_title(std::u16string_view file_name, const TrackInfo& info) {
  if (!info.title.empty()) return info.title;
  const size_t dot = file_name.rfind(u'.');
  return std::u16string(dot == std::u16string::npos || dot == 0 ? file_name
                                                                : file_name.substr(0, dot));
}

bool file_changed(const MusicEntry& entry, uint32_t stored_size, uint32_t stored_mtime) {
  return stored_size != static_cast<uint32_t>(entry.size) || stored_mtime != entry.mtime;
}

}  // namespace tunex::tool
