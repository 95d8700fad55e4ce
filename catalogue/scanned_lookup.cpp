#include "catalogue/scanned_lookup.h"

#include "details/detail.h"
#include "details/name_file.h"
#include "details/speedups.h"
#include "platform/memory.h"
#include "platform/utf16.h"
#include "storage/item_id.h"
#include "storage/record_scan.h"
#include "storage/speedups.h"
#include "storage/table_load.h"

namespace tunex {
namespace {

constexpr size_t kMaxComponents = kPathUnits / 2 + 1;

struct Component {
  size_t start;
  size_t size;
};

// A record the walk may take: its name is the component of its depth.
struct Candidate {
  int32_t index;
  int32_t depth;
  ItemId parent;
  uint32_t kind;
};

struct Candidates {
  Candidate* items = nullptr;
  uint32_t count = 0;
  uint32_t room = 0;

  ~Candidates() { platform::release(items); }
  bool add(const Candidate& candidate) {
    if (!platform::grow_for_one(items, count, room, true)) return false;
    items[count++] = candidate;
    return true;
  }
};

// The walk's lookups answered from the candidates, which are in index order.
class CandidateFinder final : public ItemFinder {
 public:
  explicit CandidateFinder(const Candidates& candidates) : candidates_(candidates) {}
  ItemId find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t*, size_t) const override {
    for (uint32_t i = 0; i < candidates_.count; ++i) {
      const Candidate& c = candidates_.items[i];
      if (c.depth == depth && c.parent == parent && c.kind == kind) {
        return make_id(kind_of(kind), c.index);
      }
    }
    return 0;
  }

 private:
  const Candidates& candidates_;
};

// The walk's lookups answered from the name index on disk; once the index
// failed, every further answer is 0 and the walk's result is dropped.
class NameFileFinder final : public ItemFinder {
 public:
  explicit NameFileFinder(NameFileReader& reader) : reader_(reader) {}
  ItemId find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name,
              size_t size) const override {
    return reader_.find(depth, parent, kind, name, size);
  }

 private:
  NameFileReader& reader_;
};

// A path the index names whole, every record confirmed. A path it does not
// name goes the full way, so that an index missing a record costs time and
// never the answer.
std::optional<ResolvedPath> resolve_by_name_file(DbSlot& slot, const uint16_t* path) {
  if (!platform::speedup_on(kNameFile)) return std::nullopt;
  NameFileReader reader(slot);
  if (!reader.usable()) return std::nullopt;
  const ResolvedPath place = resolve_path(path, NameFileFinder(reader));
  if (!reader.usable() || !place.found()) return std::nullopt;
  return place;
}

bool scan_wanted(DbSlot& slot) {
  return platform::speedup_on(kReadsBeforeLoad) && slot.details.loaded() &&
         !slot.details.chunks[kDetailList].read && slot.scanned_lookups < kScannedLookupLimit;
}

}  // namespace

std::optional<ResolvedPath> resolve_by_scan(DbSlot& slot, const uint16_t* path) {
  if (std::optional<ResolvedPath> place = resolve_by_name_file(slot, path)) return place;
  if (!scan_wanted(slot)) return std::nullopt;
  // The full lookup reads the attribute records too; they must be there.
  if (!slot.attributes.lists_read && check_unread_lists(slot.attributes) != TUNEX_OK) {
    return std::nullopt;
  }
  const size_t length = platform::u16_length(path, kPathUnits);
  Component components[kMaxComponents];
  size_t count = 0;
  for (size_t cursor = 0, start = 0, size = 0;
       platform::u16_next_component(path, length, &cursor, &start, &size);) {
    components[count++] = {start, size};
  }
  Candidates candidates;
  bool kept = true;
  const int result =
      scan_list_records(slot.details, kDetailList, [&](const uint8_t* bytes, int32_t index) {
        const auto& record = *reinterpret_cast<const DetailRecord*>(bytes);
        if (!is_item_kind(record.kind) || record.depth < 1 ||
            static_cast<size_t>(record.depth) > count) {
          return;
        }
        const Component& component = components[record.depth - 1];
        if (kept && detail_named(record, path + component.start, component.size)) {
          kept = candidates.add({index, record.depth, record.parent, record.kind});
        }
      });
  if (result != TUNEX_OK || !kept) return std::nullopt;
  ++slot.scanned_lookups;
  return resolve_path(path, CandidateFinder(candidates));
}

}  // namespace tunex
