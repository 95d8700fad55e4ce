// The steps the exports take on a catalogue as a whole, across every floor
// that keeps something for its image.
#ifndef TUNEX_API_CATALOGUE_STATE_H_
#define TUNEX_API_CATALOGUE_STATE_H_

#include "slots/slots.h"

namespace tunex {

// Frees what every floor keeps for the slot's image, then closes the slot
// (nothing is written). A slot that is not open is left as it is.
void release_catalogue(DbSlot& slot);

// Carries into the image what the floors hold back for later, so that the
// write-back writes the catalogue as the calls left it.
void settle_catalogue(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_API_CATALOGUE_STATE_H_
