/*
 * Passes each code point unchanged to the platform layer's folding.
 */
#include "inspection/names.h"

#include "platform/case_fold.h"

namespace tunex::inspection {

uint32_t fold_case(uint32_t code_point) {
  return platform::fold_case(code_point);
}

}  // namespace tunex::inspection
