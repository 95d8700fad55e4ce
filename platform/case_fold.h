// Simple case folding of one code point, as the POSIX name comparison folds
// names. Header-only so that the tool, which groups file names the way the
// library compares them, folds with the very same table.
#ifndef TUNEX_PLATFORM_CASE_FOLD_H_
#define TUNEX_PLATFORM_CASE_FOLD_H_

#include <cstdint>

namespace tunex::platform {
namespace case_fold_table {
#include "platform/case_fold_table.inc"
}  // namespace case_fold_table

// Surrogates and unlisted code points fold to themselves.
inline uint32_t fold_code_point(uint32_t c) {
  using namespace case_fold_table;
  if (c >= kFoldLimit) return c;
  const uint32_t block = kFoldBlock[c >> kFoldShift];
  const uint32_t slot = kFoldSlot[(block << kFoldShift) | (c & ((1u << kFoldShift) - 1))];
  return c + static_cast<uint32_t>(kFoldDelta[slot]);
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_CASE_FOLD_H_
