#include "index/detail_keys.h"

#include <thread>

#include "details/detail_record.h"
#include "index/sorting.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {

DetailKeys::~DetailKeys() {
  platform::release(words_);
  platform::release(names_);
}

bool DetailKeys::read(TableFile& details, uint32_t records) {
  platform::release(words_);
  platform::release(names_);
  words_ = platform::allocate_spare_array<uint32_t>(size_t{records} * kColumns);
  names_ = platform::allocate_spare_array<Ranked<SortKey>>(size_t{records} * 2);
  if (words_ == nullptr || names_ == nullptr) {
    platform::release(words_);
    platform::release(names_);
    words_ = nullptr;
    names_ = nullptr;
    return false;
  }
  records_ = records;
  listed_ = 0;
  ranked_.store(false, std::memory_order_relaxed);
  auto at = [&](Column which, int32_t g) -> uint32_t& {
    return words_[size_t{which} * records_ + static_cast<uint32_t>(g)];
  };
  const KeyField name = detail_field(LIST_ORDER_NAME);
  for_each_record<const DetailRecord>(
      details, kDetailList, [&](const DetailRecord& record, const ChunkRef& c, uint32_t position) {
        const int32_t g = c.index(position);
        if (int64_t{g} >= records_) return false;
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
        if (record.kind == kFolderWord || record.kind == kTrackWord) {
          names_[listed_++] = {name.read(reinterpret_cast<const uint8_t*>(&record)),
                               static_cast<uint32_t>(g)};
        }
        return true;
      });
  return true;
}

void DetailKeys::rank_names() {
  uint32_t* ranks = words_ + size_t{kName} * records_;
  with_key_order(detail_field(LIST_ORDER_NAME), [&](auto greater) {
    give_name_ranks(
        names_, listed_, greater, [&](uint32_t g, uint32_t rank) { ranks[g] = rank; },
        names_ + records_);
  });
  platform::release(names_);
  names_ = nullptr;
  ranked_.store(true, std::memory_order_release);
}

void DetailKeys::wait_for_ranks() const {
  while (!ranked_.load(std::memory_order_acquire)) std::this_thread::yield();
}

const uint32_t* DetailKeys::column_of(uint16_t key) const {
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

void sort_by_column(IndexEntry* entries, uint32_t n, const uint32_t* column, uint32_t* room) {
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
  if (ordered && words[n - 1] - words[0] < 0x80000000u) return;
  for (uint32_t i = 0; i < n; ++i) positions[i] = i;
  comb_sort_words(words, positions, n);
  take_order(
      n, [positions](uint32_t j) -> uint32_t& { return positions[j]; }, entries);
}

}  // namespace tunex
