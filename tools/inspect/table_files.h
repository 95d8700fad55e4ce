// The three table files of a catalogue read straight from disk, record by
// record, for the commands that look at the files themselves. Reading never
// fails on a damaged file: whatever the file holds is taken, and what it
// lacks is missing; the check tells the two apart.
#ifndef TUNEX_TOOLS_INSPECT_TABLE_FILES_H_
#define TUNEX_TOOLS_INSPECT_TABLE_FILES_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "index/index_entry.h"
#include "storage/file_names.h"
#include "storage/format.h"
#include "tunex.h"

// The tool reads the files with the library's own record layouts and list
// table; it calls the library only through the public interface.
namespace tunex::tool {

// The decoded forms below are the tool's own, with every field widened and
// named, so they bear names of their own beside the library's byte layouts.
struct FileShape {
  const char* name;
  int32_t file_kind;
  int32_t descriptor_size;
  int32_t list_count;
  uint16_t record_size;
};

constexpr FileShape shape_of(const char* name, const FileLayout& layout) {
  return {name, static_cast<int32_t>(layout.kind), layout.descriptor_size, layout.list_count,
          layout.record_size};
}

inline constexpr FileShape kIndexShape = shape_of(kIndexFileName, kIndexLayout);
inline constexpr FileShape kAttributeShape = shape_of(kAttributeFileName, kAttributeLayout);
inline constexpr FileShape kDetailShape = shape_of(kDetailFileName, kDetailLayout);

struct HeaderFields {
  int32_t file_kind = 0;
  int32_t descriptor_size = 0;
  int32_t list_count = 0;
  int32_t update_in_progress = 0;
  int32_t created = 0;
};

// One list's descriptor; the fields after `offset` are those of the file's kind.
struct DescriptorFields {
  uint16_t record_size = 0;
  uint32_t count = 0;
  uint32_t offset = 0;
  uint16_t list_kind = 0;   // index file
  uint16_t list_flags = 0;  // index file
  int32_t free_head = -1;   // attribute and detail file
  uint16_t item_kind = 0;   // attribute file
  uint32_t play_count = 0;  // detail file
};

struct FileContents {
  const FileShape* layout = nullptr;
  bool present = false;
  std::vector<uint8_t> bytes;
  bool header_complete = false;
  HeaderFields header;
  // The descriptors that the file holds in full, read with the layout's sizes.
  std::vector<DescriptorFields> descriptors;
  // Offsets in `bytes` of every list's records, laid back to back behind the
  // descriptor table as the library loads them; a list that the end of the
  // file cuts short has only the records that are there.
  std::vector<std::vector<size_t>> records;

  size_t descriptor_table_end() const {
    return 20 + static_cast<size_t>(layout->list_count) * layout->descriptor_size;
  }
};

// The three files with their records decoded: `lists` has one entry array per
// index list read, `values` one record array per attribute list, `items` the
// detail list.
struct CatalogueFiles {
  FileContents index;
  FileContents attributes;
  FileContents details;
  std::vector<std::vector<IndexEntry>> lists;
  std::vector<std::vector<AttributeRecord>> values;
  std::vector<DetailRecord> items;
};

FileContents read_table_file(const std::filesystem::path& path, const FileShape& layout);
CatalogueFiles read_catalogue_files(const std::filesystem::path& folder);

IndexEntry index_entry_at(const uint8_t* bytes);
AttributeRecord attribute_record_at(const uint8_t* bytes);
DetailRecord detail_record_at(const uint8_t* bytes);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_INSPECT_TABLE_FILES_H_
