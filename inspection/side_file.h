// Files a tool keeps of its own in a catalogue folder, written the way the
// library writes its tables: whole, under the temporary name first, then
// renamed over, so a crash or a full card leaves the old file or the new,
// never a part of one.
#ifndef TUNEX_INSPECTION_SIDE_FILE_H_
#define TUNEX_INSPECTION_SIDE_FILE_H_

#include <string_view>

namespace tunex::inspection {

// Replaces the file at `path` (a name with a three-letter extension, whose
// temporary name ends in ".NEW" instead) with `bytes`, flushed, and flushes
// the folder. 0; TUNEX_E_PATH_TOO_LONG for a path of 256 bytes or more;
// TUNEX_E_NOT_A_FILE when the temporary name is a folder or a link; else
// the errno of the failed step. A failure leaves the file at `path` as it
// was, except when only the folder's flush after the rename fails: then the
// new file stands, not yet sure to outlive a power loss.
int replace_side_file(const char* path, std::string_view bytes);

}  // namespace tunex::inspection

#endif  // TUNEX_INSPECTION_SIDE_FILE_H_
