/*
 * Turns the map from track ids to audio hashes into the bytes of the side file and back. Writing
 * encodes the whole map in memory and hands it on only when it differs from what the file holds;
 * reading checks the header against the file's length before it takes any entry. A lookup gives a
 * hash only while the caller's size and time equal those stored with it.
 */
#include "scan/audio_hashes.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "inspection/side_file.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// The entries are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr char kMagic[8] = {'T', 'X', 'A', 'U', 'D', 'I', 'O', '1'};

struct Header {
  char magic[8];
  uint64_t count;
};
// This layout is the file's format, so a changed field or new padding stops the build here.
static_assert(sizeof(Header) == 16 && offsetof(Header, count) == 8);

struct Entry {
  uint64_t hash;
  uint32_t bytes;
  uint32_t id;
  uint32_t size;
  uint32_t mtime;
};
static_assert(sizeof(Entry) == 24 && offsetof(Entry, bytes) == 8 && offsetof(Entry, id) == 12 &&
              offsetof(Entry, size) == 16 && offsetof(Entry, mtime) == 20);

std::string encoded(const AudioHashes& hashes) {
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.count = hashes.tracks.size();
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  // The map runs in id order, so equal maps give equal bytes, on which record_audio_hashes relies
  // to tell whether anything changed.
  for (const auto& [id, stored] : hashes.tracks) {
    const Entry entry{stored.audio.hash, stored.audio.bytes, id, stored.size, stored.mtime};
    bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  return bytes;
}

std::optional<std::string> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<AudioHash> AudioHashes::of(ItemId id, uint32_t size, uint32_t mtime) const {
  const auto found = tracks.find(id);
  if (found == tracks.end() || found->second.size != size || found->second.mtime != mtime) {
    return std::nullopt;
  }
  return found->second.audio;
}

AudioHashes read_audio_hashes(const fs::path& db_folder, std::string& problem) {
  AudioHashes hashes;
  const fs::path file = db_folder / kAudioHashFile;
  std::error_code missing;
  if (!fs::exists(file, missing)) return hashes;
  const std::optional<std::string> bytes = file_bytes(file);
  Header header{};
  if (bytes && bytes->size() >= sizeof header) std::memcpy(&header, bytes->data(), sizeof header);
  // A file shorter than the header leaves the magic zeroed, which fails the first comparison, so
  // the subtractions below cannot wrap. With a count of 2 only a file of 16 + 48 = 64 bytes
  // passes.
  if (!bytes || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      (bytes->size() - sizeof header) / sizeof(Entry) != header.count ||
      (bytes->size() - sizeof header) % sizeof(Entry) != 0) {
    problem = file.string() + " cannot be read, so tracks gone from disk pair by their tags alone";
    return hashes;
  }
  for (size_t at = sizeof header; at < bytes->size(); at += sizeof(Entry)) {
    Entry entry{};
    std::memcpy(&entry, bytes->data() + at, sizeof entry);
    hashes.tracks[entry.id] = {entry.size, entry.mtime, {entry.hash, entry.bytes}};
  }
  return hashes;
}

int record_audio_hashes(const fs::path& db_folder, const AudioHashes& hashes) {
  const fs::path file = db_folder / kAudioHashFile;
  const std::optional<std::string> before = file_bytes(file);
  const std::string after = encoded(hashes);
  // No file and no hashes leaves nothing to write; a file whose last hash has gone is rewritten as
  // a bare header.
  if (before ? *before == after : hashes.tracks.empty()) return 0;
  return inspection::replace_side_file(file.c_str(), after);
}

}  // namespace tunex::tool
