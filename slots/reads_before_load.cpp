/*
 * Decides at each call whether a view can go on reading single rows or both record files must be
 * loaded.
 */
#include "slots/reads_before_load.h"

#include <algorithm>
#include <initializer_list>

#include "storage/speedups.h"
#include "storage/table_load.h"

namespace tunex {

namespace {

// Rows a view may read from the files before they are read whole.
uint32_t rows_before_load(DbSlot& slot) {
  constexpr uint32_t kFewest = 256;
  const int64_t records = slot.details.size / slot.details.record_size() +
                          slot.attributes.size / slot.attributes.record_size();
  // 64,000 records over both files allow 2,000 rows; up to 8,192 the floor of 256 holds.
  return std::max<uint32_t>(kFewest, static_cast<uint32_t>(records / 32));
}

}  // namespace

unsigned record_files_to_read(DbSlot& slot) {
  if (!platform::speedup_on(kReadsBeforeLoad) || slot.details.lists_read ||
      slot.rows_from_files > rows_before_load(slot)) {
    return kRecordFiles;
  }
  for (TableFile* table : {&slot.details, &slot.attributes}) {
    // Only the attributes can be read already here, since the details were tested above.
    if (!table->lists_read && check_unread_lists(*table) != TUNEX_OK) return kRecordFiles;
  }
  return 0;
}

}  // namespace tunex
