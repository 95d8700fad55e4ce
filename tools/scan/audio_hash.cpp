/*
 * Hashes the audio in a file and leaves out its tags, so that new tags need not mean a new hash.
 * hash_audio opens a Reader, gets the byte ranges that hold audio from audio_ranges, and feeds
 * them in order to one XXH3 state. audio_ranges chooses a parser by the first bytes of the file. A
 * parser that cannot follow the file returns nothing, and then the whole file less the tags at its
 * ends is hashed.
 */
#include "scan/audio_hash.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tunex::tool {
namespace {

// Offsets from the start of the file; `to` is the first byte after the range.
struct Range {
  uint64_t from;
  uint64_t to;
};

class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : file_(std::fopen(file.c_str(), "rb")) {
    // size_ stays or becomes -1 when the file cannot be opened, sought or measured. open() is then
    // false, and size() must not be used.
    if (file_ && ::fseeko(file_.get(), 0, SEEK_END) == 0) size_ = ::ftello(file_.get());
  }
  bool open() const { return file_ && size_ >= 0; }
  uint64_t size() const { return static_cast<uint64_t>(size_); }

  // Up to `count` bytes at `at`; fewer at the end of the file.
  std::string read(uint64_t at, size_t count) {
    std::string bytes(count, '\0');
    if (::fseeko(file_.get(), static_cast<off_t>(at), SEEK_SET) != 0) return {};
    // Cuts the buffer to what was really read. Callers compare the length with what they need
    // before they look at single bytes.
    bytes.resize(std::fread(bytes.data(), 1, count, file_.get()));
    return bytes;
  }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  off_t size_ = -1;
};

