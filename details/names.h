// Copying names out of fixed record fields into fixed output fields. A
// source ends at its first NUL or at the end of its field; the copy always
// ends with a NUL inside the destination's room, and nothing after that NUL
// is written.
#ifndef TUNEX_DETAILS_NAMES_H_
#define TUNEX_DETAILS_NAMES_H_

#include <cstddef>
#include <cstdint>

namespace tunex {

// Folders and images are shown by at most this many units of their name.
constexpr size_t kShortNameUnits = 63;

// Copies the text of the `src_units` field `src` into `dst`, which has room
// for `dst_units` units (at least 1): as much of it as fits before the NUL.
// Returns dst.
uint16_t* copy_name(uint16_t* dst, size_t dst_units, const uint16_t* src, size_t src_units);

// The same, keeping at most the first `max_units` units of the text.
uint16_t* copy_name_max(uint16_t* dst, size_t dst_units, const uint16_t* src, size_t src_units,
                        size_t max_units);

}  // namespace tunex

#endif  // TUNEX_DETAILS_NAMES_H_
