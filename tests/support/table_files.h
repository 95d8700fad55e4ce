// Builds the bytes of table files for tests that need a database in a state
// the library would take long to reach, or a file it would never write.
#ifndef TUNEX_TESTS_SUPPORT_TABLE_FILES_H_
#define TUNEX_TESTS_SUPPORT_TABLE_FILES_H_

#include <cstdint>
#include <vector>

#include "storage/format.h"

namespace tunex::test {

// One list of a file: its records' bytes (a multiple of the record size).
struct ListBytes {
  std::vector<uint8_t> records;
  int32_t free_head = -1;  // attribute and detail files
};

// A table file of `layout` with the given lists (missing ones empty), laid out
// back to back as the library writes it. Index lists get their default kinds.
std::vector<uint8_t> table_file(const FileLayout& layout, const std::vector<ListBytes>& lists);

// `count` zeroed records of `layout`'s size.
std::vector<uint8_t> zero_records(const FileLayout& layout, uint32_t count);

// Little-endian field access into file bytes.
uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t offset);
void write_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_TABLE_FILES_H_