// Little-endian number; the bytes 10 01 (hex) give 0x0110. The caller makes sure that `count`
// bytes are there. The cast to uint8_t keeps a byte of 0x80 or more from turning negative.
uint64_t le(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Big-endian counterpart of le: 10 01 (hex) gives 0x1001.
uint64_t be(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The file less the tags at its ends: ID3v2 tags (one after another) at the
// head; an ID3v1 tag, and before it an APEv2 tag, at the tail.
Range untagged(Reader& file, uint64_t from) {
  Range range{from, file.size()};
  for (std::string head = file.read(range.from, 10);
       head.size() == 10 && head.starts_with("ID3") && range.from < range.to;
       head = file.read(range.from, 10)) {
    // Each of the four size bytes carries 7 bits: 00 00 02 01 gives 2 * 128 + 1 = 257. The 10
    // bytes of the header are not part of it, nor are those of a footer.
    const uint64_t size = (be(head, 6, 1) & 0x7F) << 21 | (be(head, 7, 1) & 0x7F) << 14 |
                          (be(head, 8, 1) & 0x7F) << 7 | (be(head, 9, 1) & 0x7F);
    const bool footer = (static_cast<uint8_t>(head[5]) & 0x10) != 0;
    range.from += 10 + size + (footer ? 10 : 0);
  }
  // An ID3v1 tag is 128 bytes long. The length is tested first so that the subtraction cannot go
  // below the start.
  if (range.to >= range.from + 128 && file.read(range.to - 128, 3) == "TAG") range.to -= 128;
  if (range.to >= range.from + 32) {
    const std::string footer = file.read(range.to - 32, 32);
    if (footer.size() == 32 && footer.starts_with("APETAGEX")) {
      // The size in an APEv2 footer covers the items and the footer but not the header, so a tag
      // of size 100 with a header takes up 132 bytes.
      const bool header = (le(footer, 20, 4) & 0x80000000u) != 0;
      const uint64_t size = le(footer, 12, 4) + (header ? 32 : 0);
      // A tag that claims more than there is leaves an empty range.
      range.to = size <= range.to - range.from ? range.to - size : range.from;
    }
  }
  // A head tag may claim to reach past the end; the range is then empty, not reversed.
  if (range.from > range.to) range.from = range.to;
  return range;
}

struct Chunk {
  std::string id;
  uint64_t content;  // where its contents start
  uint64_t end;      // and end
  uint64_t next;     // where the next chunk starts
};

using ChunkReader = std::optional<Chunk> (*)(Reader&, uint64_t at);

// A WAV (little-endian sizes) or AIFF (big-endian) chunk, padded to an
// even length.
template <uint64_t (*kNumber)(std::string_view, size_t, int)>
std::optional<Chunk> padded_chunk(Reader& file, uint64_t at) {
  const std::string head = file.read(at, 8);
  if (head.size() < 8) return std::nullopt;
  // With a chunk at 12 of size 5, the contents run from 20 to 25 and the next chunk starts at 26,
  // after the padding byte.
  const uint64_t size = kNumber(head, 4, 4);
  return Chunk{head.substr(0, 4), at + 8, at + 8 + size, at + 8 + size + (size & 1)};
}

std::optional<Chunk> mp4_box(Reader& file, uint64_t at) {
  const std::string head = file.read(at, 16);
  if (head.size() < 8) return std::nullopt;
  // The size includes the box header. Two values are special: 1 means that a 64-bit size follows
  // the name, 0 that the box runs to the end of the file.
  uint64_t size = be(head, 0, 4);
  uint64_t content = at + 8;
  if (size == 1) {
    if (head.size() < 16) return std::nullopt;
    size = be(head, 8, 8);
    content = at + 16;
  } else if (size == 0) {
    size = file.size() - at;
  }
  // Refuses a size smaller than the header, and one so large that the sum wraps round.
  if (at + size < content) return std::nullopt;
  return Chunk{head.substr(4, 4), content, at + size, at + size};
}

// An ASF object: a 16-byte GUID, then its size, header included.
std::optional<Chunk> asf_object(Reader& file, uint64_t at) {
  const std::string head = file.read(at, 24);
  if (head.size() < 24) return std::nullopt;
  const uint64_t size = le(head, 16, 8);
  // The size counts the 24 bytes of the header, so it cannot be less.
  if (size < 24) return std::nullopt;
  return Chunk{head.substr(0, 16), at + 24, at + size, at + size};
}

// The contents of the chunks named `audio` among those that follow each
// other from `at`; none when the chunks do not fit the file.
std::optional<std::vector<Range>> chunks_named(Reader& file, uint64_t at, ChunkReader next,
                                               std::string_view audio) {
  std::vector<Range> ranges;
  while (at < file.size()) {
    const std::optional<Chunk> chunk = next(file, at);
    // Each chunk must end within the file and lead forward, or the loop might not end. `next`
    // itself may lie one past the end, when the last padding byte is absent.
    if (!chunk || chunk->end > file.size() || chunk->next <= at) return std::nullopt;
    if (chunk->id == audio) ranges.push_back({chunk->content, chunk->end});
    at = chunk->next;
  }
  // No audio chunk counts as a failure too, which makes audio_ranges fall back on the whole file.
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

// What follows the metadata blocks (the last one flagged), up to the tags
// at the tail.
std::optional<std::vector<Range>> flac_frames(Reader& file, uint64_t at) {
  // Steps over the "fLaC" mark to the first block.
  for (at += 4;;) {
    const std::string head = file.read(at, 4);
    if (head.size() < 4) return std::nullopt;
    // One byte of flag and type, then a 3-byte length without the header: 80 00 00 22 (hex) is a
    // last block of 34 bytes, 38 in all.
    at += 4 + be(head, 1, 3);
    if ((static_cast<uint8_t>(head[0]) & 0x80) != 0) break;
  }
  Range range = untagged(file, at);
  // The start moves if the blocks ran past the end or if an ID3v2 tag stands where the frames
  // should; neither is taken for FLAC.
  if (range.from != at) return std::nullopt;
  return std::vector<Range>{range};
}

// How many header packets the stream whose first packet is `first` has.
std::optional<uint64_t> ogg_header_packets(std::string_view first) {
  if (first.starts_with("\x01vorbis")) return 3;
  if (first.starts_with("OpusHead")) return 2;
  if (first.starts_with("Speex   ") && first.size() >= 72) return 2 + le(first, 68, 4);
  // The literal is split because "F" is a hex digit and would be read as part of the escape before
  // it.
  if (first.starts_with("\x7F"
                        "FLAC") &&
      first.size() >= 9 && be(first, 7, 2) != 0) {
    // The count in the packet leaves out the packet itself; a count of 0 means unknown and is
    // refused above.
    return 1 + be(first, 7, 2);
  }
  return std::nullopt;
}

// The packet bytes of the first logical stream after its header packets,
// segment by segment; pages of other streams are passed over.
std::optional<std::vector<Range>> ogg_packets(Reader& file) {
  std::vector<Range> ranges;
  std::optional<uint64_t> serial;
  std::optional<uint64_t> headers;
  uint64_t packet = 0;
  for (uint64_t at = 0; at + 27 <= file.size();) {
    const std::string head = file.read(at, 27);
    // Anything that is not a page, such as a tag at the tail, ends the walk; the ranges found so
    // far stand.
    if (head.size() < 27 || !head.starts_with("OggS")) break;
    const size_t segments = static_cast<uint8_t>(head[26]);
    const std::string lacing = file.read(at + 27, segments);
    if (lacing.size() < segments) return std::nullopt;
    uint64_t body = at + 27 + segments;
    uint64_t length = 0;
    // Summed for pages of other streams as well, since it leads to the next page.
    for (const char lace : lacing) length += static_cast<uint8_t>(lace);
    if (!serial) serial = le(head, 14, 4);
    if (le(head, 14, 4) == *serial) {
      if (!headers) {
        // The first page starts with the first packet. 80 bytes reach past the last field that
        // ogg_header_packets looks at.
        headers = ogg_header_packets(file.read(body, 80));
        if (!headers) return std::nullopt;
      }
      for (const char lace : lacing) {
        const uint64_t size = static_cast<uint8_t>(lace);
        if (packet >= *headers && size > 0) {
          // Segments that follow each other are read as one.
          if (!ranges.empty() && ranges.back().to == body) {
            ranges.back().to += size;
          } else {
            ranges.push_back({body, body + size});
          }
        }
        body += size;
        // A segment shorter than 255 ends a packet: 255, 255, 10 is one packet of 520 bytes, and
        // 255, 0 one of 255. The count is not reset at a page's end, so a packet may go on in the
        // next page.
        if (size < 255) ++packet;
      }
    }
    at += 27 + segments + length;
  }
  // The ranges ascend, so testing the last one is enough.
  if (ranges.empty() || ranges.back().to > file.size()) return std::nullopt;
  return ranges;
}

// The length is given because the bytes include zeros, at which a plain literal would be cut off.
constexpr std::string_view kAsfHeader{
    "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16};
constexpr std::string_view kAsfData{
    "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16};

// Whether `bytes` holds `text` at `at`.
bool holds(std::string_view bytes, size_t at, std::string_view text) {
  // The length is tested first, as substr throws when `at` lies past the end.
  return bytes.size() >= at + text.size() && bytes.substr(at, text.size()) == text;
}

std::vector<Range> audio_ranges(Reader& file) {
  const std::string head = file.read(0, 16);
  std::optional<std::vector<Range>> ranges;
  if (holds(head, 0, "RIFF") && holds(head, 8, "WAVE")) {
    ranges = chunks_named(file, 12, padded_chunk<le>, "data");
  } else if (holds(head, 0, "FORM") && (holds(head, 8, "AIFF") || holds(head, 8, "AIFC"))) {
    ranges = chunks_named(file, 12, padded_chunk<be>, "SSND");
  } else if (holds(head, 4, "ftyp")) {
    ranges = chunks_named(file, 0, mp4_box, "mdat");
  } else if (head.starts_with(kAsfHeader)) {
    ranges = chunks_named(file, 0, asf_object, kAsfData);
  } else if (head.starts_with("OggS")) {
    ranges = ogg_packets(file);
  } else {
    // A FLAC stream may stand behind ID3v2 tags, so its mark is looked for after them.
    const uint64_t start = untagged(file, 0).from;
    if (file.read(start, 4) == "fLaC") ranges = flac_frames(file, start);
  }
  // Also the normal way for formats without a parser here, such as MP3.
  return ranges ? *ranges : std::vector<Range>{untagged(file, 0)};
}

}  // namespace

std::optional<AudioHash> hash_audio(const std::filesystem::path& path) {
  Reader file(path);
  if (!file.open()) return std::nullopt;
  struct StateFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  const std::unique_ptr<XXH3_state_t, StateFree> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR) throw std::bad_alloc();
  constexpr size_t kBlock = 1 << 16;
  uint64_t total = 0;
  for (const Range& range : audio_ranges(file)) {
    for (uint64_t at = range.from; at < range.to;) {
      const std::string bytes =
          file.read(at, static_cast<size_t>(std::min<uint64_t>(kBlock, range.to - at)));
      // Nothing read before the end of the range: no hash is given, as one over part of the audio
      // would be misleading.
      if (bytes.empty()) return std::nullopt;
      XXH3_64bits_update(state.get(), bytes.data(), bytes.size());
      at += bytes.size();
      total += bytes.size();
    }
  }
  // Without this, all files with no audio would share one hash.
  if (total == 0) return std::nullopt;
  return AudioHash{XXH3_64bits_digest(state.get()), static_cast<uint32_t>(total)};
}

}  // namespace tunex::tool
