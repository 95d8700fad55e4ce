// What the scan stores for each item, field by field.
//
// Every item: `path` the catalogue path of its folder, `name` its file name
// (both as MusicEntry has them).
// Folder: `title` its name (cut to 64 units), `key32` 0.
// Image: `key32` its size in bytes (low 32 bits).
// Track: `title` the title tag, else the file name without its extension;
// `top_name` the genre, `mid_name` the artist, `low_name` the album. Without
// an album tag the album is the name of the track's folder, without an
// artist tag the artist is the name of the folder above that (a disc folder,
// CD1 or Disc 2, stands for the album folder that holds it), so that untagged
// tracks of different folders are not one album. The title is cut at its
// field (64 units) without splitting a surrogate pair, category values as
// category_value cuts them.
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

// The genre, artist and album that a track in the catalogue folder `folder`
// is filed under, whole: its tags, else its folders' names.
struct CategoryNames {
  std::u16string genre;
  std::u16string artist;
  std::u16string album;
};
CategoryNames category_names(const TrackInfo& info, std::u16string_view folder);

PropatyRecord folder_record(const MusicEntry& entry);
PropatyRecord image_record(const MusicEntry& entry);
PropatyRecord track_record(const MusicEntry& entry, const TrackInfo& info);
// The same, as if the file lay at the catalogue path `item_path`: what it was
// filed under there, for a file that moved.
PropatyRecord track_record_at(const MusicEntry& entry, const TrackInfo& info,
                              std::u16string_view item_path);

// Whether a track in its place, stored under `artist` and `album`, was filed
// before untagged tracks took their folders' names.
bool lacks_folder_names(const MusicEntry& entry, std::u16string_view artist,
                        std::u16string_view album);

uint32_t album_order(unsigned year, unsigned disc, unsigned track);

// A track's title: its title tag, else its file name without the extension.
std::u16string track_title(std::u16string_view file_name, const TrackInfo& info);

// Whether a track's file differs from the one whose `extra1` and `extra2`
// are stored.
bool file_changed(const MusicEntry& entry, uint32_t stored_size, uint32_t stored_mtime);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_SCAN_RECORDS_H_
