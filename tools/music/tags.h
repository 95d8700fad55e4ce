// What TagLib can tell of one audio file.
#ifndef TUNEX_TOOLS_MUSIC_TAGS_H_
#define TUNEX_TOOLS_MUSIC_TAGS_H_

#include <filesystem>
#include <string>

namespace tunex::tool {

struct TrackInfo {
  bool readable = false;  // false: TagLib found no tags or no audio in the file
  // false: neither a tag with any text nor an audio header: an empty or
  // damaged file, or one that only looks like audio.
  bool recognised = false;
  std::u16string title;
  std::u16string genre;
  std::u16string artist;
  std::u16string album;
  unsigned year = 0;
  unsigned track = 0;
  unsigned disc = 0;
  unsigned length_ms = 0;
  unsigned bitrate_kbps = 0;
  unsigned sample_rate = 0;
};

TrackInfo read_track_info(const std::filesystem::path& file);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_TAGS_H_
