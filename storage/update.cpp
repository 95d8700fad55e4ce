// The exported write-back of a whole database.
#include "tunex.h"
#include "slots/slots.h"
#include "storage/write_back.h"

using namespace tunex;

namespace {

// The index file first, then the attribute and detail files in place. Each
// file's flag is cleared only once all its writes succeeded, so a file that
// is torn stays marked and is refused at the next open.
int update_database(DbSlot& slot) {
  TableFile* files[] = {&slot.index, &slot.attributes, &slot.details};
  bool written[3] = {};
  int result = 0;
  for (int i = 0; i < 3; ++i) {
    TableFile& table = *files[i];
    if (!is_dirty(table)) continue;
    int r = i == 0 ? rewrite_index_file(table) : write_header_flag(table, 1);
    if (r == 0 && i != 0) r = write_back(table, false);
    written[i] = r == 0;
    result |= r;
  }
  for (int i = 0; i < 3; ++i) {
    if (written[i]) result |= write_header_flag(*files[i], 0);
  }
  return result;
}

}  // namespace

extern "C" TUNEX_API int TUNEX_update(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return -2;
  return slot->open ? update_database(*slot) : 0;
}
