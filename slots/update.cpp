#include "slots/update.h"

#include "storage/write_back.h"

namespace tunex {

// The index file first, then the attribute and detail files in place. The
// flags are cleared only once every file's writes succeeded: a file that is
// torn, or one written beside a torn one, stays marked, and the database is
// refused at the next open instead of being loaded half old, half new.
int update_database(DbSlot& slot) {
  TableFile* files[] = {&slot.index, &slot.attributes, &slot.details};
  bool dirty[3] = {};
  int result = 0;
  for (int i = 0; i < 3; ++i) {
    TableFile& table = *files[i];
    dirty[i] = is_dirty(table);
    if (!dirty[i]) continue;
    int r = i == 0 ? rewrite_index_file(table) : write_header_flag(table, 1);
    if (r == 0 && i != 0) r = write_back(table, false);
    result |= r;
  }
  if (result != 0) return result;
  for (int i = 0; i < 3; ++i) {
    if (dirty[i]) result |= write_header_flag(*files[i], 0);
  }
  return result;
}

}  // namespace tunex
