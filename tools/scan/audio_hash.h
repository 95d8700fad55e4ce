// What a track sounds like, apart from its tags: a hash of the bytes of its
// audio stream, so that a file retagged (which rewrites its tags and may
// move its audio within the file) is still known for the one it was.
//
// Where the audio lies the container tells: WAV the "data" chunk, AIFF the
// "SSND" chunk, MP4 and M4A the "mdat" boxes, WMA the data object, FLAC
// what follows the metadata blocks, Ogg the packets after the stream's
// header packets (which hold the tags), read across the pages so that
// pages laid out anew do not count. Every other file, and one whose
// container cannot be followed, counts as audio all but the tags that may
// stand at its ends: ID3v2 at the head, APEv2 and ID3v1 at the tail. That
// is where MP3, AAC, APE, WavPack and Musepack keep their tags; an Ogg
// stream of a codec not named above hashes its tags with its audio, and so
// does not pair once retagged.
#ifndef TUNEX_TOOLS_SCAN_AUDIO_HASH_H_
#define TUNEX_TOOLS_SCAN_AUDIO_HASH_H_

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tunex::tool {

struct AudioHash {
  uint64_t hash = 0;   // 64-bit XXH3 of the audio bytes in file order
  uint32_t bytes = 0;  // how many there are, low 32 bits
  bool operator==(const AudioHash&) const = default;
};

// None when the file cannot be read or holds no audio bytes at all.
std::optional<AudioHash> hash_audio(const std::filesystem::path& file);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_AUDIO_HASH_H_
