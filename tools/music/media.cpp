/*
 * Builds small WAV, PNG and BMP files byte by byte in memory. Three builders write their headers
 * and then their samples or pixels through one growing buffer, whose bytes are moved out at the
 * end. WAV and BMP numbers go out little-endian and PNG numbers big-endian, except the two lengths
 * inside the deflate stream.
 */
#include "music/media.h"

#include <cmath>
#include <numbers>
#include <string_view>

namespace tunex::tool {
namespace {

constexpr unsigned kSampleRate = 8000;
constexpr uint32_t kSide = 2;

class Bytes {
 public:
  void u8(uint8_t value) { bytes_.push_back(value); }
  void le16(uint16_t value) {
    u8(value & 0xFF);
    u8(value >> 8);
  }
  void le32(uint32_t value) {
    le16(value & 0xFFFF);
    le16(value >> 16);
  }
  void be32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<uint8_t>(value >> shift));
  }
  void text(std::string_view chars) {
    for (char c : chars) u8(static_cast<uint8_t>(c));
  }
  void append(const std::vector<uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

uint32_t crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    // Bits go through lowest first; 0 minus the low bit is a mask of all ones or zero, so the
    // polynomial is applied when that bit is 1, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void png_chunk(Bytes& out, std::string_view type, const std::vector<uint8_t>& data) {
  Bytes typed;
  typed.text(type);
  typed.append(data);
  // The length counts the data alone, while the checksum covers type and data, hence the separate
  // buffer.
  out.be32(static_cast<uint32_t>(data.size()));
  out.append(typed.bytes());
  out.be32(crc32(typed.bytes()));
}

}  // namespace

std::vector<uint8_t> wav_tone(unsigned hertz, unsigned milliseconds) {
  // Eight samples per millisecond: 250 ms give 2000.
  const uint32_t samples = kSampleRate * milliseconds / 1000;
  Bytes out;
  out.text("RIFF");
  // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  out.le32(36 + samples);
  out.text("WAVEfmt ");
  out.le32(16);
  out.le16(1);  // PCM
  out.le16(1);  // mono
  out.le32(kSampleRate);
  out.le32(kSampleRate);  // bytes per second
  out.le16(1);            // bytes per frame
  out.le16(8);            // bits per sample
  out.text("data");
  out.le32(samples);
  for (uint32_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * hertz * i / kSampleRate;
    // 8-bit PCM is unsigned with silence at 128; the swing of 60 stays within 68 to 188.
    out.u8(static_cast<uint8_t>(128 + 60 * std::sin(phase)));
  }
  return std::move(out.bytes());
}

std::vector<uint8_t> png_image(Colour colour) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < kSide; ++y) {
    rows.push_back(0);  // no filter
    for (uint32_t x = 0; x < kSide; ++x)
      rows.insert(rows.end(), {colour.red, colour.green, colour.blue});
  }
  Bytes header;
  header.be32(kSide);
  header.be32(kSide);
  header.append({8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
  Bytes zlib;
  zlib.append({0x78, 0x01, 0x01});  // zlib header; one final stored block
  zlib.le16(static_cast<uint16_t>(rows.size()));
  // A stored block repeats its length with the bits flipped: two rows of 7 bytes give 14, then
  // 0xFFF1.
  zlib.le16(static_cast<uint16_t>(~rows.size()));
  zlib.append(rows);
  zlib.be32(adler32(rows));

  Bytes out;
  out.append({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  png_chunk(out, "IHDR", header.bytes());
  png_chunk(out, "IDAT", zlib.bytes());
  png_chunk(out, "IEND", {});
  return std::move(out.bytes());
}

std::vector<uint8_t> bmp_image(Colour colour) {
  // Rows are padded to a multiple of four bytes: 6 become 8, so the pixels take 16 and the file
  // 70.
  const uint32_t row_bytes = (kSide * 3 + 3) / 4 * 4;
  const uint32_t pixel_bytes = row_bytes * kSide;
  Bytes out;
  out.text("BM");
  out.le32(14 + 40 + pixel_bytes);
  out.le32(0);
  out.le32(14 + 40);
  out.le32(40);
  out.le32(kSide);
  out.le32(kSide);
  out.le16(1);   // planes
  out.le16(24);  // bits per pixel
  out.le32(0);   // no compression
  out.le32(pixel_bytes);
  out.le32(2835);  // 72 dpi
  out.le32(2835);
  out.le32(0);
  out.le32(0);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) out.append({colour.blue, colour.green, colour.red});
    for (uint32_t pad = kSide * 3; pad < row_bytes; ++pad) out.u8(0);
  }
  return std::move(out.bytes());
}

}  // namespace tunex::tool
