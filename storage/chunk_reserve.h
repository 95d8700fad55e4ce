// The records of a table's next chunk, made ready ahead. A list that grows
// into a new chunk of records takes the system's page faults on every page
// of it as the records are appended, on the appending thread; with a
// reserve, a second thread zeroes the next chunk's block, and so takes
// those faults, while the chunk before it fills. The reserve is spare memory
// (platform/memory.h): without it, or without a core to spare, each chunk is
// allocated when it is needed, as it would be anyway.
#ifndef TUNEX_STORAGE_CHUNK_RESERVE_H_
#define TUNEX_STORAGE_CHUNK_RESERVE_H_

#include <cstddef>
#include <cstdint>

#include "storage/table.h"

namespace tunex {

// The zeroed `bytes` made ready for the table's next chunk, now the
// caller's; null when none of that size is ready.
uint8_t* take_reserved_chunk(TableFile& table, size_t bytes);

// Starts making `bytes` ready for the table's next chunk, where chunks are
// large enough to gain from it and a second core and thread can be had.
void reserve_next_chunk(TableFile& table, size_t bytes);

// Waits for the reserve, if any, and frees it.
void release_chunk_reserve(TableFile& table);

}  // namespace tunex

#endif  // TUNEX_STORAGE_CHUNK_RESERVE_H_
