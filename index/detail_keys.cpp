/*
 * Copies the key fields of the detail records into columns of 32-bit words indexed by global
 * index, and turns names into ranks, so that lists can be sorted by words alone. Once prepare has
 * succeeded, the work runs as tasks in three stages: parts read keys and count names per range,
 * parts gather the names by range, and each range is ranked on its own. Atomic counters hold a
 * stage back until the one before it is done, and users of the columns wait on the same counters.
 */
#include "index/detail_keys.h"

#include <algorithm>
#include <thread>

#include "details/detail_record.h"
#include "index/sorting.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {

namespace {

bool listed(uint32_t kind) {
  return kind == kFolderWord || kind == kTrackWord;
}

// Whether a's first eight units come before b's.
bool head_before(const SortKey& a, const SortKey& b) {
  return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
}

// The acquire load pairs with the release in count_one: once the count is reached, what the
// counted tasks wrote is visible here without a lock.
void wait_until(const std::atomic<unsigned>& count, unsigned reached) {
  while (count.load(std::memory_order_acquire) < reached) std::this_thread::yield();
}

void count_one(std::atomic<unsigned>& count) {
  count.fetch_add(1, std::memory_order_release);
}

}  // namespace

DetailKeys::~DetailKeys() {
  platform::release(words_);
  platform::release(names_);
  platform::release(chunks_);
  platform::release(ranges_);
}

bool DetailKeys::prepare(TableFile& details, uint32_t records, unsigned parts) {
  uint32_t chunks = 0;
  for (const ChunkRef& c : ChunkWalk(details, kDetailList)) {
    if (c.chunk->records == nullptr) break;
    ++chunks;
  }
  words_ = platform::allocate_spare_array<uint32_t>(size_t{records} * kColumns);
  // The first half holds names by global index, the second the same names gathered by range.
  names_ = platform::allocate_spare_array<Ranked<SortKey>>(size_t{records} * 2);
  chunks_ = platform::allocate_spare_array<ChunkRef>(chunks);
  // A range number is kept in one byte, so kMostParts can't go above 256.
  ranges_ = platform::allocate_spare_array<uint8_t>(records);
  if (words_ == nullptr || names_ == nullptr || chunks_ == nullptr || ranges_ == nullptr) {
    return false;
  }
  for (const ChunkRef& c : ChunkWalk(details, kDetailList)) {
    // Stops at the count the first walk made, which is all chunks_ has room for.
    if (chunk_count_ == chunks) break;
    chunks_[chunk_count_++] = c;
  }
  records_ = records;
  parts_ = std::clamp(parts, 1u, kMostParts);
  choose_splitters();
  return true;
}

const DetailRecord* DetailKeys::record_at(uint32_t g) const {
  for (uint32_t c = 0; c < chunk_count_; ++c) {
    if (chunks_[c].holds(g)) {
      return reinterpret_cast<const DetailRecord*>(
          chunks_[c].record(g - static_cast<uint32_t>(chunks_[c].base)));
    }
  }
  return nullptr;
}

// Splitters for ranges of about as many names each, from the names of
// records spread over the list.
void DetailKeys::choose_splitters() {
  if (parts_ == 1) return;
  constexpr uint32_t kSamples = 64 * kMostParts;
  SortKey samples[kSamples];
  uint32_t sampled = 0;
  const KeyField name = detail_field(LIST_ORDER_NAME);
  for (uint32_t s = 0; s < kSamples; ++s) {
    const DetailRecord* record =
        record_at(static_cast<uint32_t>(uint64_t{records_} * s / kSamples));
    if (record != nullptr && listed(record->kind)) {
      samples[sampled++] = name.read(reinterpret_cast<const uint8_t*>(record));
    }
  }
  if (sampled == 0) return;
  std::sort(samples, samples + sampled, head_before);
  splitter_count_ = parts_ - 1;
  for (uint32_t s = 0; s < splitter_count_; ++s) {
    // With 4 parts and 100 samples, these are samples 25, 50 and 75. Equal splitters only leave
    // some ranges empty; the work is then shared less evenly.
    splitters_[s] = samples[uint64_t{sampled} * (s + 1) / parts_];
  }
}

