// What the scan stores for each item, field by field.
//
// Every item: `path` the catalogue path of its folder, `name` its file name
// (both as MusicEntry has them).
// Folder: `title` its name (cut to 64 units), `key32` 0.
// Image: `key32` its size in bytes (low 32 bits).
// Track: `title` the title tag, else the file name without its extension;
// `top_name` the genre, `mid_name` the artist, `low_name` the album; texts are
// cut at their fields (64 and 32 units) without splitting a surrogate pair.
// `key16` the track number; `key32` the album order year * 10000 + disc *
// 1000 + track (year up to 9999, disc up to 9, track up to 999); `extra1` the
// file's size in bytes (low 32 bits) and `extra2` its modification time in
// seconds since 1970, which tell a rescan whether the file changed; `extra3`
// the length in milliseconds, `extra4` the bit rate in kbit/s, `extra5` the
// sample rate in Hz, `extra6` the year.
#ifndef TUNEX_TOOLS_SCAN_SCAN_RECORDS_H_
#define TUNEX_TOOLS_SCAN_SCAN_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "music/music_tree.h"
#include "music/tags.h"
#include "tunex.h"

namespace tunex::tool {

PropatyRecord folder_record(const MusicEntry& entry);
PropatyRecord image_record(const MusicEntry& entry);
PropatyRecord track_record(const MusicEntry& entry, const TrackInfo& info);

uint32_t album_order(unsigned year, unsigned disc, unsigned track);

// A track's title: its title tag, else its file name without the extension.
std::u16string track_title(std::u16string_view file_name, const TrackInfo& info);

// Whether a track's file differs from the one whose `extra1` and `extra2`
// are stored.
bool file_changed(const MusicEntry& entry, uint32_t stored_size, uint32_t stored_mtime);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_SCAN_RECORDS_H_
