// tunex sample: a small music tree for trying the tool and for its tests.
#ifndef TUNEX_TOOLS_MUSIC_SAMPLE_H_
#define TUNEX_TOOLS_MUSIC_SAMPLE_H_

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tunex::tool {

struct SampleCounts {
  size_t folders;
  size_t tracks;
  size_t images;
  std::vector<std::filesystem::path> kept;  // files that were there already
};

// Writes into `dir` (made when missing) three genres of albums in artist and
// album folders, one album in two disc folders, a cover per album (PNG or
// BMP, named cover, Folder, front or otherwise), tracks as WAV files tagged
// through TagLib (some names and titles beyond the ASCII range, one past the
// plane of 16-bit units, one title longer than its field), and in Misc two
// untagged WAVs, a file that only looks like audio and a text file. Returns
// what a scan registers of it. A folder that holds anything is refused
// unless `force` is set; even then a file that is there already is kept as
// it is, never replaced, and listed in `kept`.
SampleCounts write_sample_tree(const std::filesystem::path& dir, bool force);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_SAMPLE_H_