// Counts the splitters that don't come after the name, so one equal to a splitter goes in the
// range above it. Only heads are compared, so names with the same first eight units share a range,
// where ranking compares their tails.
uint32_t DetailKeys::range_of(const SortKey& name) const {
  return static_cast<uint32_t>(
      std::upper_bound(splitters_, splitters_ + splitter_count_, name, head_before) - splitters_);
}

// Right only once all parts are read, as it sums the counts of each. range_first(parts_) is the
// number of listed names and so the end of the last range.
uint32_t DetailKeys::range_first(unsigned range) const {
  uint32_t first = 0;
  for (unsigned r = 0; r < range; ++r) {
    for (unsigned p = 0; p < parts_; ++p) first += counts_[p][r];
  }
  return first;
}

// With 4 parts, tasks 0-3 read, 4-7 gather and 8-11 rank. Later stages wait inside their task, so
// with fewer threads than tasks they must be started in ascending order, or waiting tasks could
// hold every thread.
void DetailKeys::run(unsigned task) {
  if (task < parts_) {
    read_part(task);
  } else if (task < 2 * parts_) {
    gather_part(task - parts_);
  } else {
    rank_range(task - 2 * parts_);
  }
}

// The global indices of one part of the records.
struct PartBounds {
  // 10 records in 3 parts give 0-3, 3-6 and 6-10, ends excluded: each end is the next part's
  // first, so none is missed or read twice.
  uint32_t first, end;
  PartBounds(uint32_t records, unsigned part, unsigned parts)
      : first(static_cast<uint32_t>(uint64_t{records} * part / parts)),
        end(static_cast<uint32_t>(uint64_t{records} * (part + 1) / parts)) {}
};

// The keys of the records of one part, with the names of those the lists
// hold and their ranges.
void DetailKeys::read_part(unsigned part) {
  const PartBounds bounds(records_, part, parts_);
  const KeyField name = detail_field(LIST_ORDER_NAME);
  uint32_t* counts = counts_[part];
  for (uint32_t c = 0; c < chunk_count_; ++c) {
    const ChunkRef& chunk = chunks_[c];
    const int64_t base = chunk.base;
    // The overlap of chunk and part, empty when from >= to. An index belongs to one part, so parts
    // write the shared arrays without a lock.
    const int64_t from = std::max<int64_t>(base, bounds.first);
    const int64_t to = std::min<int64_t>(base + chunk.count(), bounds.end);
    for (int64_t index = from; index < to; ++index) {
      const auto g = static_cast<uint32_t>(index);
      const auto& record =
          *reinterpret_cast<const DetailRecord*>(chunk.record(static_cast<uint32_t>(index - base)));
      at(kKindWord, g) = record.kind;
      at(kDepth, g) = static_cast<uint32_t>(record.depth);
      at(kParent, g) = record.parent;
      at(kKey32, g) = record.key32;
      at(kKey16, g) = record.key16;
      at(kTop, g) = record.top_id;
      at(kMid, g) = record.mid_id;
      at(kLow, g) = record.low_id;
      at(kTopMid, g) = record.top_mid_id;
      at(kMidLow, g) = record.mid_low_id;
      at(kTopMidLow, g) = record.top_mid_low_id;
      if (listed(record.kind)) {
        names_[g] = {name.read(reinterpret_cast<const uint8_t*>(&record)), g};
        const uint32_t range = range_of(names_[g].key);
        ranges_[g] = static_cast<uint8_t>(range);
        ++counts[range];
      }
    }
  }
  count_one(parts_read_);
}

