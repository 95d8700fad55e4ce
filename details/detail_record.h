// A folder, track or image as the detail file stores it.
#ifndef TUNEX_DETAILS_DETAIL_RECORD_H_
#define TUNEX_DETAILS_DETAIL_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "tunex.h"

namespace tunex {

constexpr int kDetailList = 0;  // the detail file's only list
constexpr size_t kNameUnits = 86;
constexpr size_t kTitleUnits = 64;
constexpr size_t kCategoryUnits = 32;
constexpr size_t kPathUnits = 256;

struct DetailRecord {
  uint32_t kind;  // kind word: kind byte << 24; 0xFF000000 for a free slot
  int32_t depth;  // 1 at the top level; 0 only in a fresh or free slot
  ItemId parent;  // ROOT_ID at the top level
  uint32_t child_count;
  int32_t next_free;  // free slots: next free index, -1 at the end; live: -1
  uint32_t key32;
  uint16_t name[kNameUnits];
  uint16_t title[kTitleUnits];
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
  uint32_t marks;  // playlist entries in the low 16 bits, MARK_* bits above
};
static_assert(sizeof(DetailRecord) == 384);
static_assert(offsetof(DetailRecord, depth) == 4);
static_assert(offsetof(DetailRecord, parent) == 8);
static_assert(offsetof(DetailRecord, child_count) == 12);
static_assert(offsetof(DetailRecord, next_free) == 16);
static_assert(offsetof(DetailRecord, key32) == 20);
static_assert(offsetof(DetailRecord, name) == 24);
static_assert(offsetof(DetailRecord, title) == 196);
static_assert(offsetof(DetailRecord, mid_id) == 324);
static_assert(offsetof(DetailRecord, low_id) == 328);
static_assert(offsetof(DetailRecord, top_id) == 332);
static_assert(offsetof(DetailRecord, image_id) == 336);
static_assert(offsetof(DetailRecord, top_mid_id) == 340);
static_assert(offsetof(DetailRecord, mid_low_id) == 344);
static_assert(offsetof(DetailRecord, top_mid_low_id) == 348);
static_assert(offsetof(DetailRecord, extra1) == 352);
static_assert(offsetof(DetailRecord, extra5) == 368);
static_assert(offsetof(DetailRecord, key16) == 372);
static_assert(offsetof(DetailRecord, extra6) == 374);
static_assert(offsetof(DetailRecord, reserved) == 376);
static_assert(offsetof(DetailRecord, marks) == 380);

}  // namespace tunex

#endif  // TUNEX_DETAILS_DETAIL_RECORD_H_
