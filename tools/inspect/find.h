// tunex find: a search through the names of a catalogue's records.
#ifndef TUNEX_TOOLS_INSPECT_FIND_H_
#define TUNEX_TOOLS_INSPECT_FIND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/browse.h"
#include "inspection/catalogue_files.h"

namespace tunex::tool {

using inspection::CatalogueFiles;

// The kinds find looks at, as --kind names them.
inline constexpr uint32_t kFindKinds[] = {KIND_TRACK, KIND_FOLDER, KIND_TOP,
                                          KIND_MID,   KIND_LOW,    KIND_PLAYLIST};

// A needle put in its matching_form once: a text contains it when the
// text's matching form does, so letter case (folded as the library folds it
// to compare names) and the composition of accents do not matter.
class Needle {
 public:
  explicit Needle(std::string_view utf8);
  // `field` of at most `units` units, up to its NUL.
  bool found_in(const uint16_t* field, size_t units) const;

 private:
  std::u16string form_;
};

// Every item of the kinds in `kinds` (all of kFindKinds when empty) whose
// shown name holds `needle`, in one pass over the records: tracks by title
// or file name, folders by name (tracks and folders with their paths),
// genres, artists and albums by value (those no track uses only when
// `unused_values`), live playlists by name. In no particular order.
std::vector<ListedItem> find_items(const CatalogueFiles& files, std::string_view needle,
                                   const std::vector<uint32_t>& kinds, bool unused_values);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_INSPECT_FIND_H_
