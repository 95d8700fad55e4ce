// The on-disk format shared by the three table files: a 20-byte header, one
// descriptor per list, then every list's records back to back in list order.
// All integers are little-endian; the structs below are the bytes themselves.
#ifndef TUNEX_STORAGE_FORMAT_H_
#define TUNEX_STORAGE_FORMAT_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tunex.h"

namespace tunex {

static_assert(std::endian::native == std::endian::little,
              "records are read and written as they lie in memory");

struct TableHeader {
  int32_t file_kind;
  int32_t descriptor_size;
  int32_t list_count;
  int32_t update_in_progress;
  int32_t created;
};
static_assert(sizeof(TableHeader) == 20);
static_assert(offsetof(TableHeader, update_in_progress) == 12);
static_assert(offsetof(TableHeader, created) == 16);

// The first 12 bytes of every descriptor.
struct ListDescriptor {
  uint16_t record_size;
  uint16_t reserved;
  uint32_t count;
  uint32_t offset;
};
static_assert(sizeof(ListDescriptor) == 12);
static_assert(offsetof(ListDescriptor, count) == 4);
static_assert(offsetof(ListDescriptor, offset) == 8);

struct IndexDescriptor {
  ListDescriptor head;
  uint16_t list_kind;
  uint16_t list_flags;
};
static_assert(sizeof(IndexDescriptor) == 16);
static_assert(offsetof(IndexDescriptor, list_kind) == 12);
static_assert(offsetof(IndexDescriptor, list_flags) == 14);

struct AttributeDescriptor {
  ListDescriptor head;
  int32_t free_head;
  uint16_t item_kind;
  uint16_t reserved;
};
static_assert(sizeof(AttributeDescriptor) == 20);
static_assert(offsetof(AttributeDescriptor, free_head) == 12);
static_assert(offsetof(AttributeDescriptor, item_kind) == 16);

struct DetailDescriptor {
  ListDescriptor head;
  int32_t free_head;
  uint32_t play_count;
  uint32_t reserved;
};
static_assert(sizeof(DetailDescriptor) == 24);
static_assert(offsetof(DetailDescriptor, free_head) == 12);
static_assert(offsetof(DetailDescriptor, play_count) == 16);

enum class FileKind : int32_t { kIndex = 1, kAttribute = 2, kDetail = 3 };

// What distinguishes the three files.
struct FileLayout {
  FileKind kind;
  int32_t descriptor_size;
  int32_t list_count;
  uint16_t record_size;
  // Records a chunk made while the image lives holds; 0 for the index file,
  // whose lists are replaced whole instead of grown.
  uint32_t chunk_records;
};

constexpr FileLayout kIndexLayout{FileKind::kIndex, 16, 36, 12, 0};
constexpr FileLayout kAttributeLayout{FileKind::kAttribute, 20, 7, 88, 100};
constexpr FileLayout kDetailLayout{FileKind::kDetail, 24, 1, 384, 1000};

// True when `header` is that of a file of `layout`'s kind; anything else is
// a file this library did not write, which must be neither loaded, moved
// aside nor deleted.
constexpr bool header_of_kind(const TableHeader& header, const FileLayout& layout) {
  return header.file_kind == static_cast<int32_t>(layout.kind) &&
         header.descriptor_size == layout.descriptor_size && header.list_count == layout.list_count;
}

constexpr int kMaxLists = 36;
constexpr int32_t kHeaderSize = sizeof(TableHeader);

// Records are named by a 24-bit index + 1, and the i32 `size` bounds a file.
constexpr int64_t kMaxListRecords = 0xFFFFFF;
constexpr int64_t kMaxFileSize = INT32_MAX;

// The index lists as a new index file holds them: list kind and flags.
struct IndexListDefinition {
  uint16_t list_kind;
  uint16_t list_flags;
};
inline constexpr const IndexListDefinition kIndexListDefinitions[36] = {
    {1, 0x0007},  {1, 0x000B},  {1, 0x0013},  {2, 0x0004},  {3, 0x0004},  {6, 0x0007},
    {4, 0x0004},  {7, 0x0007},  {8, 0x0007},  {5, 0x0004},  {11, 0x0004}, {11, 0x0008},
    {11, 0x0010}, {11, 0x0044}, {11, 0x0048}, {11, 0x0050}, {11, 0x0084}, {11, 0x0088},
    {11, 0x0090}, {11, 0x0404}, {11, 0x0408}, {11, 0x0410}, {11, 0x0104}, {11, 0x0108},
    {11, 0x0110}, {11, 0x0804}, {11, 0x0808}, {11, 0x0810}, {11, 0x1004}, {11, 0x1008},
    {11, 0x1010}, {11, 0x0204}, {11, 0x0208}, {11, 0x0210}, {9, 0x0004},  {10, 0x0004},
};

// True for the lists a rebuild derives from the records; the playlist,
// bookmark, recycle and membership lists are edited entry by entry instead.
constexpr bool is_derived_list(uint16_t kind, uint16_t flags) {
  return kind != KIND_PLAYLIST && kind != KIND_BOOKMARKS && kind != KIND_RECYCLE &&
         (flags & LIST_GROUP_PLAYLIST) == 0;
}

}  // namespace tunex

#endif  // TUNEX_STORAGE_FORMAT_H_
