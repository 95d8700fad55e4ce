// A catalogue's three table files read as they lie on disk, record by record,
// for the commands that look at the files themselves: check, dump, stats,
// find, the scan's inventory and repair. Reading never fails on a damaged
// file: whatever the file holds is taken, and what it lacks is missing; the
// caller tells the two apart. Nothing here opens a catalogue or writes to one.
#ifndef TUNEX_INSPECTION_CATALOGUE_FILES_H_
#define TUNEX_INSPECTION_CATALOGUE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "index/index_entry.h"
#include "storage/file_names.h"
#include "storage/format.h"
#include "tunex.h"

namespace tunex::inspection {

// One of the three files: its name in the catalogue folder and its layout.
struct TableShape {
  const char* name;
  const FileLayout& layout;
};

inline constexpr TableShape kIndexShape{kIndexFileName, kIndexLayout};
inline constexpr TableShape kAttributeShape{kAttributeFileName, kAttributeLayout};
inline constexpr TableShape kDetailShape{kDetailFileName, kDetailLayout};

// One list's descriptor with the fields of every file's kind side by side;
// those that the file's kind lacks keep the values given here.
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
  const TableShape* shape = nullptr;
  bool present = false;
  std::vector<uint8_t> bytes;
  bool header_complete = false;
  TableHeader header{};
  // The descriptors that the file holds in full, read with the shape's sizes.
  std::vector<DescriptorFields> descriptors;
  // Offsets in `bytes` of every list's records, laid back to back behind the
  // descriptor table as the library loads them; a list that the end of the
  // file cuts short has only the records that are there.
  std::vector<std::vector<size_t>> records;

  // Where the shape's descriptor table ends, whatever the file's length.
  size_t descriptor_table_end() const;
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

FileContents read_table_file(const std::filesystem::path& path, const TableShape& shape);
CatalogueFiles read_catalogue_files(const std::filesystem::path& folder);

// The path of items[index] into `path` (room for kPathUnits units), by the
// rule TUNEX_get_path follows, so with its results: a free record, or a
// parent that the file does not hold, is TUNEX_E_NOT_FOUND.
int item_path(const CatalogueFiles& files, uint32_t index, uint16_t* path);

}  // namespace tunex::inspection

#endif  // TUNEX_INSPECTION_CATALOGUE_FILES_H_
