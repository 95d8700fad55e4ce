// Path lookups that run before the detail records are in memory. One pass
// over the detail file keeps every item record whose name equals the
// path's component at the record's depth, the only records a walk can take
// at that depth; the walk then takes, at each step, the first of them in
// index order with the kind and parent it asks for. Every record is put to
// the test the full lookup applies, so the answer is the full lookup's
// whatever the file holds (duplicates, lists not rebuilt, foreign edits).
//
// Why a pass over every record rather than a name index kept on disk or
// a search of the index file's folder list: nothing that reads fewer
// records proves that none of lower index has the same kind, parent and
// name (a list not rebuilt since additions, a file another program wrote),
// and the files have no room for a stamp that would. The pass reads the
// file through a buffer the cache holds, which costs a fraction of reading
// it into memory and indexing every name; so the first few lookups after
// an open take it, and the ones after those load the records as before.
#ifndef TUNEX_CATALOGUE_SCANNED_LOOKUP_H_
#define TUNEX_CATALOGUE_SCANNED_LOOKUP_H_

#include <cstdint>
#include <optional>

#include "catalogue/add.h"
#include "slots/slots.h"

namespace tunex {

// Lookups per open that take the pass.
constexpr uint32_t kScannedLookupLimit = 2;

// What resolve_path(slot, path) would give, found by the pass. None when
// the pass is not taken (switch off, the detail records in memory, the
// limit reached) or could not finish (a read failed, memory ran out, a file
// no longer what the open read; nothing changed then): the caller loads
// the records and looks up as ever, meeting any such failure itself.
std::optional<ResolvedPath> resolve_by_scan(DbSlot& slot, const uint16_t* path);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_SCANNED_LOOKUP_H_
