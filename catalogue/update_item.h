// Changing an item already in the catalogue: moving it, renaming it, or
// filing a track again from fresh values.
#ifndef TUNEX_CATALOGUE_UPDATE_ITEM_H_
#define TUNEX_CATALOGUE_UPDATE_ITEM_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Changes the item whose record record->id names, its chunk marked dirty
// first, as `mode` says; what follows is chosen by record->kind:
// - UPDATE_MOVE: under the item record->path names, with its depth (and a
//   folder's descendants' depths) made to fit; a track or folder then has
//   the folder lists rebuilt. TUNEX_E_ARGUMENT when that place is the item itself or lies
//   in its subtree; TUNEX_E_NOT_FOUND when the path names nothing.
// - UPDATE_RENAME: record's name, and for a track a non-empty title; the
//   lists ordered by name are rebuilt.
// - UPDATE_REFRESH: add_file with record (a track only, else TUNEX_E_ARGUMENT), then
//   every derived list is rebuilt.
// TUNEX_E_ARGUMENT for any other mode or a kind word that names no item; TUNEX_E_NOT_FOUND when no
// record has the id's index; TUNEX_E_NO_MEMORY or a result of add_file.
int update_item(DbSlot& slot, uint16_t mode, PropatyRecord* record);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_UPDATE_ITEM_H_
