// The library's rules for the texts of a catalogue, for tools that check or
// prepare names before the library sees them: the room of every field
// (kNameUnits, kTitleUnits, kCategoryUnits, kAttributeNameUnits, kPathUnits,
// each with a NUL in it; kShortNameUnits shown of a folder's or image's
// name) and the letter-case folding by which names are compared.
#ifndef TUNEX_INSPECTION_NAMES_H_
#define TUNEX_INSPECTION_NAMES_H_

#include <cstdint>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "details/names.h"

namespace tunex::inspection {

// The folding of one code point as the library's comparison of names on
// POSIX hosts folds it (Unicode simple case folding); a surrogate, or a code
// point without a folding, is returned as it is.
uint32_t fold_case(uint32_t code_point);

}  // namespace tunex::inspection

#endif  // TUNEX_INSPECTION_NAMES_H_
