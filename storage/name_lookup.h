// Finding a record by name through a KeyIndex over every list of its table,
// or by a scan when there is no index. One family of records (details,
// attributes) is described by a type with
//   using Record = ...;  static uint64_t key(int list, const Record&);
// and a query by  uint64_t key() const;  bool matches(const Record&) const;
// where every record the query matches has the query's key.
#ifndef TUNEX_STORAGE_NAME_LOOKUP_H_
#define TUNEX_STORAGE_NAME_LOOKUP_H_

#include <cstdint>
#include <optional>

#include "storage/key_index.h"
#include "storage/speedups.h"
#include "storage/table.h"

namespace tunex {

// `index` over every list of `table`, built on first use; null when lookups
// are to scan.
template <typename Family>
KeyIndex* name_index(KeyIndex& index, TableFile& table) {
  using Record = typename Family::Record;
  const bool ready = key_index_ready(index, [&] {
    if (platform::speedup_on(kPresizedKeyIndex)) {
      int64_t records = 0;
      for (int list = 0; list < table.list_count(); ++list) records += list_total(table, list);
      if (records > 0 && records <= INT32_MAX) {
        key_index_reserve(index, static_cast<uint32_t>(records));
      }
    }
    for (int list = 0; list < table.list_count(); ++list) {
      // A scan ends at a chunk without records; the index would not.
      const bool added = for_each_record<const Record>(
          table, list, [&](const Record& record, const ChunkRef& c, uint32_t position) {
            return key_index_add(index, Family::key(list, record), c, position);
          });
      if (!added) return false;
    }
    return true;
  });
  return ready ? &index : nullptr;
}

// The first record of `list`, in index order, that `query` matches, with its
// place: through `index` when one is given, else by a scan.
template <typename Family, typename Query>
std::optional<KeyIndexEntry> look_up_name(KeyIndex* index, TableFile& table, int list,
                                          const Query& query) {
  using Record = typename Family::Record;
  if (index == nullptr) {
    std::optional<KeyIndexEntry> found;
    for_each_record<const Record>(
        table, list, [&](const Record& record, const ChunkRef& c, uint32_t position) {
          if (!query.matches(record)) return true;
          found = KeyIndexEntry{c.record(position), c.chunk, c.node, c.index(position), -1};
          return false;
        });
    return found;
  }
  const uint64_t key = query.key();
  const KeyIndexEntry* hit = key_index_find(*index, key, [&](const KeyIndexEntry& entry) {
    const auto& record = *reinterpret_cast<const Record*>(entry.record);
    if (query.matches(record)) return Candidate::kMatch;
    return Family::key(list, record) == key ? Candidate::kOther : Candidate::kStale;
  });
  if (hit == nullptr) return std::nullopt;
  return *hit;
}

// Enters record `index_in_list` of `list` under the key it has now.
template <typename Family>
void note_name(KeyIndex& index, TableFile& table, int list, int32_t index_in_list) {
  const auto* record =
      record_at_as<const typename Family::Record>(table, list, index_in_list, false);
  if (record != nullptr) {
    key_index_note(index, table, list, index_in_list, Family::key(list, *record));
  }
}

}  // namespace tunex

#endif  // TUNEX_STORAGE_NAME_LOOKUP_H_
