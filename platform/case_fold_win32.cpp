#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/utf16.h"

namespace tunex::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "Windows text is UTF-16");

// No stored name or path component is longer.
constexpr size_t kMaxNameUnits = 256;

// The system comparison reads NUL-terminated text; names come as counted
// runs inside larger fields.
class TerminatedName {
 public:
  TerminatedName(const uint16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) units_[i] = static_cast<wchar_t>(text[i]);
    units_[length] = L'\0';
  }
  const wchar_t* c_str() const { return units_; }

 private:
  wchar_t units_[kMaxNameUnits + 1];
};

}  // namespace

bool names_equal_ignore_case(const uint16_t* a, size_t a_length, const uint16_t* b,
                             size_t b_length) {
  // A longer name cannot have been stored, so it matches none that was.
  if (a_length > kMaxNameUnits || b_length > kMaxNameUnits) return false;
  const TerminatedName left(a, a_length);
  const TerminatedName right(b, b_length);
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, left.c_str(), -1, right.c_str(),
                        -1) == CSTR_EQUAL;
}

FoldedName name_fold_hash(const uint16_t* text, size_t max_units) {
  return {u16_length(text, max_units), 0};
}

}  // namespace tunex::platform
