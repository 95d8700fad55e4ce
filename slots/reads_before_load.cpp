#include "slots/reads_before_load.h"

#include <initializer_list>

#include "storage/speedups.h"
#include "storage/table_load.h"

namespace tunex {

unsigned record_files_to_read(DbSlot& slot) {
  if (!platform::speedup_on(kReadsBeforeLoad) || slot.details.lists_read) return kRecordFiles;
  for (TableFile* table : {&slot.details, &slot.attributes}) {
    if (!table->lists_read && check_unread_lists(*table) != TUNEX_OK) return kRecordFiles;
  }
  return 0;
}

}  // namespace tunex
