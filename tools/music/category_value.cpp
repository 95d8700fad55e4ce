#include "music/category_value.h"

#include <cstdint>

#include "inspection/names.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

constexpr size_t kTailUnits = 12;
constexpr size_t kHashChars = 4;

// Four characters of a 32-bit FNV-1a hash of the units, in an alphabet
// without look-alike letters.
std::u16string short_hash(std::u16string_view name) {
  uint32_t hash = 2166136261u;
  for (const char16_t unit : name) {
    hash = (hash ^ (unit & 0xFF)) * 16777619u;
    hash = (hash ^ (unit >> 8)) * 16777619u;
  }
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::u16string text;
  for (size_t i = 0; i < kHashChars; ++i, hash >>= 5) text.push_back(kAlphabet[hash & 31]);
  return text;
}

// Where the kept tail starts: the last words that fit in kTailUnits units,
// after the first space among the last kTailUnits; without one, those units.
size_t tail_start(std::u16string_view name) {
  size_t start = name.size() - kTailUnits;
  if ((name[start] & 0xFC00) == 0xDC00) ++start;  // the second half of a pair
  const size_t space = name.find(u' ', start);
  return space == std::u16string_view::npos || space + 1 == name.size() ? start : space + 1;
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  return text;
}

}  // namespace

std::u16string category_value(std::u16string_view name) {
  if (name.size() <= kCategoryUnits) return std::u16string(name);
  const std::u16string_view tail = trimmed(name.substr(tail_start(name)));
  const size_t head_units = kCategoryUnits - tail.size() - 2 - kHashChars;
  return std::u16string(trimmed(cut_text(name, head_units))) + u'\u2026' + std::u16string(tail) +
         u'~' + short_hash(name);
}

}  // namespace tunex::tool
