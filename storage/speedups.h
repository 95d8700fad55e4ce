// The switches of the speed-ups that storage/ reads (see platform/switches.h).
#ifndef TUNEX_STORAGE_SPEEDUPS_H_
#define TUNEX_STORAGE_SPEEDUPS_H_

#include "platform/switches.h"

namespace tunex {

// Records are found by global index without walking the chunk chain.
constexpr platform::Speedup kDirectChunks = 1u << 5;
// The lists of a loaded file are read into one block on huge pages.
constexpr platform::Speedup kHugePages = 1u << 6;
// An update gathers its journal in memory and writes it a block at a time,
// and writes changed records that lie close together in one write.
constexpr platform::Speedup kGatheredWrites = 1u << 14;
// An update sums the new index on a second thread while writing it, lets
// the cache give the pages of the index it replaces to the new one, and has
// the device start on a large file while it is still being written, so
// that the flush after it waits less.
constexpr platform::Speedup kOverlappedWrites = 1u << 15;
// Records are marked one by one with the bytes they had, so that an update
// writes the changed ones without reading the file back to compare.
constexpr platform::Speedup kRecordMarks = 1u << 24;
// Until an operation reads the record files into memory, the first path
// lookups find their items in one pass over the detail file, and a view
// reads the index list it shows alone and its rows from the files one by
// one, instead of reading both record files whole.
constexpr platform::Speedup kReadsBeforeLoad = 1u << 26;
// A lookup index built from every record takes room for them all at once,
// instead of growing and rehashing as the records are entered.
constexpr platform::Speedup kPresizedKeyIndex = 1u << 27;
// An update writes the index in place, under the journal, where few of its
// bytes change, instead of writing a new index whole.
constexpr platform::Speedup kIndexInPlace = 1u << 28;

// While a list fills a new chunk of records, a second thread makes the
// block of its next chunk ready, taking the page faults of setting it up.
constexpr platform::Speedup kChunkReserve = 1u << 31;

}  // namespace tunex

#endif  // TUNEX_STORAGE_SPEEDUPS_H_
