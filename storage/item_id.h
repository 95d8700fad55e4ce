// Helpers on ItemId: the kind in the high byte, index + 1 in the low 24 bits.
#ifndef TUNEX_STORAGE_ITEM_ID_H_
#define TUNEX_STORAGE_ITEM_ID_H_

#include <cstdint>

#include "tunex.h"

namespace tunex {

// The global index an id names; -1 for a low part of 0, which names nothing.
inline int32_t index_of(ItemId id) {
  return static_cast<int32_t>(id & 0xFFFFFF) - 1;
}
inline uint8_t kind_of(ItemId id) {
  return static_cast<uint8_t>(id >> 24);
}
inline ItemId make_id(uint32_t kind_byte, int32_t index) {
  return (kind_byte << 24) + static_cast<uint32_t>(index) + 1;
}
// True for the kinds whose ids name attribute records (2 to 10; the bookmark
// and recycle kinds name lists that have none); the others name detail records.
inline bool names_attribute(uint32_t kind_byte) {
  return kind_byte >= KIND_TOP && kind_byte <= KIND_RECYCLE;
}
// The kind word of a detail record: the kind byte in the high byte.
inline uint32_t kind_word(uint32_t kind_byte) {
  return kind_byte << 24;
}

constexpr uint32_t kFolderWord = KIND_FOLDER << 24;
constexpr uint32_t kTrackWord = KIND_TRACK << 24;
constexpr uint32_t kImageWord = KIND_IMAGE << 24;
constexpr uint32_t kFreeWord = KIND_FREE << 24;

}  // namespace tunex

#endif  // TUNEX_STORAGE_ITEM_ID_H_
