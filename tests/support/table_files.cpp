/*
 * Builds a table file in memory: a header, one descriptor per list, then the records of the lists
 * back to back. Each descriptor is filled just before its list's records are appended, so the
 * file's length at that moment is the list's offset. The 32-bit helpers copy in the machine's own
 * byte order and check no bounds, so offset + 4 must lie within the bytes.
 */
#include "support/table_files.h"

#include <cstring>

namespace tunex::test {

std::vector<uint8_t> zero_records(const FileLayout& layout, uint32_t count) {
  return std::vector<uint8_t>(size_t{count} * layout.record_size, 0);
}

uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

void write_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

std::vector<uint8_t> table_file(const FileLayout& layout, const std::vector<ListBytes>& lists) {
  const size_t descriptors = size_t(layout.list_count) * size_t(layout.descriptor_size);
  std::vector<uint8_t> file(kHeaderSize + descriptors, 0);
  write_u32(file, 0, static_cast<uint32_t>(layout.kind));
  write_u32(file, 4, static_cast<uint32_t>(layout.descriptor_size));
  write_u32(file, 8, static_cast<uint32_t>(layout.list_count));
  for (int list = 0; list < layout.list_count; ++list) {
    const size_t d = kHeaderSize + size_t(list) * size_t(layout.descriptor_size);
    // Stands in for a list the caller left out: no records, and a free_head of -1.
    const ListBytes empty;
    const ListBytes& bytes = size_t(list) < lists.size() ? lists[size_t(list)] : empty;
    const auto count = static_cast<uint32_t>(bytes.records.size() / layout.record_size);
    // The record size takes two bytes, low one first: 384 is stored as 0x80, 0x01.
    file[d] = static_cast<uint8_t>(layout.record_size);
    file[d + 1] = static_cast<uint8_t>(layout.record_size >> 8);
    write_u32(file, d + 4, count);
    // An empty list gets offset 0, not the place where its records would have started.
    write_u32(file, d + 8, count == 0 ? 0 : static_cast<uint32_t>(file.size()));
    if (layout.kind == FileKind::kIndex) {
      // The list's kind fills the low 16 bits and its flags the high 16.
      write_u32(file, d + 12,
                uint32_t{kIndexListDefinitions[list].list_kind} |
                    uint32_t{kIndexListDefinitions[list].list_flags} << 16);
    } else {
      write_u32(file, d + 12, static_cast<uint32_t>(bytes.free_head));
      if (layout.kind == FileKind::kAttribute) write_u32(file, d + 16, uint32_t(2 + list));
    }
    file.insert(file.end(), bytes.records.begin(), bytes.records.end());
  }
  return file;
}

}  // namespace tunex::test