// Gathers the names one part read into their ranges, after those of the
// parts before.
void DetailKeys::gather_part(unsigned part) {
  wait_for_keys();
  uint32_t at_range[kMostParts];
  for (unsigned r = 0; r < parts_; ++r) {
    // With counts {2, 1} for part 0 and {1, 3} for part 1, range 1 starts at 3, and part 1 writes
    // from 2 in range 0 and from 4 in range 1. No two parts write the same slot.
    at_range[r] = range_first(r);
    for (unsigned p = 0; p < part; ++p) at_range[r] += counts_[p][r];
  }
  const PartBounds bounds(records_, part, parts_);
  const uint32_t* kinds = column(kKindWord);
  Ranked<SortKey>* gathered = names_ + records_;
  for (uint32_t g = bounds.first; g < bounds.end; ++g) {
    // The kind is checked again because names_ and ranges_ are filled only for listed records.
    if (listed(kinds[g])) gathered[at_range[ranges_[g]]++] = names_[g];
  }
  count_one(parts_gathered_);
}

// Ranks the names gathered for one range. Its ranks follow on from those of
// the ranges before it, and the sort borrows the names by index as its
// spare room, since nothing reads them once they are gathered.
void DetailKeys::rank_range(unsigned range) {
  wait_until(parts_gathered_, parts_);
  const uint32_t first = range_first(range);
  const uint32_t end = range_first(range + 1);
  uint32_t* ranks = words_ + size_t{kName} * records_;
  // A rank of 1 in a range that starts at 3 becomes 4. The spare room has the same bounds as the
  // range, so ranges ranked at the same time never share it.
  with_key_order(detail_field(LIST_ORDER_NAME), [&](auto greater) {
    give_name_ranks(
        names_ + records_ + first, end - first, greater,
        [&](uint32_t g, uint32_t rank) { ranks[g] = first + rank; }, names_ + first);
  });
  count_one(ranges_ranked_);
}

void DetailKeys::wait_for_keys() const {
  wait_until(parts_read_, parts_);
}

// Needed before the name column is read; the other columns are complete after wait_for_keys.
void DetailKeys::wait_for_ranks() const {
  wait_until(ranges_ranked_, parts_);
}

const uint32_t* DetailKeys::column_of(uint16_t key) const {
  // Turns away keys without a field, so that the default below is left to LIST_GROUP_TOP_MID_LOW.
  if (detail_field(key).type == KeyField::Type::kNone) return nullptr;
  switch (key) {
    case LIST_ORDER_LEVEL:
      return column(kDepth);
    case LIST_ORDER_PARENT:
      return column(kParent);
    case LIST_ORDER_NAME:
      return column(kName);
    case LIST_ORDER_KEY32:
      return column(kKey32);
    case LIST_ORDER_KEY16:
      return column(kKey16);
    case LIST_GROUP_TOP:
      return column(kTop);
    case LIST_GROUP_MID:
      return column(kMid);
    case LIST_GROUP_LOW:
      return column(kLow);
    case LIST_GROUP_TOP_MID:
      return column(kTopMid);
    case LIST_GROUP_MID_LOW:
      return column(kMidLow);
    default:
      return column(kTopMidLow);
  }
}

// room must hold 2 * n words, the keys and then the positions. A null column leaves the order as
// it stands.
void sort_by_column(IndexEntry* entries, uint32_t n, const uint32_t* column, uint32_t* room,
                    const EntryColumns& made) {
  if (n < 2 || column == nullptr) return;
  uint32_t* words = room;
  uint32_t* positions = room + n;
  // Words that stand in order, all within 2^31 of the first, leave nothing
  // for the passes to exchange.
  bool ordered = true;
  for (uint32_t i = 0; i < n; ++i) {
    words[i] = column[index_of(entries[i].item_id)];
    ordered &= i == 0 || words[i - 1] <= words[i];
  }
  // 0 and 0x90000000 stand in order as unsigned words, yet 0 - 0x90000000 is 0x70000000, which is
  // positive, so the passes would exchange them.
  if (ordered && words[n - 1] - words[0] < 0x80000000u) return;
  for (uint32_t i = 0; i < n; ++i) positions[i] = i;
  comb_sort_words(words, positions, n);
  // The keys are no longer needed, so words takes the item ids in their new order. All are read
  // before any entry is overwritten, since a later position may point to an earlier entry.
  for (uint32_t j = 0; j < n; ++j) words[j] = entries[positions[j]].item_id;
  for (uint32_t j = 0; j < n; ++j) entries[j] = made.entry_of(words[j]);
}

}  // namespace tunex
