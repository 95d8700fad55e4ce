// A category value or a playlist as the attribute file stores it.
#ifndef TUNEX_ATTRIBUTES_ATTRIBUTE_RECORD_H_
#define TUNEX_ATTRIBUTES_ATTRIBUTE_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "tunex.h"

namespace tunex {

constexpr size_t kAttributeNameUnits = 32;
constexpr int kPlaylistList = 3;  // attribute list of KIND_PLAYLIST

struct AttributeRecord {
  int32_t level;      // 1 to 3 in use; 0 free or handed out and not yet filled
  ItemId parent_id;   // the value it lies under; 0 at level 1
  int32_t ref_count;  // tracks of a leaf, values under an inner one, playlist members
  int32_t next_free;  // free slots: next free index, -1 at the end; in use: -1
  uint32_t reserved;
  uint16_t name[kAttributeNameUnits];  // no NUL when all 32 units are used
  ItemId image_id;
};
static_assert(sizeof(AttributeRecord) == 88);
static_assert(offsetof(AttributeRecord, parent_id) == 4);
static_assert(offsetof(AttributeRecord, ref_count) == 8);
static_assert(offsetof(AttributeRecord, next_free) == 12);
static_assert(offsetof(AttributeRecord, reserved) == 16);
static_assert(offsetof(AttributeRecord, name) == 20);
static_assert(offsetof(AttributeRecord, image_id) == 84);

// True for the kinds that have an attribute list of their own: the category
// values and the playlists (2..8).
constexpr bool is_attribute_kind(uint32_t kind_byte) {
  return kind_byte >= KIND_TOP && kind_byte <= KIND_TOP_MID_LOW;
}

// The attribute list of a category or playlist kind byte (2..8).
constexpr int attribute_list_of(uint32_t kind_byte) {
  return static_cast<int>(kind_byte) - 2;
}

}  // namespace tunex

#endif  // TUNEX_ATTRIBUTES_ATTRIBUTE_RECORD_H_
