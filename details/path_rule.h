// The path of a folder, track or image: the names from its top-level folder
// down to itself, joined by '\'. One rule for the library's answer and for
// readers of the files as they lie, so that the two never tell paths apart.
#ifndef TUNEX_DETAILS_PATH_RULE_H_
#define TUNEX_DETAILS_PATH_RULE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "details/detail_record.h"
#include "platform/utf16.h"
#include "storage/item_id.h"
#include "tunex.h"

namespace tunex {

// Only a damaged file has a parent chain longer than this: it loops.
constexpr int kMaxPathLevels = 256;
constexpr uint16_t kPathSeparator = 0x005C;

namespace path_rule {

// The detail indices from an item up to its top-level folder, item first,
// and the lowest level whose name is not empty (`levels` when none is).
struct Ancestry {
  int32_t indices[kMaxPathLevels];
  int levels = 0;
  int lowest_named = -1;
};

template <typename ReadDetail>
int collect_ancestry(const ReadDetail& read, int32_t index, Ancestry& chain) {
  DetailRecord record;
  while (true) {
    if (chain.levels == kMaxPathLevels) return TUNEX_E_NOT_FOUND;
    if (int result = read(index, &record)) return result;
    if (chain.lowest_named < 0 && record.name[0] != 0) chain.lowest_named = chain.levels;
    chain.indices[chain.levels++] = index;
    if (record.parent == ROOT_ID || index_of(record.parent) < 0) break;
    index = index_of(record.parent);
  }
  if (chain.lowest_named < 0) chain.lowest_named = chain.levels;
  return 0;
}

// Text built front to back that keeps its first kPathUnits - 1 units and
// counts the rest.
class PathText {
 public:
  void append(const uint16_t* text, size_t n) {
    const size_t at = std::min(length_, kKept);
    std::copy_n(text, std::min(n, kKept - at), units_ + at);
    length_ += n;
  }
  // Stores the kept units and a NUL; TUNEX_E_PATH_TOO_LONG when the text is longer than that.
  int store(uint16_t* path) const {
    const size_t kept = std::min(length_, kKept);
    std::copy_n(units_, kept, path);
    path[kept] = 0;
    return length_ > kKept ? TUNEX_E_PATH_TOO_LONG : 0;
  }

 private:
  static constexpr size_t kKept = kPathUnits - 1;
  uint16_t units_[kKept];
  size_t length_ = 0;
};

}  // namespace path_rule

// The path of the detail record `index` into `path` (room for kPathUnits
// units), with `read(index, &record)` giving the live record at an index: 0,
// or the error that ends the walk. A parent of ROOT_ID, or whose low 24 bits
// are 0, ends it at the top. 0; TUNEX_E_ARGUMENT for an index below 0;
// TUNEX_E_PATH_TOO_LONG when the path has kPathUnits units or more (its first
// kPathUnits - 1 are stored); read's error, or TUNEX_E_NOT_FOUND for a walk of
// more than kMaxPathLevels levels, with path untouched.
template <typename ReadDetail>
int compose_path(int32_t index, const ReadDetail& read, uint16_t* path) {
  if (index < 0) return TUNEX_E_ARGUMENT;
  path_rule::Ancestry chain;
  if (int result = path_rule::collect_ancestry(read, index, chain)) return result;

  // Built from the item upward, the path gets a separator after a name
  // only when something other than empty names follows it.
  path_rule::PathText text;
  DetailRecord record;
  for (int level = chain.levels - 1; level >= 0; --level) {
    if (int result = read(chain.indices[level], &record)) return result;
    text.append(record.name, platform::u16_length(record.name, kNameUnits));
    if (level > chain.lowest_named) text.append(&kPathSeparator, 1);
  }
  return text.store(path);
}

}  // namespace tunex

#endif  // TUNEX_DETAILS_PATH_RULE_H_
