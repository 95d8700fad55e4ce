// Helpers on UTF-16 text held as arrays of 16-bit units. Stored text never
// goes through wchar_t, which is 32 bits wide on Linux. Every function takes
// the size of the field it reads, so an unterminated field ends at its end.
#ifndef TUNEX_PLATFORM_UTF16_H_
#define TUNEX_PLATFORM_UTF16_H_

#include <cstddef>
#include <cstdint>

namespace tunex::platform {

// Units before the first NUL, at most `max_units`.
size_t u16_length(const uint16_t* text, size_t max_units);

// Copies the text of a `max_units` field and a NUL: `dst` must hold
// max_units + 1 units. Returns the units copied, NUL excluded.
size_t u16_copy(uint16_t* dst, const uint16_t* src, size_t max_units);

// Splits `text` (of `length` units) at '\', skipping empty components. Each
// call returns the next component as [*start, *start + *size); false at the end.
bool u16_next_component(const uint16_t* text, size_t length, size_t* cursor, size_t* start,
                        size_t* size);

// Case-insensitive equality of two names: equal when they differ at most in
// letter case (Unicode simple case folding per code point; surrogate pairs
// decoded, an unpaired surrogate compared as itself). On Windows this is the
// system's locale-aware comparison ignoring case.
bool names_equal_ignore_case(const uint16_t* a, size_t a_length, const uint16_t* b,
                             size_t b_length);

// A name's length (as u16_length gives it) and a hash that is the same for
// any two names that names_equal_ignore_case finds equal, for lookup
// indexes: the code points folded as that comparison folds them. Both come
// from one pass over the name. On Windows the hash is a constant: the
// system's comparison may equate names whose letters differ in more than
// case (ignorable characters, expansions such as "ss" for the sharp s), so no
// hash of the letters is safe there, and an index narrows by its other parts
// only.
struct FoldedName {
  size_t length;
  uint64_t hash;
};
FoldedName name_fold_hash(const uint16_t* text, size_t max_units);

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_UTF16_H_
