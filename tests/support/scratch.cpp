/*
 * Gives tests a private folder on disk, whole-folder copies taken out and put back as bytes, and
 * UTF-16 text for fixed record fields. LibraryTest owns one ScratchFolder, and TearDown shuts the
 * library down before that member's destructor deletes the folder. A test opens its database
 * through open_scratch, after SetUp has cleared the fault state and started the library. snapshot
 * and restore share the file helpers here, so a folder can be returned to an earlier state as
 * often as a test needs.
 */
#include "support/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/fault.h"
#include "slots/slots.h"

namespace fs = std::filesystem;

namespace tunex::test {

// The trailing slash matters: file() only concatenates, so without it names would run into the
// folder's own name.
ScratchFolder::ScratchFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path() / ("tunex-" + std::to_string(random()));
  fs::create_directories(base);
  folder_ = base.string() + "/";
}

// The error_code overload keeps a failed removal from throwing out of a destructor, which would
// end the whole test run.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool ScratchFolder::exists(const std::string& name) const {
  return fs::exists(file(name));
}

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::vector<uint8_t> ScratchFolder::bytes(const std::string& name) const {
  return read_bytes(file(name));
}

void ScratchFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  write_bytes(file(name), bytes);
}

// Unset, non-numeric, zero and negative values all give 1, so a loop that steps by the result
// always advances.
uint64_t sweep_stride() {
  const char* text = std::getenv("TUNEX_SWEEP_STRIDE");
  const long stride = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
  return stride > 0 ? uint64_t(stride) : 1;
}

FolderBytes snapshot(const std::string& folder) {
  FolderBytes files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_bytes(entry.path());
  }
  return files;
}

// Strays go first; the files kept are then truncated and rewritten, so a file that had grown loses
// its tail.
void restore(const std::string& folder, const FolderBytes& files) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!files.count(entry.path().filename().string())) fs::remove_all(entry.path());
  }
  for (const auto& [name, bytes] : files) write_bytes(fs::path(folder) / name, bytes);
}

void LibraryTest::SetUp() {
  platform::fault_clear();
  platform::fault_forget_flush_failures();
  TUNEX_init(0);
}

void LibraryTest::TearDown() {
  platform::fault_clear();
  TUNEX_destroy();
}

int LibraryTest::open_scratch() {
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch_.folder().c_str(), &db), 0);
  // EXPECT records a failure but lets the function go on, so the slot is tested before it is
  // dereferenced.
  if (DbSlot* slot = open_slot(db)) {
    EXPECT_EQ(load_files(*slot, kAllFiles), 0);
  }
  return db;
}

std::u16string u16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = c;
    // The lead byte gives the number of continuation bytes and the mask for its own bits. For C3
    // A9, extra is 1, the mask is 0x1F, and (3 << 6) | 0x29 gives U+00E9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) code = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

void set_field(uint16_t* field, size_t units, const std::u16string& text) {
  // Longer text is cut at `units`, and text that fills the field leaves no NUL, which is why
  // field_text also stops at `units`.
  for (size_t i = 0; i < units; ++i) field[i] = i < text.size() ? text[i] : 0;
}

std::u16string field_text(const uint16_t* field, size_t units) {
  std::u16string out;
  for (size_t i = 0; i < units && field[i] != 0; ++i)
    out.push_back(static_cast<char16_t>(field[i]));
  return out;
}

}  // namespace tunex::test
