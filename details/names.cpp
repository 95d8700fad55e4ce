/*
 * Cuts names to the room of their destination, with the limited copy expressed as a plain copy
 * into a smaller field.
 */
#include "details/names.h"

#include <algorithm>

#include "platform/utf16.h"

namespace tunex {

uint16_t* copy_name(uint16_t* dst, size_t dst_units, const uint16_t* src, size_t src_units) {
  // One unit is kept back for the NUL; dst_units of 0 would wrap round to a huge limit.
  platform::u16_copy(dst, src, std::min(src_units, dst_units - 1));
  return dst;
}

uint16_t* copy_name_max(uint16_t* dst, size_t dst_units, const uint16_t* src, size_t src_units,
                        size_t max_units) {
  // A limit of 63 makes the room 64 units, the last for the NUL.
  return copy_name(dst, std::min(dst_units, max_units + 1), src, src_units);
}

}  // namespace tunex
