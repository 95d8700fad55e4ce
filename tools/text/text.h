// The one place where the tool converts text: UTF-8 on the command line, in
// file names and in tags; UTF-16 in the catalogue. Bad input never stops a
// conversion: what cannot be decoded becomes U+FFFD.
#ifndef TUNEX_TOOLS_TEXT_TEXT_H_
#define TUNEX_TOOLS_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunex::tool {

// Each maximal ill-formed subsequence (stray continuation byte, truncated,
// overlong or surrogate sequence, value past U+10FFFF) becomes one U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

// Surrogate pairs become one code point; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);

// The text of a fixed field: the units before the first NUL, at most `units`.
std::u16string field_text(const uint16_t* field, size_t units);
std::string field_utf8(const uint16_t* field, size_t units);

// `text` cut to at most `max_units` units; a surrogate pair is never split.
std::u16string cut_text(std::u16string_view text, size_t max_units);

// Writes `text` (cut to the field) into a field of `units` units, zero-filled
// after it. Returns false when the text had to be cut.
bool put_field(uint16_t* field, size_t units, std::u16string_view text);

// UTF-16 ASCII lower case, for comparisons of names that the tool makes itself.
std::u16string ascii_lower(std::u16string_view text);

// `name` folded code point by code point as the library's name comparison
// folds it: two names are equal to the library exactly when their folds are.
std::u16string fold_name(std::u16string_view name);

// A file name cut to at most `max_units` units: the stem is cut and the
// extension (a last '.' with at most 16 units after it) kept, a surrogate
// pair never split. Names without such an extension are cut at the end.
std::u16string cut_name(std::u16string_view name, size_t max_units);

// Whether `bytes` is well-formed UTF-8, which utf8_to_utf16 takes unchanged.
bool is_utf8(std::string_view bytes);

// `bytes` with every byte that is not part of well-formed UTF-8, and every
// control character, written as \xNN: safe to print, and tells names apart.
std::string escaped(std::string_view bytes);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_TEXT_H_
