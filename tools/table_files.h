// The three table files of a catalogue read straight from disk, record by
// record, for the commands that look at the files themselves. Reading never
// fails on a damaged file: whatever the file holds is taken, and what it
// lacks is missing; the check tells the two apart.
#ifndef TUNEX_TOOLS_TABLE_FILES_H_
#define TUNEX_TOOLS_TABLE_FILES_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tunex.h"

namespace tunex::tool {

struct FileLayout {
  const char* name;
  int32_t file_kind;
  int32_t descriptor_size;
  int32_t list_count;
  uint16_t record_size;
};

inline constexpr FileLayout kIndexLayout{"DNODE.DAT", 1, 16, 36, 12};
inline constexpr FileLayout kAttributeLayout{"DATALST.DAT", 2, 20, 7, 88};
inline constexpr FileLayout kDetailLayout{"DATADTL.DAT", 3, 24, 1, 384};

// The kind and flags of each of the 36 index lists, as every index file has them.
struct IndexListShape {
  uint16_t kind;
  uint16_t flags;
};

inline constexpr IndexListShape kIndexLists[36] = {
    {1, 0x0007},  {1, 0x000B},  {1, 0x0013},  {2, 0x0004},  {3, 0x0004},  {6, 0x0007},
    {4, 0x0004},  {7, 0x0007},  {8, 0x0007},  {5, 0x0004},  {11, 0x0004}, {11, 0x0008},
    {11, 0x0010}, {11, 0x0044}, {11, 0x0048}, {11, 0x0050}, {11, 0x0084}, {11, 0x0088},
    {11, 0x0090}, {11, 0x0404}, {11, 0x0408}, {11, 0x0410}, {11, 0x0104}, {11, 0x0108},
    {11, 0x0110}, {11, 0x0804}, {11, 0x0808}, {11, 0x0810}, {11, 0x1004}, {11, 0x1008},
    {11, 0x1010}, {11, 0x0204}, {11, 0x0208}, {11, 0x0210}, {9, 0x0004},  {10, 0x0004},
};

// Lists that only a rebuild writes; the others (playlists, playlist members,
// bookmarks, recycle list) are edited entry by entry.
inline bool is_derived_list(const IndexListShape& list) {
  return list.kind != 5 && list.kind != 9 && list.kind != 10 && (list.flags & 0x0200) == 0;
}

struct TableHeader {
  int32_t file_kind = 0;
  int32_t descriptor_size = 0;
  int32_t list_count = 0;
  int32_t update_in_progress = 0;
  int32_t created = 0;
};

// One list's descriptor; the fields after `offset` are those of the file's kind.
struct ListDescriptor {
  uint16_t record_size = 0;
  uint32_t count = 0;
  uint32_t offset = 0;
  uint16_t list_kind = 0;   // index file
  uint16_t list_flags = 0;  // index file
  int32_t free_head = -1;   // attribute and detail file
  uint16_t item_kind = 0;   // attribute file
  uint32_t play_count = 0;  // detail file
};

struct TableFile {
  const FileLayout* layout = nullptr;
  bool present = false;
  std::vector<uint8_t> bytes;
  bool header_complete = false;
  TableHeader header;
  // The descriptors that the file holds in full, read with the layout's sizes.
  std::vector<ListDescriptor> descriptors;
  // Offsets in `bytes` of every list's records, laid back to back behind the
  // descriptor table as the library loads them; a list that the end of the
  // file cuts short has only the records that are there.
  std::vector<std::vector<size_t>> records;

  size_t descriptor_table_end() const {
    return 20 + static_cast<size_t>(layout->list_count) * layout->descriptor_size;
  }
};

struct IndexEntry {
  int32_t level;
  uint32_t group_key;
  ItemId item_id;
};

struct AttributeRecord {
  int32_t level;
  uint32_t parent_id;
  int32_t ref_count;
  int32_t next_free;
  uint32_t reserved;
  uint16_t name[32];
  ItemId image_id;
};

struct DetailRecord {
  uint32_t kind;
  int32_t depth;
  ItemId parent;
  uint32_t child_count;
  int32_t next_free;
  uint32_t key32;
  uint16_t name[86];
  uint16_t title[64];
  ItemId mid_id;
  ItemId low_id;
  ItemId top_id;
  ItemId image_id;
  ItemId top_mid_id;
  ItemId mid_low_id;
  ItemId top_mid_low_id;
  uint32_t extra1;
  uint32_t extra2;
  uint32_t extra3;
  uint32_t extra4;
  uint32_t extra5;
  uint16_t key16;
  uint16_t extra6;
  uint32_t reserved;
  uint32_t marks;
};

// The three files with their records decoded: `lists` has one entry array per
// index list read, `values` one record array per attribute list, `items` the
// detail list.
struct CatalogueFiles {
  TableFile index;
  TableFile attributes;
  TableFile details;
  std::vector<std::vector<IndexEntry>> lists;
  std::vector<std::vector<AttributeRecord>> values;
  std::vector<DetailRecord> items;
};

TableFile read_table_file(const std::filesystem::path& path, const FileLayout& layout);
CatalogueFiles read_catalogue_files(const std::filesystem::path& folder);

IndexEntry index_entry_at(const uint8_t* bytes);
AttributeRecord attribute_record_at(const uint8_t* bytes);
DetailRecord detail_record_at(const uint8_t* bytes);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TABLE_FILES_H_
