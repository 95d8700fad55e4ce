// Writing the name index after an update (details/name_file.h).
#include <cstring>

#include "details/detail_record.h"
#include "details/name_file.h"
#include "details/name_index.h"
#include "details/speedups.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "storage/file_at.h"
#include "storage/file_names.h"
#include "storage/replace.h"

namespace tunex {
namespace {

struct NameTable {
  NameFileHeader header{};
  NameFileEntry* entries = nullptr;

  ~NameTable() { platform::release(entries); }
};

// At most three quarters of the slots taken, so that runs stay short.
uint32_t slot_bits_for(uint32_t records) {
  uint32_t bits = 4;
  while ((uint64_t{1} << bits) * 3 / 4 < records) ++bits;
  return bits;
}

// The table of every live record in memory, or false when memory runs out.
bool build_table(DbSlot& slot, NameTable& table) {
  const uint32_t bits = slot_bits_for(table.header.detail_records);
  const uint32_t mask = (uint32_t{1} << bits) - 1;
  table.entries = platform::allocate_spare_array<NameFileEntry>(size_t{mask} + 1);
  if (table.entries == nullptr) return false;
  std::memset(table.entries, 0xFF, (size_t{mask} + 1) * sizeof(NameFileEntry));
  uint32_t entries = 0;
  const bool whole = for_each_record<DetailRecord>(
      slot.details, kDetailList, [&](const DetailRecord& record, const ChunkRef& c, uint32_t at) {
        if (record.depth < 1) return true;
        if (entries == mask) return false;
        const uint64_t key = detail_name_key(record);
        uint32_t place = static_cast<uint32_t>(key) & mask;
        while (table.entries[place].index >= 0) place = (place + 1) & mask;
        table.entries[place] = {static_cast<uint32_t>(key >> 32), c.index(at)};
        ++entries;
        return true;
      });
  table.header.slot_bits = bits;
  table.header.entries = entries;
  return whole;
}

int write_table(int fd, void* context) {
  const NameTable& table = *static_cast<const NameTable*>(context);
  if (int result = platform::file_write_all(fd, &table.header, sizeof(table.header))) {
    return result;
  }
  const size_t slots = size_t{1} << table.header.slot_bits;
  return platform::file_write_all(fd, table.entries, slots * sizeof(NameFileEntry));
}

bool write_whole(DbSlot& slot, const char* path, const NameFileHeader& header) {
  NameTable table;
  table.header = header;
  if (!build_table(slot, table)) return false;
  seal_name_header(table.header);
  // Unflushed: every hit is checked against its record and every miss goes
  // the full way, so whatever a power loss leaves of it answers exactly.
  if (write_temporary(path, write_table, &table, Durability::kHint) != TUNEX_OK) return false;
  if (replace_with_temporary(path, Durability::kHint) == TUNEX_OK) return true;
  remove_temporary(path);
  return false;
}

// The header of the file at `path` when its stamp is `current`'s.
bool header_matching(const char* path, const NameFileHeader& current, NameFileHeader* stored) {
  const int fd = platform::file_open_read_only(path, platform::Sharing::kRenamable);
  if (fd < 0) return false;
  const bool same = read_matching_header(fd, current, stored);
  platform::file_close(fd);
  return same;
}

// Only the stamp and the checksum change, in place; the counts stay the
// file's. A write torn or lost merely leaves a header that does not match.
bool write_stamp(const char* path, NameFileHeader header, const NameFileHeader& before) {
  header.slot_bits = before.slot_bits;
  header.entries = before.entries;
  seal_name_header(header);
  // Never written through a link.
  if (platform::path_kind(path) != platform::PathKind::kFile) return false;
  const int fd = platform::file_open(path, platform::Sharing::kRenamable);
  if (fd < 0) return false;
  const bool done = write_at(fd, 0, &header, sizeof(header)) == TUNEX_OK;
  platform::file_close(fd);
  return done;
}

}  // namespace

NameFilePlan plan_name_file(DbSlot& slot) {
  NameFilePlan plan;
  if (slot.read_only || !platform::speedup_on(kNameFile) || !names_keyed() ||
      !current_name_header(slot, &plan.before)) {
    return plan;
  }
  char path[sizeof(slot.journal_path)];
  name_file_path(slot.journal_path, path);
  NameFileHeader stored{};
  plan.stamp_only =
      slot.name_changes == slot.name_changes_stored && header_matching(path, plan.before, &stored);
  plan.before.slot_bits = stored.slot_bits;
  plan.before.entries = stored.entries;
  return plan;
}

void keep_name_file(DbSlot& slot, const NameFilePlan& plan) {
  // Switched off, or where names have no key, the update leaves the file to
  // its stamp, which the update's own writes make stale.
  if (slot.read_only || !platform::speedup_on(kNameFile) || !names_keyed()) return;
  const bool names_kept = slot.name_changes == slot.name_changes_stored;
  slot.name_changes_stored = slot.name_changes;
  char path[sizeof(slot.journal_path)];
  name_file_path(slot.journal_path, path);
  NameFileHeader now{};
  if (!current_name_header(slot, &now)) {
    platform::file_remove(path);
    return;
  }
  // An update that wrote nothing leaves the file as it is.
  if (names_kept && same_stamp(now, plan.before)) return;
  const bool kept = plan.stamp_only ? write_stamp(path, now, plan.before)
                                    : slot.details.lists_read && write_whole(slot, path, now);
  if (!kept) platform::file_remove(path);
}

}  // namespace tunex
