// The audio hash of each catalogued track, kept by the scan in a side file
// of the catalogue folder, TUNEXAUD.BIN, which the player's files have no
// room for: a track whose file is gone can then be known again in a new
// file with other tags. Each scan writes it anew (only when it changed),
// whole, through the temporary name and rename.
//
// Each hash is kept with the size and modification time of the file it was
// taken of, as the track's record stores them (extra1, extra2): a record
// that says otherwise (edited since, or its slot taken by another track)
// has no hash. Little-endian: a header of 16 bytes, "TXAUDIO1" and the
// number of entries (64 bits), then the entries of 24 bytes in id order.
#ifndef TUNEX_TOOLS_SCAN_AUDIO_HASHES_H_
#define TUNEX_TOOLS_SCAN_AUDIO_HASHES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "scan/audio_hash.h"
#include "tunex.h"

namespace tunex::tool {

inline constexpr const char* kAudioHashFile = "TUNEXAUD.BIN";

struct StoredAudio {
  uint32_t size;   // the file's, low 32 bits
  uint32_t mtime;  // seconds since 1970
  AudioHash audio;
};

struct AudioHashes {
  std::map<ItemId, StoredAudio> tracks;
  // The hash of the track whose record stores `size` and `mtime`.
  std::optional<AudioHash> of(ItemId id, uint32_t size, uint32_t mtime) const;
};

// The side file of `db_folder`; empty when there is none. One that cannot
// be read whole counts as empty, and `problem` says why.
AudioHashes read_audio_hashes(const std::filesystem::path& db_folder, std::string& problem);

// Writes the side file when it does not hold `hashes` already (none at all
// is no file). 0, or the code of the failed step (inspection/side_file.h).
int record_audio_hashes(const std::filesystem::path& db_folder, const AudioHashes& hashes);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_AUDIO_HASHES_H_
