/*
 * Converts text between UTF-8 and UTF-16 and cuts, folds and escapes names. sequence_at is the one
 * UTF-8 decoder: utf8_to_utf16, is_utf8 and escaped advance by the length it returns, which is at
 * least 1, so they come to an end on any input. The conversions replace ill-formed input with
 * U+FFFD and do not report it; is_utf8 is there to tell. put_field and field_text agree on the
 * layout of a stored field: zero-filled, and with no closing zero when the text fills it.
 */
#include "text/text.h"

#include <algorithm>
#include <cstdio>

#include "inspection/names.h"

namespace tunex::tool {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  // The 20 bits left are split into two halves of ten: U+1F600 leaves 0xF600, which gives 0xD83D
  // and 0xDE00.
  code_point -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The shape of a sequence by its lead byte: its length and the range allowed
// for the second byte, which rules out overlong forms, surrogates and values
// past U+10FFFF (the later bytes are always 0x80..0xBF).
struct Lead {
  int length;
  unsigned char second_low;
  unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  // 0xED also lies in the next range, so it has to be tested first, or encoded surrogates would
  // pass as valid.
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  // Left over are continuation bytes without a lead, 0xC0 and 0xC1, which could only begin
  // overlong forms, and 0xF5 upwards.
  return {0, 0, 0};
}

// The sequence that starts at `at`: a well-formed one with its code point,
// or the maximal ill-formed part that stands for one U+FFFD.
struct Sequence {
  size_t length;
  bool valid;
  char32_t code_point;
};

Sequence sequence_at(std::string_view bytes, size_t at) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  if (byte < 0x80) return {1, true, byte};
  const Lead lead = lead_of(byte);
  if (lead.length == 0) return {1, false, kReplacement};
  // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t code_point = byte & (0xFF >> (lead.length + 1));
  size_t taken = 1;
  for (; taken < static_cast<size_t>(lead.length) && at + taken < bytes.size(); ++taken) {
    const auto next = static_cast<unsigned char>(bytes[at + taken]);
    const unsigned char low = taken == 1 ? lead.second_low : 0x80;
    const unsigned char high = taken == 1 ? lead.second_high : 0xBF;
    // The offending byte is not taken, so the next call looks at it afresh: E2 82 41 gives one
    // U+FFFD and then "A".
    if (next < low || next > high) break;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (taken == static_cast<size_t>(lead.length)) return {taken, true, code_point};
  return {taken, false, kReplacement};
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  // No sequence yields more UTF-16 units than it has bytes, so this reservation is enough.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Sequence sequence = sequence_at(utf8, i);
    append_utf16(out, sequence.code_point);
    i += sequence.length;
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (is_high_surrogate(unit) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      // This loses the unit's value, so converting back does not restore it. A caller that must
      // keep such units has to hold on to the original text, as nfc does.
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string field_text(const uint16_t* field, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units && field[i] != 0; ++i) text.push_back(field[i]);
  return text;
}

std::string field_utf8(const uint16_t* field, size_t units) {
  return utf16_to_utf8(field_text(field, units));
}

std::u16string cut_text(std::u16string_view text, size_t max_units) {
  if (text.size() <= max_units) return std::u16string(text);
  size_t length = max_units;
  // The text is longer than `max_units` here, so text[length] exists. Only a whole pair across the
  // cut gives up its first half; an unpaired high surrogate stays.
  if (length > 0 && is_high_surrogate(text[length - 1]) && is_low_surrogate(text[length])) {
    --length;
  }
  return std::u16string(text.substr(0, length));
}

bool put_field(uint16_t* field, size_t units, std::u16string_view text) {
  const std::u16string kept = cut_text(text, units);
  // The whole field is cleared first, so that nothing of a longer earlier text is left behind the
  // new one.
  std::fill(field, field + units, 0);
  std::copy(kept.begin(), kept.end(), field);
  // False tells the caller that the text was cut.
  return kept.size() == text.size();
}

std::u16string fold_name(std::u16string_view name) {
  std::u16string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t code_point = name[i];
    // A pair is joined before folding, since neither half alone says which letter it belongs to.
    // An unpaired surrogate is passed to fold_case as it is.
    if (is_high_surrogate(name[i]) && i + 1 < name.size() && is_low_surrogate(name[i + 1])) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    }
    append_utf16(folded, inspection::fold_case(code_point));
  }
  return folded;
}

std::u16string cut_name(std::u16string_view name, size_t max_units) {
  constexpr size_t kLongestExtension = 16;
  if (name.size() <= max_units) return std::u16string(name);
  const size_t dot = name.rfind(u'.');
  // The ending is kept only if it has at most 16 units, dot included, and leaves room for at least
  // one unit before it. Otherwise the name is cut like plain text.
  if (dot == std::u16string_view::npos || dot == 0 || name.size() - dot > kLongestExtension ||
      name.size() - dot >= max_units) {
    return cut_text(name, max_units);
  }
  const std::u16string_view extension = name.substr(dot);
  // The stem gives way, not the extension: "abcdefgh.mp3" cut to 8 units becomes "abcd.mp3".
  return cut_text(name.substr(0, dot), max_units - extension.size()) + std::u16string(extension);
}

bool is_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, i);
    if (!sequence.valid) return false;
    i += sequence.length;
  }
  return true;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, i);
    const char32_t c = sequence.code_point;
    // The backslash is escaped as well, so that a backslash in the output can only begin an
    // escape.
    if (sequence.valid && c >= 0x20 && c != 0x7F && c != u'\\') {
      out.append(bytes.substr(i, sequence.length));
    } else {
      // Works on the input bytes and not on the code point, so an ill-formed part shows its real
      // bytes, not U+FFFD.
      for (size_t k = 0; k < sequence.length; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(bytes[i + k]));
        out += hex;
      }
    }
    i += sequence.length;
  }
  return out;
}

std::u16string ascii_lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& unit : lower) {
    // Letters outside ASCII stay as they are, unlike in fold_name.
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return lower;
}

}  // namespace tunex::tool
