// Path lookups that run before the detail records are in memory. First
// the name index an update left beside the tables (details/name_file.h),
// while it matches the files: it names the records a walk takes, and each
// is read and put to the full lookup's test. Where it is missing, does not
// match, fails a test or names no item at the path, one pass over the
// detail file keeps every item record whose name equals the path's
// component at the record's depth, the only records a walk can take at
// that depth; the walk then takes, at each step, the first of them in
// index order with the kind and parent it asks for. Every record is put to
// the test the full lookup applies, so the pass's answer is the full
// lookup's whatever the file holds (duplicates, lists not rebuilt, foreign
// edits). The pass reads the file through a buffer the cache holds, which
// costs a fraction of reading it into memory and indexing every name; so
// the first few lookups after an open take it, and the ones after those
// load the records as before.
#ifndef TUNEX_CATALOGUE_SCANNED_LOOKUP_H_
#define TUNEX_CATALOGUE_SCANNED_LOOKUP_H_

#include <cstdint>
#include <optional>

#include "catalogue/add.h"
#include "slots/slots.h"

namespace tunex {

// Lookups per open that take the pass (the index has no limit).
constexpr uint32_t kScannedLookupLimit = 2;

// What resolve_path(slot, path) would give, found by the index or the
// pass. None when the pass is not taken (switch off, the detail records in memory, the
// limit reached) or could not finish (a read failed, memory ran out, a file
// no longer what the open read; nothing changed then): the caller loads
// the records and looks up as ever, meeting any such failure itself.
std::optional<ResolvedPath> resolve_by_scan(DbSlot& slot, const uint16_t* path);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_SCANNED_LOOKUP_H_
