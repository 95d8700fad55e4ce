#include "text/normalise.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "text/text.h"

namespace tunex::tool {
namespace {

// Every code point below U+0300 is its own NFC and composes with nothing
// before it, so text of such code points alone (most names) needs no call.
constexpr char16_t kFirstComposing = 0x300;

bool is_ascii(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool below_composing(std::u16string_view utf16) {
  return std::all_of(utf16.begin(), utf16.end(),
                     [](char16_t unit) { return unit < kFirstComposing; });
}

}  // namespace

std::string nfc(std::string_view utf8) {
  if (is_ascii(utf8)) return std::string(utf8);
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &composed,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  if (length < 0) {
    if (length == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
    return std::string(utf8);
  }
  return std::string(reinterpret_cast<const char*>(composed), static_cast<size_t>(length));
}

std::u16string nfc(std::u16string_view utf16) {
  if (below_composing(utf16)) return std::u16string(utf16);
  const std::string utf8 = utf16_to_utf8(utf16);
  const std::string composed = nfc(utf8);
  // Unchanged text keeps its units, unpaired surrogates included.
  return composed == utf8 ? std::u16string(utf16) : utf8_to_utf16(composed);
}

std::u16string matching_form(std::u16string_view name) {
  return below_composing(name) ? fold_name(name) : fold_name(nfc(name));
}

}  // namespace tunex::tool
