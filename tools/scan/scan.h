// tunex scan: brings a catalogue in step with a music folder.
#ifndef TUNEX_TOOLS_SCAN_SCAN_H_
#define TUNEX_TOOLS_SCAN_SCAN_H_

#include <filesystem>

namespace tunex::tool {

struct ScanOptions {
  bool yes = false;          // go ahead where the scan would delete much or all
  bool force = false;        // read the tags of every file again
  bool follow_links = true;  // follow folder links
  bool dry_run = false;      // say what would change, change nothing
  bool json = false;         // the summary as JSON
};

// Registers every folder, audio file and image of `music_dir` in the
// catalogue in `db_folder` (made when missing), planning from the catalogue
// as the library opened it: that open comes first, a dry run's too, and
// holds the catalogue until the scan is written. Items found in place keep
// their records; tracks whose file changed are filed again; files and
// folders that moved or were renamed on disk are moved and renamed in the
// catalogue, keeping their ids and so their marks, bookmarks, playlist
// entries and image links; new ones are added; only what is known to be gone
// is deleted. When anything changed, the index lists are rebuilt once,
// covers linked, and everything written with one TUNEX_update; otherwise
// nothing is written. Prints a summary on stdout. Throws CatalogueError, and
// std::runtime_error when the library refuses the catalogue or the scan
// refuses to go ahead.
void scan_music(const std::filesystem::path& music_dir, const std::filesystem::path& db_folder,
                const ScanOptions& options);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_SCAN_H_
