#include "slots/update.h"

#include <algorithm>
#include <cerrno>

#include "platform/file.h"
#include "slots/recovery.h"
#include "storage/file_at.h"
#include "storage/journal.h"
#include "storage/table_load.h"
#include "storage/write_back.h"
#include "tunex.h"

namespace tunex {
namespace {

constexpr int kIndex = 0;
constexpr int kAttributes = 1;
constexpr int kDetails = 2;

struct Update {
  DbSlot& slot;
  bool dirty[3] = {};
  bool written[3] = {};  // the files that get bytes in place
  // The files flagged while they are written: those written, and the
  // detail file whenever the index is, so that a host of the earlier
  // journal layout, which knows no index entries, finds a flagged file
  // beside a journal it cannot read and refuses the catalogue rather than
  // setting the flagged index aside.
  bool flagged[3] = {};
  bool index_in_place = false;
  WritePlan plans[3];
  int64_t index_length = 0;
  uint64_t index_checksum = 0;
  JournalWriter journal;

  explicit Update(DbSlot& s) : slot(s) {}
  ~Update() {
    for (WritePlan& plan : plans) release_plan(plan);
    journal_close(journal);
  }
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;
  TableFile& table(int i) const { return table_of(slot, i); }
};

// The files in the order their flags are set; cleared in the reverse
// order, so that the detail file is flagged whenever the index is.
constexpr int kFlagOrder[3] = {kAttributes, kDetails, kIndex};

// The file number the journal gives table file `i`.
int journal_file(int i) {
  return i == kIndex ? kJournalIndex : i - kAttributes;
}

// Calls `each(file, offset, size)` for every range whose old bytes step 2
// journals: the header of a flagged file, and what is overwritten or cut
// within the old length.
template <typename Each>
int for_each_journaled(const Update& u, Each each) {
  for (const int i : kFlagOrder) {
    if (!u.flagged[i]) continue;
    if (int result = each(i, 0, int64_t{sizeof(TableHeader)})) return result;
    if (!u.written[i]) continue;
    const WritePlan& plan = u.plans[i];
    for (size_t r = 0; r < plan.count; ++r) {
      const WriteRange& range = plan.ranges[r];
      if (range.position >= plan.old_length) break;
      const int64_t end = std::min<int64_t>(range.position + range.size, plan.old_length);
      if (int result = each(i, range.position, end - range.position)) return result;
    }
    if (i == kIndex && plan.old_length > plan.size) {
      if (int result = each(i, plan.size, plan.old_length - plan.size)) return result;
    }
  }
  return TUNEX_OK;
}

// The checksum of the descriptor table file `i` holds once written.
int new_descriptors(Update& u, int i, uint64_t* fact) {
  const TableFile& table = u.table(i);
  const auto size = size_t(table.list_count()) * table.layout->descriptor_size;
  if (u.plans[i].descriptors != nullptr) {
    *fact = journal_fact_of(u.plans[i].descriptors, size);
    return TUNEX_OK;
  }
  uint8_t bytes[kMaxDescriptorBytes];
  size_t got = 0;
  if (int result = read_at(table.fd, kHeaderSize, bytes, size, &got)) return result;
  if (got != size) return EIO;
  *fact = journal_fact_of(bytes, size);
  return TUNEX_OK;
}

// Step 2: the old bytes of every range about to be overwritten within the
// files' old lengths, their headers included.
int write_journal(Update& u) {
  JournalHeader header = {};
  header.has_index = u.dirty[kIndex] && !u.index_in_place ? 1 : 0;
  header.index_length = u.index_length;
  header.index_checksum = u.index_checksum;
  uint64_t descriptors[kJournalFiles];
  for (int i = kAttributes; i <= kDetails; ++i) {
    const int file = i - kAttributes;
    if (platform::file_identity(u.table(i).fd, &header.identity[file]) != 0) return errno;
    header.created[file] = u.table(i).header.created;
    // A recovery cuts both files to these lengths, the unwritten one too.
    platform::FileStatus status;
    if (!u.written[i] && platform::file_status(u.table(i).path, &status) != 0) return errno;
    header.old_length[file] = u.written[i] ? u.plans[i].old_length : status.length;
    if (int result = new_descriptors(u, i, &descriptors[file])) return result;
  }
  IndexFacts index;
  if (u.index_in_place) {
    index.old_length = u.plans[kIndex].old_length;
    index.new_length = u.plans[kIndex].size;
    if (int result = new_descriptors(u, kIndex, &index.descriptors)) return result;
  }
  uint32_t entries = journal_facts(u.index_in_place);
  for_each_journaled(u, [&](int, int64_t, int64_t) {
    ++entries;
    return TUNEX_OK;
  });
  if (int result = journal_start(u.slot.journal_path, header, entries, descriptors,
                                 u.index_in_place ? &index : nullptr, u.journal)) {
    return result;
  }
  const int added = for_each_journaled(u, [&](int i, int64_t offset, int64_t size) {
    return journal_add(u.journal, journal_file(i), u.table(i).fd, offset, uint32_t(size));
  });
  return added != TUNEX_OK ? added : journal_seal(u.journal);
}

// The numbered steps below are the order the disk sees; a power loss between
// any two leaves either the old catalogue or one that recovery (at the next
// open, or before the next update) turns into the old or the new one.
int run(Update& u) {
  for (int i = kAttributes; i <= kDetails; ++i) {
    if (!u.dirty[i]) continue;
    if (int result = plan_write_back(u.table(i), u.plans[i])) return result;
    u.written[i] = u.plans[i].count > 0;
  }
  if (u.dirty[kIndex]) {
    if (int result = plan_index_in_place(u.table(kIndex), u.plans[kIndex], &u.index_in_place)) {
      return result;
    }
    u.written[kIndex] = u.index_in_place;
  }
  const bool new_index = u.dirty[kIndex] && !u.index_in_place;
  bool journaled = false;
  for (const int i : kFlagOrder) {
    u.flagged[i] = u.written[i] || (i == kDetails && u.index_in_place);
    journaled = journaled || u.flagged[i];
  }
  // The salt comes first: without one the update writes nothing.
  if (journaled) {
    if (int result = journal_prepare(u.journal)) return result;
  }
  // 1. Unless the index is written in place: the new index, whole, under its
  //    temporary name, flag clear; flushed with its folder entry. The index
  //    itself is then never flagged or written.
  if (new_index) {
    TableFile& index = u.table(kIndex);
    if (int result =
            write_temporary_index(index, u.plans[kIndex], &u.index_length, &u.index_checksum)) {
      return result;
    }
    if (platform::file_flush_folder(index.path) != 0) return errno;
  }
  if (journaled) {
    // 2. The journal: binding, old lengths, the temporary index's length and
    //    checksum, the old bytes; flushed.
    if (int result = write_journal(u)) return result;
    // 3. The flags of the files about to be written; flushed.
    for (const int i : kFlagOrder) {
      if (!u.flagged[i]) continue;
      if (int result = write_header_flag(u.table(i), 1)) return result;
    }
    // 4. The data in place, an index cut to its new length; flushed.
    for (const int i : kFlagOrder) {
      if (!u.written[i]) continue;
      if (int result = write_planned(u.table(i), u.plans[i])) return result;
    }
    if (u.index_in_place) {
      if (int result = cut_index(u.table(kIndex), u.plans[kIndex])) return result;
    }
    // 5. The commit record; flushed. From here on the new catalogue stands.
    if (int result = journal_commit(u.journal)) return result;
  }
  // 6. The temporary index renamed over the index; the folder flushed. With
  //    the index alone changed, this one rename is the whole update.
  if (new_index) {
    if (int result = replace_index(u.table(kIndex))) return result;
  }
  if (journaled) {
    // 7. The flags cleared; flushed.
    for (int k = 2; k >= 0; --k) {
      const int i = kFlagOrder[k];
      if (!u.flagged[i]) continue;
      if (int result = write_header_flag(u.table(i), 0)) return result;
    }
    // 8. The journal invalidated, keeping the update's sequence number for
    //    readers that cannot lock; flushed.
    if (int result = journal_invalidate(u.journal.fd, u.journal.sequence)) return result;
  }
  for (int i = 0; i < 3; ++i) {
    if (u.dirty[i]) finish_write_back(u.table(i), u.plans[i]);
  }
  return TUNEX_OK;
}

}  // namespace

int update_database(DbSlot& slot) {
  Update u(slot);
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    u.dirty[i] = is_dirty(u.table(i));
    any = any || u.dirty[i];
  }
  if (!any) return TUNEX_OK;
  if (slot.read_only) return slot.read_only;
  unsigned written = 0;
  for (int i = 0; i < 3; ++i) written |= u.dirty[i] ? 1u << i : 0u;
  if (int result = load_files(slot, written)) return result;
  // What an earlier attempt of this session left is finished or undone
  // first; its journal is never overwritten. Windows renames nothing over
  // the open index, so it is closed meanwhile.
  TableFile& index = slot.index;
  if (index.fd >= 0) platform::file_close(index.fd);
  int result = recover(slot);
  index.fd = open_table_file(index);
  if (index.fd < 0) {
    index.fd = -1;
    if (result == TUNEX_OK) result = errno;
  }
  if (result != TUNEX_OK) return result;
  result = run(u);
  if (result != TUNEX_OK) {
    for (int i = 0; i < 3; ++i) distrust_file(u.table(i));
  }
  return result;
}

}  // namespace tunex
