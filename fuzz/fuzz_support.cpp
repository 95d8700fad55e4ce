#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace tunex::fuzz {

namespace {

// Units that make case-insensitive and path-splitting code work: a letter in
// both cases, the separator, a letter outside ASCII in both cases, a lone
// surrogate and a letter whose case mapping changes its length elsewhere.
// A display name: a title of 64 units at most and its terminator.
constexpr size_t kNameResultUnits = 65;

constexpr uint16_t kAlphabet[] = {'a', 'A', '\\', 0x00E4, 0x00C4, '.', 0xD800, 0x0130};

bool stands_for_itself(uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte == '\\' || byte == ' ';
}

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  root_ = (fs::temp_directory_path() / ("tunex-fuzz-" + std::to_string(random()))).string();
  for (int n = 0; n < 2; ++n) databases_[n] = root_ + "/db" + std::to_string(n) + "/";
  clear();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void TempFolder::clear() const {
  fs::remove_all(root_);
  for (const std::string& database : databases_) fs::create_directories(database);
}

void TempFolder::write(const std::string& path, std::span<const uint8_t> bytes) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void query(int db, ItemId id, int which, bool null_output) {
  uint16_t text[256];
  std::fill(std::begin(text), std::end(text), 0xFFFF);
  uint16_t* out = null_output ? nullptr : text;
  int result = 0;
  size_t bound = std::size(text);
  switch (which) {
    case 0:
      result = TUNEX_get_name(db, id, out);
      bound = kNameResultUnits;
      break;
    case 1:
      result = TUNEX_get_path(db, id, out);
      break;
    case 2:
      result = TUNEX_get_image(db, id, out);
      break;
    default: {
      PropatyView view;
      TUNEX_get_propaty_file(db, id, null_output ? nullptr : &view);
      return;
    }
  }
  const bool wrote = result == 0 || (which != 0 && result == TUNEX_E_PATH_TOO_LONG);
  if (wrote && std::find(text, text + bound, 0) == text + bound) std::abort();
}

uint8_t ByteReader::u8() {
  return empty() ? 0 : bytes_[position_++];
}

uint16_t ByteReader::u16() {
  const uint16_t low = u8();
  return static_cast<uint16_t>(low | u8() << 8);
}

uint32_t ByteReader::u32() {
  const uint32_t low = u16();
  return low | static_cast<uint32_t>(u16()) << 16;
}

std::span<const uint8_t> ByteReader::take(size_t n) {
  const size_t start = std::min(position_, bytes_.size());
  const size_t length = std::min(n, bytes_.size() - start);
  position_ = start + length;
  return bytes_.subspan(start, length);
}

void ByteReader::text(uint16_t* field, size_t units) {
  const uint8_t asked = u8();
  const size_t length = asked == kWholeField ? units : std::min<size_t>(asked, units);
  for (size_t i = 0; i < units; ++i) {
    if (i >= length) {
      field[i] = 0;
      continue;
    }
    const uint8_t byte = u8();
    if (byte >= 0x80) {
      field[i] = u16();
    } else {
      field[i] = stands_for_itself(byte) ? byte : kAlphabet[byte % std::size(kAlphabet)];
    }
  }
}

void ByteWriter::u16(uint16_t value) {
  u8(static_cast<uint8_t>(value));
  u8(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::u32(uint32_t value) {
  u16(static_cast<uint16_t>(value));
  u16(static_cast<uint16_t>(value >> 16));
}

void ByteWriter::append(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::text(const std::string& ascii) {
  u8(static_cast<uint8_t>(ascii.size()));
  for (char c : ascii) u8(static_cast<uint8_t>(c));
}

}  // namespace tunex::fuzz
