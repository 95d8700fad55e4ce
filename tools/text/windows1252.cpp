/*
 * Maps each Windows-1252 byte to one UTF-16 unit, then has utf16_to_utf8 encode the whole text.
 */
#include "text/windows1252.h"

#include "text/text.h"

namespace tunex::tool {
namespace {

// 0x80 to 0x9F; every other byte is the code point of its value.
constexpr char16_t kFrom0x80[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

}  // namespace

std::string windows1252_to_utf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0x80 would otherwise compare as -128 and miss the table.
    const auto byte = static_cast<unsigned char>(c);
    // 0x93 takes entry 19, U+201C; 0xE9 stays U+00E9.
    text.push_back(byte >= 0x80 && byte < 0xA0 ? kFrom0x80[byte - 0x80] : char16_t{byte});
  }
  // No unit here is a surrogate, so none becomes U+FFFD.
  return utf16_to_utf8(text);
}

}  // namespace tunex::tool
