// What the fuzz targets share: a folder of their own for the table files,
// the checked browsing and queries, and the encoding by which fuzzer bytes become call arguments (a
// reader for the targets, a writer for the seed generator, kept side by side so that they stay in
// step).
#ifndef TUNEX_FUZZ_FUZZ_SUPPORT_H_
#define TUNEX_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tunex.h"

namespace tunex::fuzz {

// A new folder under the system's temporary folder, removed with its files
// when the object goes. Holds database folders numbered 0 and 1.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Removes every file and makes the two database folders anew, empty.
  void clear() const;
  // Database folder `n` (0 or 1) as the library takes it: with a separator.
  const std::string& database(int n) const { return databases_[n & 1]; }
  void write(const std::string& path, std::span<const uint8_t> bytes) const;

 private:
  std::string root_;
  std::string databases_[2];
};

// Runs query `which` (0 TUNEX_get_name, 1 TUNEX_get_path, 2 TUNEX_get_image,
// 3 TUNEX_get_propaty_file) on `id`, with a null output when asked. Aborts,
// which the fuzzer reports as a finding, when a name or path it returns is
// not terminated within its bounds.
void query(int db, ItemId id, int which, bool null_output);

// Browses every list of kinds 1 to 11 in every order, with the tracks of
// category values too, as a player does; queries every item shown and opens
// a bounded number of them in turn. Returns a digest of the items shown,
// with their marks and names.
uint64_t sweep(int db);

// Writes the database in slot `db` back, browses it, closes it and opens it
// from `folder` again. Aborts when the write-back succeeded but the files
// then fail to open or browse differently, as loaded or once rebuilt.
void expect_round_trip(int db, const std::string& folder);

// Fuzzer bytes read front to back. Past the end every read gives zeros, so
// a decoder never needs to check for the end but to stop its loop.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return position_ >= bytes_.size(); }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // The next `n` bytes, fewer when the input ends.
  std::span<const uint8_t> take(size_t n);
  std::span<const uint8_t> rest() { return take(bytes_.size()); }
  // Fills a text field of `units` units: a length byte, then that many units
  // (see ByteWriter::text), NUL-filled after them. A length of `units` or
  // more, or kWholeField, fills the whole field, leaving it without a
  // terminator.
  void text(uint16_t* field, size_t units);
  static constexpr uint8_t kWholeField = 0xFF;

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// Writes what ByteReader reads.
class ByteWriter {
 public:
  void u8(uint8_t value) { bytes_.push_back(value); }
  void u16(uint16_t value);
  void u32(uint32_t value);
  void append(std::span<const uint8_t> bytes);
  // ASCII text, one byte a unit: letters, digits, '\' and ' ' stand for
  // themselves; the reader also maps other bytes below 0x80 to units of a
  // small alphabet and reads a raw 16-bit unit after an escape byte (0x80 and
  // up), so that mutated names still collide and hit the interesting units.
  void text(const std::string& ascii);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tunex::fuzz

#endif  // TUNEX_FUZZ_FUZZ_SUPPORT_H_
