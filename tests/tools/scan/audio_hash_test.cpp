// The audio hash of each container: the same audio under other tags, laid
// out otherwise in the file, hashes alike; other audio does not.
#include "scan/audio_hash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;

// Low byte first, whatever the machine's own order: 1 gives 01 00 00 00. The braces build the
// string from four characters, so zero bytes stay in it.
std::string le32(uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
          static_cast<char>(n >> 24)};
}

// High byte first, as AIFF, MP4 and FLAC sizes need it: 1 gives 00 00 00 01.
std::string be32(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

// The size leaves out the 8-byte header and the padding. The 9 bytes of "Title=One" are declared
// as 9 and followed by one zero, so the next chunk starts at an even offset.
std::string riff(const std::string& id, const std::string& body) {
  return id + le32(body.size()) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string iff(const std::string& id, const std::string& body) {
  return id + be32(body.size()) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Unlike a RIFF chunk, a box counts its own 8-byte header and has no padding: the 4-byte body "M4A
// " gives a size of 12.
std::string box(const std::string& type, const std::string& body) {
  return be32(body.size() + 8) + type + body;
}

// The size is spread over four bytes of seven bits each: a tag of 200 bytes is written 00 00 01
// 48, that is 128 + 72. The explicit length 6 keeps the two zero bytes of the header.
std::string id3v2(const std::string& tag) {
  const uint32_t n = tag.size();
  return std::string("ID3\x03\x00\x00", 6) + static_cast<char>(n >> 21 & 0x7F) +
         static_cast<char>(n >> 14 & 0x7F) + static_cast<char>(n >> 7 & 0x7F) +
         static_cast<char>(n & 0x7F) + tag;
}

std::string id3v1(const std::string& tag) {
  std::string block = "TAG" + tag;
  // An ID3v1 tag is a block of exactly 128 bytes at the end of a file; shorter text is filled up
  // with spaces, longer text cut.
  block.resize(128, ' ');
  return block;
}

// Ogg pages of at most `per_page` lacing values each, packets running on
// across pages.
std::string ogg(const std::vector<std::string>& packets, size_t per_page) {
  std::vector<uint8_t> lacing;
  std::string bodies;
  for (const std::string& packet : packets) {
    size_t left = packet.size();
    while (left >= 255) {
      lacing.push_back(255);
      left -= 255;
    }
    // A value below 255 ends a packet, so one is added even when nothing is left: 700 bytes give
    // 255, 255, 190, and 510 would give 255, 255, 0.
    lacing.push_back(static_cast<uint8_t>(left));
    bodies += packet;
  }
  std::string file;
  size_t at = 0;
  for (size_t first = 0, page = 0; first < lacing.size(); first += per_page, ++page) {
    const size_t count = std::min(per_page, lacing.size() - first);
    // The ten zeros fill version, flags and position; then come the stream's serial number, the
    // page number and a checksum left at zero.
    std::string header = "OggS" + std::string(10, '\0') + le32(0x1234) + le32(page) + le32(0);
    header += static_cast<char>(count);
    size_t length = 0;
    for (size_t i = first; i < first + count; ++i) {
      header += static_cast<char>(lacing[i]);
      length += lacing[i];
    }
    file += header + bodies.substr(at, length);
    // Page bodies follow each other in the joined packets, so a packet cut by a page end goes on
    // at this offset.
    at += length;
  }
  return file;
}

// A file of the format holding `audio` under `tag`; `variant` lays it out
// another way.
using Maker =
    std::function<std::string(const std::string& tag, const std::string& audio, bool variant)>;

struct Format {
  const char* name;
  Maker make;
};

const Format kFormats[] = {
    {"wav",
     [](const std::string& tag, const std::string& audio, bool variant) {
       // The tag chunk stands before the audio in one layout and after it in the other.
       const std::string chunks =
           riff("fmt ", std::string(16, 'f')) + (variant ? riff("LIST", tag) + riff("data", audio)
                                                         : riff("data", audio) + riff("id3 ", tag));
       return riff("RIFF", "WAVE" + chunks);
     }},
    {"aiff",
     [](const std::string& tag, const std::string& audio, bool variant) {
       const std::string comm = iff("COMM", std::string(18, 'c'));
       const std::string chunks = variant ? iff("NAME", tag) + comm + iff("SSND", audio)
                                          : comm + iff("SSND", audio) + iff("ID3 ", tag);
       return iff("FORM", "AIFF" + chunks);
     }},
    {"flac",
     [](const std::string& tag, const std::string& audio, bool variant) {
       const std::string info = std::string("\0\0\0\x22", 4) + std::string(34, 'i');
       // 0x84 marks the last metadata block and its type 4. FLAC lengths have three bytes, hence
       // substr(1): a tag of 9 becomes 00 00 09.
       const std::string comment = std::string(1, '\x84') + be32(tag.size()).substr(1) + tag;
       return (variant ? id3v2(tag) : "") + "fLaC" + info + comment + audio +
              (variant ? "" : id3v1(tag));
     }},
    {"ogg",
     [](const std::string& tag, const std::string& audio, bool variant) {
       // With the tags used here the packets need nine lacing values, which make two pages at five
       // a page and five pages at two, so page headers fall at other places within the audio.
       return ogg({"\x01vorbis" + std::string(22, 'v'), "\x03vorbis" + tag,
                   "\x05vorbis" + std::string(300, 's'), audio.substr(0, 700), audio.substr(700)},
                  variant ? 2 : 5);
     }},
    {"mp4",
     [](const std::string& tag, const std::string& audio, bool variant) {
       const std::string moov = box("moov", box("udta", box("meta", tag)));
       const std::string mdat = box("mdat", audio);
       return box("ftyp", "M4A ") + (variant ? moov + mdat : mdat + moov);
     }},
    {"wma",
     [](const std::string& tag, const std::string& audio, bool variant) {
       // The GUIDs of the header and data objects differ in their first byte.
       const std::string guid("\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 15);
       // An object's size is a 64-bit number that includes the 24 bytes of GUID and size; the
       // le32(0) is its upper half.
       const auto object = [&](char first, const std::string& body) {
         return first + guid + le32(body.size() + 24) + le32(0) + body;
       };
       return object('\x30', tag) + object('\x36', audio) + (variant ? object('\x90', tag) : "");
     }},
    {"mp3, or any other file",
     [](const std::string& tag, const std::string& audio, bool variant) {
       // The footer takes 32 bytes, and its size field counts the tag text before it plus the
       // footer itself.
       const std::string ape = "APETAGEX" + le32(2000) + le32(tag.size() + 32) + le32(1) + le32(0) +
                               std::string(8, '\0');
       return id3v2(tag) + audio + (variant ? tag + ape : id3v1(tag));
     }},
};

using AudioHashTest = ToolTest;

TEST_F(AudioHashTest, TagsAndLayoutDoNotCountAudioDoes) {
  std::string audio(1000, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 % 251);
  std::string other = audio;
  // One bit changes and the length stays 1000, so only the content can tell the two apart. Byte
  // 850 lies in the second Ogg audio packet, past the cut at 700.
  other[850] ^= 1;
  const auto hash = [&](const std::string& bytes) {
    const fs::path file = root_ / "file";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // hash_audio opens it. Every layout reuses one path, so the name cannot tell them apart.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return hash_audio(file);
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::optional<AudioHash> before = hash(format.make("Title=One", audio, false));
    ASSERT_TRUE(before);
    // Just the audio is counted, without headers, tags or page framing.
    EXPECT_EQ(before->bytes, audio.size());
    EXPECT_EQ(hash(format.make("Title=Another, much longer than before", audio, true)), before);
    EXPECT_NE(hash(format.make("Title=One", other, false)), before);
  }
  // A file without any bytes and a file that is not there both give no hash, instead of a hash
  // that two such files would share.
  EXPECT_EQ(hash(""), std::nullopt);
  EXPECT_EQ(hash_audio(root_ / "missing"), std::nullopt);
}

}  // namespace
}  // namespace tunex::tool
