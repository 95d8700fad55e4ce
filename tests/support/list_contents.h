// Readers of the index lists of an open database, for comparing contents.
#ifndef TUNEX_TESTS_SUPPORT_LIST_CONTENTS_H_
#define TUNEX_TESTS_SUPPORT_LIST_CONTENTS_H_

#include <cstdint>
#include <tuple>
#include <vector>

#include "tunex.h"

namespace tunex::test {

// An index entry as {level, group_key, item_id}.
using EntryTuple = std::tuple<int32_t, uint32_t, ItemId>;

// The entries of index list `list` of the open database `db`, in order.
std::vector<EntryTuple> list_contents(int db, int list);

// Clears the dirty flags of the index file's descriptor table and of every
// list, so that a test sees what one operation marks.
void clear_index_dirty(int db);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_LIST_CONTENTS_H_
