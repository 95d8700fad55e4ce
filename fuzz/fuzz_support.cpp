/*
 * Turns fuzzer bytes into call arguments and checks the library's answers, aborting on a broken
 * one so that the fuzzer reports it. A sweep walks list views through cursors, hashes the raw
 * bytes of each item shown and runs the queries on a limited number of them. The round trip sweeps
 * once before the slot is closed and once after the reopen, so whatever feeds the digest has to
 * come out the same for equal catalogues. The writer mirrors the reader, least significant byte
 * first, and the two must change together.
 */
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
  // The error_code overload keeps a failed removal from throwing out of the destructor; clear()
  // lets it throw, so no input runs on leftover files.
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
  // With no terminator in the buffer beforehand, a zero found later was written by the call. A
  // null output leaves it so, and a result of 0 then aborts too: the name, path and image calls
  // have to refuse null.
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
  // A path or image query that reports TUNEX_E_PATH_TOO_LONG must still have left terminated text;
  // a name query is checked on success alone.
  const bool wrote = result == 0 || (which != 0 && result == TUNEX_E_PATH_TOO_LONG);
  if (wrote && std::find(text, text + bound, 0) == text + bound) std::abort();
}

namespace {

constexpr int kOrders[] = {LIST_ORDER_NAME, LIST_ORDER_KEY32, LIST_ORDER_KEY16};
// Items queried and views opened on items per sweep, so that a catalogue
// with many entries still browses quickly.
constexpr int kItemQueries = 256;
constexpr int kItemViews = 48;

// The bit that asks a category value for its tracks rather than its
// sub-values; 0 for the kinds that have only one kind of contents.
int tracks_bit(ItemId id) {
  switch (id >> 24) {
    case KIND_TOP:
      return LIST_GROUP_TOP;
    case KIND_MID:
      return LIST_GROUP_MID;
    case KIND_TOP_MID:
      return LIST_GROUP_TOP_MID;
    default:
      return 0;
  }
}

class Browser {
 public:
  explicit Browser(int db) : db_(db) {}

  uint64_t sweep() {
    for (ItemId kind = KIND_FOLDER; kind <= KIND_TRACK; ++kind) {
      for (int order : kOrders) {
        view(kind << 24, order, true);
        if (tracks_bit(kind << 24) != 0) view(kind << 24, order | tracks_bit(kind << 24), true);
      }
    }
    return digest_;
  }

 private:
  // Pages through one view: a short page of ids first, then pages with
  // names to the end.
  void view(ItemId id, int flags, bool open_items) {
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    if (TUNEX_open_folder(db_, id, flags, &count, &cursor) != 0) return;
    FolderItem items[3] = {};
    uint32_t n = std::size(items);
    TUNEX_find_folder(db_, cursor, &n, items);
    for (uint32_t i = 0; i < n; ++i) shown(&items[i], sizeof(items[i]), items[i].id, false);
    FolderItem2 named[8];
    do {
      n = std::size(named);
      // The digest covers whole structs, so fields the library leaves unwritten must hold zeros,
      // not the previous page's contents.
      std::fill(std::begin(named), std::end(named), FolderItem2{});
      TUNEX_find_folder2(db_, cursor, &n, named);
      for (uint32_t i = 0; i < n; ++i) shown(&named[i], sizeof(named[i]), named[i].id, open_items);
    } while (n > 0);
    TUNEX_close_folder(db_, cursor);
  }

  void shown(const void* item, size_t size, ItemId id, bool open_item) {
    for (size_t i = 0; i < size; ++i) {
      digest_ = (digest_ ^ static_cast<const uint8_t*>(item)[i]) * kFnvPrime;
    }
    if (queries_ > 0) {
      --queries_;
      for (int which = 0; which < 4; ++which) query(db_, id, which, false);
    }
    for (int order : kOrders) {
      // Nested views pass false for open_item, which ends the recursion after one level. At three
      // orders an item, the 48 views last for 16 items over the whole sweep.
      if (!open_item || budget_ == 0) return;
      --budget_;
      view(id, order | tracks_bit(id), false);
    }
  }

  static constexpr uint64_t kFnvPrime = 1099511628211u;
  int db_;
  int queries_ = kItemQueries;
  int budget_ = kItemViews;
  uint64_t digest_ = 14695981039346656037u;
};

}  // namespace

uint64_t sweep(int db) {
  return Browser(db).sweep();
}

void expect_round_trip(int db, const std::string& folder) {
  const int written = TUNEX_update(db);
  const uint64_t shown = sweep(db);
  TUNEX_close(db);
  if (TUNEX_open(folder.c_str(), &db) != 0) {
    // A failed open is excused when the write-back failed as well, since the files may then be
    // incomplete.
    if (written == 0) std::abort();
    return;
  }
  const bool same = sweep(db) == shown;
  TUNEX_close(db);
  if (written == 0 && !same) std::abort();
}

uint8_t ByteReader::u8() {
  return empty() ? 0 : bytes_[position_++];
}

uint16_t ByteReader::u16() {
  // Read in a statement of its own because the operands of | have no fixed order of evaluation;
  // bytes 0x34 0x12 give 0x1234.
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
  // kWholeField is what fills a 256-unit field: as a plain length, 255 would leave room for a
  // terminator.
  const size_t length = asked == kWholeField ? units : std::min<size_t>(asked, units);
  for (size_t i = 0; i < units; ++i) {
    if (i >= length) {
      field[i] = 0;
      continue;
    }
    // A unit takes one byte, or three with an escape. Past the end each byte is 0, which maps to
    // 'a', so a length of 4 with only x left gives xaaa.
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
  // The length has to stay below 255, which the reader takes as kWholeField.
  u8(static_cast<uint8_t>(ascii.size()));
  for (char c : ascii) u8(static_cast<uint8_t>(c));
}

}  // namespace tunex::fuzz
