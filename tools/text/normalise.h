// Names compared however their accents are composed: a file made on one
// system spells "é" as one code point, on another as "e" and a combining
// accent, and a user types either. Only for comparing: stored names stay as
// they are on disk, and the library's own name equality is left alone.
#ifndef TUNEX_TOOLS_TEXT_NORMALISE_H_
#define TUNEX_TOOLS_TEXT_NORMALISE_H_

#include <string>
#include <string_view>

namespace tunex::tool {

// `utf8` in Unicode normalisation form C (canonical composition). Bytes that
// are not well-formed UTF-8 come back unchanged, so that such names still
// compare by their bytes.
std::string nfc(std::string_view utf8);
std::u16string nfc(std::u16string_view utf16);

// The form in which the tool matches names: NFC, then folded as the library
// folds names (fold_name). Two names match when their forms are equal; a
// needle is found in a text when its form lies in the text's.
std::u16string matching_form(std::u16string_view name);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_NORMALISE_H_
