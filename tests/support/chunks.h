// Where the records of a table image lie and which are marked, for tests of
// list growth and of the marks an edit leaves.
#ifndef TUNEX_TESTS_SUPPORT_CHUNKS_H_
#define TUNEX_TESTS_SUPPORT_CHUNKS_H_

#include <cstdint>

#include "storage/table.h"

namespace tunex::test {

// The number of chunks before the one of `list` that holds global `index`;
// -1 when none holds it.
int chunk_depth(TableFile& table, int list, int32_t index);

// True when the next update looks at some record of `chunk`: it is marked
// whole or has records marked.
bool marked(const Chunk& chunk);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_CHUNKS_H_
