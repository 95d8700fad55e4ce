#include "platform/case_fold.h"
#include "platform/utf16.h"

namespace tunex::platform {

namespace {

#include "platform/case_fold_table.inc"

// Simple case folding of one code point; surrogates fold to themselves.
inline uint32_t fold(uint32_t c) {
  if (c >= kFoldLimit) return c;
  const uint32_t block = kFoldBlock[c >> kFoldShift];
  const uint32_t slot = kFoldSlot[(block << kFoldShift) | (c & ((1u << kFoldShift) - 1))];
  return c + static_cast<uint32_t>(kFoldDelta[slot]);
}

inline bool is_high_surrogate(uint32_t u) {
  return (u & 0xFC00) == 0xD800;
}
inline bool is_low_surrogate(uint32_t u) {
  return (u & 0xFC00) == 0xDC00;
}

// The code point starting at text[i]; an unpaired surrogate is itself.
inline uint32_t code_point_at(const uint16_t* text, size_t length, size_t i) {
  const uint32_t u = text[i];
  if (is_high_surrogate(u) && i + 1 < length && is_low_surrogate(text[i + 1])) {
    return 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  return u;
}

inline uint32_t fold_ascii(uint32_t u) {
  return u - 'A' < 26 ? u + 32 : u;
}

}  // namespace

// Folding keeps BMP code points in the BMP and supplementary ones outside it
// (the generator checks this), so equal names have equal lengths in units,
// and a mismatch in how many units a code point takes is a mismatch in the
// folded code points: both names can be walked with one index.
bool names_equal_ignore_case(const uint16_t* a, size_t a_length, const uint16_t* b,
                             size_t b_length) {
  if (a_length != b_length) return false;
  size_t i = 0;
  while (i < a_length) {
    const uint32_t ua = a[i];
    const uint32_t ub = b[i];
    if ((ua | ub) < 0x80) {
      if (fold_ascii(ua) != fold_ascii(ub)) return false;
      i++;
      continue;
    }
    if (ua == ub && !is_high_surrogate(ua)) {
      i++;
      continue;
    }
    const uint32_t c = code_point_at(a, a_length, i);
    if (fold(c) != fold(code_point_at(b, b_length, i))) return false;
    i += c < 0x10000 ? 1 : 2;
  }
  return true;
}

uint32_t fold_case(uint32_t code_point) {
  return fold(code_point);
}

FoldedName name_fold_hash(const uint16_t* text, size_t max_units) {
  // FNV-1a over the folded code points, stepping as the comparison steps;
  // the length, known only at the end, goes in last.
  uint64_t hash = 0xCBF29CE484222325ull;
  size_t i = 0;
  while (i < max_units && text[i] != 0) {
    const uint32_t u = text[i];
    if (u < 0x80) {
      hash = (hash ^ fold_ascii(u)) * 0x100000001B3ull;
      ++i;
      continue;
    }
    // A NUL after a high surrogate is no low one: the surrogate stands alone.
    const uint32_t c = code_point_at(text, max_units, i);
    hash = (hash ^ fold(c)) * 0x100000001B3ull;
    i += c < 0x10000 ? 1 : 2;
  }
  return {i, (hash ^ i) * 0x100000001B3ull};
}

}  // namespace tunex::platform
