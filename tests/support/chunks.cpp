/*
 * Walks a list's chunks in order to find a record's depth, and checks both whole-chunk and
 * single-record marks.
 */
#include "support/chunks.h"

#include "storage/record_marks.h"

namespace tunex::test {

int chunk_depth(TableFile& table, int list, int32_t index) {
  int depth = 0;
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    if (c.holds(index)) return depth;
    ++depth;
  }
  return -1;
}

bool marked(const Chunk& chunk) {
  return chunk.dirty || has_record_marks(chunk);
}

}  // namespace tunex::test
