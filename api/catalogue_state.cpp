/*
 * Frees what is kept for an open slot before closing its database, and applies pending work when a
 * write-back is to follow.
 */
#include "api/catalogue_state.h"

#include "browse/views.h"
#include "catalogue/delete.h"
#include "index/lists.h"
#include "index/pending.h"

namespace tunex {

void release_catalogue(DbSlot& slot) {
  if (!slot.open) return;
  release_pending(slot);
  release_views(slot);
  release_kept_children(slot);
  release_list_marks(slot);
  close_database(slot);
}

void settle_catalogue(DbSlot& slot) {
  apply_all_pending(slot);
}

}  // namespace tunex
