// The case folding by which names are compared on POSIX hosts (Unicode
// simple case folding per code point). Only the POSIX build defines it: the
// Windows comparison asks the system, which has no per-code-point form.
#ifndef TUNEX_PLATFORM_CASE_FOLD_H_
#define TUNEX_PLATFORM_CASE_FOLD_H_

#include <cstdint>

namespace tunex::platform {

// A surrogate, or any code point without a folding, is returned as it is.
uint32_t fold_case(uint32_t code_point);

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_CASE_FOLD_H_
