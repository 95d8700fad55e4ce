#include "file_changes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/format.h"
#include "support/scratch.h"

namespace tunex::bench {
namespace {

// A table file of two lists: 3 records of 8 bytes, then 2 of 40.
constexpr size_t kTable = kHeaderSize + 2 * sizeof(ListDescriptor);
constexpr size_t kFirst = kTable, kSecond = kFirst + 3 * 8, kEnd = kSecond + 2 * 40;

std::vector<uint8_t> table_file() {
  std::vector<uint8_t> bytes(kEnd, 0x5A);
  TableHeader header{};
  header.descriptor_size = sizeof(ListDescriptor);
  header.list_count = 2;
  std::memcpy(bytes.data(), &header, sizeof(header));
  const ListDescriptor lists[2] = {{8, 0, 3, uint32_t{kFirst}}, {40, 0, 2, uint32_t{kSecond}}};
  std::memcpy(bytes.data() + kHeaderSize, lists, sizeof(lists));
  return bytes;
}

// The bytes that differ, the records holding them and their sizes, and the
// index's tail from its first changed byte, for edits of one file.
TEST(FileCopies, CountTheBytesAndTheRecordsThatChanged) {
  const struct {
    const char* what;
    std::vector<size_t> flipped;  // positions whose byte changes
    size_t grown;                 // bytes appended
    int64_t bytes, records, record_bytes, tail;
  } cases[] = {
      {"nothing", {}, 0, 0, 0, 0, 0},
      {"one byte", {kSecond + 41}, 0, 1, 1, 40, int64_t(kEnd - kSecond - 41)},
      {"a run over two records", {kFirst + 7, kFirst + 8}, 0, 2, 2, 16, int64_t(kEnd - kFirst - 7)},
      {"two bytes of one record", {kFirst + 1, kFirst + 5}, 0, 2, 1, 8, int64_t(kEnd - kFirst - 1)},
      {"the header and a record", {12, kSecond}, 0, 2, 2, kHeaderSize + 40, int64_t(kEnd - 12)},
      {"bytes beyond every list", {}, 5, 5, 5, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder scratch;
    const std::string path = scratch.file("DNODE.DAT");
    std::vector<uint8_t> bytes = table_file();
    scratch.write("DNODE.DAT", bytes);
    FileCopies before({path});
    for (const size_t at : c.flipped) bytes[at] ^= 0xFF;
    bytes.resize(bytes.size() + c.grown, 1);
    // Written in place, as an index updated in place is.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    PhaseIo io{};
    before.compare(&io);
    EXPECT_EQ(io.changed_bytes, c.bytes);
    EXPECT_EQ(io.changed_records, c.records);
    EXPECT_EQ(io.changed_record_bytes, c.record_bytes);
    EXPECT_EQ(io.index_record_bytes, c.record_bytes);
    EXPECT_EQ(io.index_tail, c.tail);
    EXPECT_EQ(io.index_replaced, 0);
  }
}

// A file renamed over the index is told apart from one written in place;
// a shorter file counts what it lost as changed.
TEST(FileCopies, TellAReplacedIndexAndALostTail) {
  test::ScratchFolder scratch;
  const std::string path = scratch.file("DNODE.DAT");
  std::vector<uint8_t> bytes = table_file();
  scratch.write("DNODE.DAT", bytes);
  FileCopies before({path});
  bytes.resize(kEnd - 40);
  scratch.write("DNODE.NEW", bytes);
  ASSERT_EQ(std::rename(scratch.file("DNODE.NEW").c_str(), path.c_str()), 0);
  PhaseIo io{};
  before.compare(&io);
  EXPECT_EQ(io.index_replaced, 1);
  EXPECT_EQ(io.changed_bytes, 40);
  EXPECT_EQ(io.index_tail, 0);
}

}  // namespace
}  // namespace tunex::bench
