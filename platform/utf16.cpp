/*
 * Measures, copies and splits text held as 16-bit units; all lengths count units, not characters.
 */
#include "platform/utf16.h"

#include <algorithm>

namespace tunex::platform {

namespace {

constexpr uint16_t kSeparator = 0x005C;

}  // namespace

size_t u16_length(const uint16_t* text, size_t max_units) {
  size_t n = 0;
  while (n < max_units && text[n] != 0) n++;
  return n;
}

// The terminator comes on top of max_units, so dst needs room for one unit more.
size_t u16_copy(uint16_t* dst, const uint16_t* src, size_t max_units) {
  const size_t n = u16_length(src, max_units);
  std::copy_n(src, n, dst);
  dst[n] = 0;
  return n;
}

bool u16_next_component(const uint16_t* text, size_t length, size_t* cursor, size_t* start,
                        size_t* size) {
  size_t i = *cursor;
  while (i < length && text[i] == kSeparator) i++;
  if (i >= length) {
    *cursor = length;
    return false;
  }
  const size_t begin = i;
  while (i < length && text[i] != kSeparator) i++;
  *start = begin;
  *size = i - begin;
  *cursor = i;
  return true;
}

}  // namespace tunex::platform
