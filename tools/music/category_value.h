// The name under which the catalogue keeps a category value (a genre, artist
// or album), whose record holds kCategoryUnits units.
#ifndef TUNEX_TOOLS_MUSIC_CATEGORY_VALUE_H_
#define TUNEX_TOOLS_MUSIC_CATEGORY_VALUE_H_

#include <string>
#include <string_view>

namespace tunex::tool {

// A longer name keeps its head and its last words (at most 12 units, else
// its last 12) around "…", and after them "~" and four characters of a hash
// of the whole name: two names that differ anywhere stay two values under
// the same parent (barring a hash collision), and the cut depends on the
// name alone, so a new value never renames another. A surrogate pair is
// never split.
std::u16string category_value(std::u16string_view name);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_CATEGORY_VALUE_H_
