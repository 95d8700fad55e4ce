// tunex check: verifies a catalogue's three files without writing to them.
#ifndef TUNEX_TOOLS_INSPECT_CHECK_H_
#define TUNEX_TOOLS_INSPECT_CHECK_H_

#include <filesystem>
#include <string>
#include <vector>

#include "inspection/catalogue_files.h"

namespace tunex::tool {

using inspection::CatalogueFiles;
using inspection::DescriptorFields;
using inspection::FileContents;

using Problems = std::vector<std::string>;

// Every problem found, one line each; none for a sound catalogue. Index lists
// that a rebuild would make otherwise are reported as "index list N out of
// date", which is also what the library leaves after adding, moving or
// deleting items without a rebuild; an entry of the bookmarks, the recycle
// list or a playlist that names no track with the command that takes it out. A record's child_count
// is not checked: it counts the items created under it minus those deleted from under it, which
// moves leave alone, so the files cannot tell what it should be.
Problems check_catalogue(const std::filesystem::path& folder);

// The parts of the check. check_structure tells whether the records can be
// read as they stand; the other parts run only when they can.
bool check_structure(const CatalogueFiles& files, Problems& problems);
void check_details(const CatalogueFiles& files, Problems& problems);
void check_values(const CatalogueFiles& files, Problems& problems);
void check_lists(const CatalogueFiles& files, const std::filesystem::path& folder,
                 Problems& problems);

// "track 0x0B000004 "01 Song.wav"", "genre 0x02000001 "Rock"".
std::string item_label(const CatalogueFiles& files, ItemId id);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_INSPECT_CHECK_H_
