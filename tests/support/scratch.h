// Test fixtures: a fresh folder per test, the library reset around it, and
// readers for the bytes of the table files.
#ifndef TUNEX_TESTS_SUPPORT_SCRATCH_H_
#define TUNEX_TESTS_SUPPORT_SCRATCH_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/file_names.h"
#include "tunex.h"

namespace tunex::test {

// A new empty folder; removed with its files when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder as the library takes it: with a trailing separator.
  const std::string& folder() const { return folder_; }
  std::string file(const std::string& name) const { return folder_ + name; }
  bool exists(const std::string& name) const;
  std::vector<uint8_t> bytes(const std::string& name) const;
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string folder_;
};

// Every file of a folder, by name.
using FolderBytes = std::map<std::string, std::vector<uint8_t>>;
// The files of `folder` (a path with or without a trailing separator).
FolderBytes snapshot(const std::string& folder);
// Makes `folder` hold exactly `files`: others are removed, these written.
void restore(const std::string& folder, const FolderBytes& files);

// Every how many points a sweep tries, or cases a long table runs: 1
// natively; the runs under the sanitizers, valgrind and Wine take a sample
// (TUNEX_SWEEP_STRIDE).
uint64_t sweep_stride();

// Resets the library before and after each test, with a scratch folder.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the scratch database, expecting success, and reads every list,
  // as the exported operations do first, so that a test may call inner
  // ones; returns the slot.
  int open_scratch();

  ScratchFolder scratch_;
};

// UTF-16 text from ASCII or UTF-8 source text (BMP only is enough for tests,
// surrogate pairs are made for code points above U+FFFF).
std::u16string u16(const std::string& utf8);
// Writes `text` into a fixed field of `units` units, NUL-filled after it.
void set_field(uint16_t* field, size_t units, const std::u16string& text);
std::u16string field_text(const uint16_t* field, size_t units);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_SCRATCH_H_
