// Where the records of a table image lie, for tests of list growth.
#ifndef TUNEX_TESTS_SUPPORT_CHUNKS_H_
#define TUNEX_TESTS_SUPPORT_CHUNKS_H_

#include <cstdint>

#include "storage/table.h"

namespace tunex::test {

// The number of chunks before the one of `list` that holds global `index`;
// -1 when none holds it.
int chunk_depth(TableFile& table, int list, int32_t index);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_CHUNKS_H_
