// rm, mv, rename, refresh, link, unlink and reindex: single edits of
// the catalogue, each written back with TUNEX_update.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/browse.h"
#include "host/items.h"
#include "host/results.h"
#include "host/session.h"
#include "music/music_folder.h"
#include "music/music_tree.h"
#include "music/tags.h"
#include "scan/ignore_entry.h"
#include "scan/scan_records.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// Runs the subcommands that change a music catalogue: the command line fills an EditArgs, a stored
// action passes it to a runner, and the runner opens the catalogue, turns references into ids,
// edits through the TUNEX calls and writes the result back with update(). Edits made before
// update() concern the opened catalogue, so a failure up to that point is reported by an exception
// with the stored catalogue not yet rewritten. Moving, renaming and removing can also touch the
// music folder; there the disk step is a reversible rename made before update() and undone if the
// catalogue edit fails. Removal goes furthest: it works out and checks the whole list first, sets
// files aside, writes the catalogue, and only then deletes.
struct EditArgs {
  std::string db;
  std::string item;
  // Filled by rm alone, which takes several references; the other commands put their single one in
  // item.
  std::vector<std::string> items;
  // Its meaning depends on the command: the new folder for mv, the new name for rename, the audio
  // file for refresh, and what the image is tied to for link and unlink.
  std::string target;
  std::string title;
  bool catalogue_only = false;
  bool on_disk = false;
};

// The smallest record an update accepts as a start: kind and id are set and everything else is
// zero. The kind goes into the top byte, so a kind of 9 becomes 0x09000000, the same layout as the
// ids in the help text. Callers add the fields their mode needs.
PropatyRecord record_of(ItemId id) {
  PropatyRecord record{};
  record.kind = kind_of(id) << 24;
  record.id = id;
  return record;
}

std::u16string path_of(int db, ItemId id) {
  return utf8_to_utf16(item_path(db, id));
}

// The catalogued file or folder of `id` on disk; the music folder itself for
// ROOT_ID.
fs::path item_on_disk(int db, const std::string& db_folder, ItemId id) {
  // Both failures throw before anything has been moved, and both point to --catalogue-only, which
  // does not come through here.
  const std::optional<fs::path> music = music_folder_of(db_folder);
  if (!music) {
    throw std::runtime_error("the music folder of " + db_folder +
                             " is not known (scan it once); --catalogue-only edits the "
                             "catalogue alone");
  }
  if (id == ROOT_ID) return *music;
  const std::u16string path = path_of(db, id);
  // No value comes back both for a missing file and for a path that fits several names on disk;
  // guessing between those could move or delete the wrong one.
  const std::optional<fs::path> file = disk_path(*music, path);
  if (!file) {
    throw std::runtime_error(utf16_to_utf8(path) + " is not on disk below " + music->string() +
                             ", or stands for more than one name there; --catalogue-only edits "
                             "the catalogue alone");
  }
  return *file;
}

// Refuses a name that another item of the catalogue holds at `path`.
void require_free(int db, ItemId id, const std::u16string& path) {
  uint16_t units[kPathUnits] = {};
  // The path must fit the fixed buffer before it can be looked up; a shortened one would ask about
  // a different item.
  if (!put_field(units, kMaxPathUnits, path)) {
    throw std::runtime_error("path too long: " + utf16_to_utf8(path));
  }
  ItemId there = 0;
  const int result = TUNEX_get_id(db, units, &there);
  // Finding the item itself counts as free, so a move into the folder it is already in or a rename
  // to its present name is let through.
  if (result == TUNEX_E_NOT_FOUND || (result == 0 && there == id)) return;
  // Throws for the remaining error codes. Past this line result is 0 and there is a different
  // item, hence the unconditional throw.
  require(result, "TUNEX_get_id");
  throw std::runtime_error(utf16_to_utf8(path) + " is catalogued already as " + id_text(there));
}

// Moves or renames the item in the catalogue and writes it back with the
// index lists as a scan leaves them: the library rebuilds only the lists of
// folders or of names, and a track's place in the others moves with it too.
void edit_catalogue(const Catalogue& catalogue, int mode, PropatyRecord& record) {
  // The order matters: the record changes the item, the reset then rebuilds the lists from that
  // changed state, and update() writes both together. A throw in either of the first two skips the
  // write.
  require(TUNEX_update_propaty_file(catalogue.db(), mode, &record), "TUNEX_update_propaty_file");
  require(TUNEX_reset_node(catalogue.db()), "TUNEX_reset_node");
  catalogue.update();
}

// Moves the item on disk, then in the catalogue; a failure of the catalogue
// moves it back on disk.
void edit_with_disk(const Catalogue& catalogue, const fs::path& from, const fs::path& to, int mode,
                    PropatyRecord& record) {
  // Outside the try on purpose: if this move fails there is nothing to put back, and the catalogue
  // has not been touched.
  move_on_disk(from, to);
  try {
    edit_catalogue(catalogue, mode, record);
  } catch (...) {
    // If moving back fails as well, its exception replaces the first one and the file stays at its
    // new place.
    move_on_disk(to, from);
    throw;
  }
}

// An empty folder stands for the top, where a path is the bare name: "Rock" and "a.mp3" give
// "Rock\a.mp3", while "" and "a.mp3" give "a.mp3".
std::u16string joined_path(const std::u16string& folder, const std::u16string& name) {
  return folder.empty() ? name : folder + u'\\' + name;
}

// Takes the new parent folder, not a full new path; the item keeps its name. Without
// --catalogue-only, all lookups and refusals come before edit_with_disk, so a refused move leaves
// disk and catalogue as they were.
int run_mv(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  PropatyRecord record = record_of(id);
  // For UPDATE_MOVE the record's path is that of the destination folder.
  if (!put_field(record.path, kMaxPathUnits, catalogue_path(args.target))) {
    throw std::runtime_error("folder path too long: " + args.target);
  }
  if (args.catalogue_only) {
    edit_catalogue(catalogue, UPDATE_MOVE, record);
    return 0;
  }
  // The target is resolved to an id here because the disk move needs the folder's real place,
  // which item_on_disk finds from the id.
  const ItemId folder = resolve_live(db, args.target);
  if (folder != ROOT_ID && kind_of(folder) != KIND_FOLDER) {
    throw UsageError(args.target + " is not a folder");
  }
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const std::u16string folder_path = folder == ROOT_ID ? u"" : path_of(db, folder);
  // Checked with the catalogue's own name for the item, since that is the name it will carry in
  // the new folder.
  require_free(db, id, joined_path(folder_path, field_text(view.name, kNameUnits)));
  const fs::path from = item_on_disk(db, args.db, id);
  // Uses the file name found on disk rather than the catalogue's, which can differ, for instance
  // when a long name was cut.
  const fs::path to = item_on_disk(db, args.db, folder) / from.filename();
  edit_with_disk(catalogue, from, to, UPDATE_MOVE, record);
  return 0;
}

// A file renamed to another extension keeps its contents, but the player
// and the next scan go by the extension: say so, and rename as asked.
void warn_of_new_extension(int db, ItemId id, const std::u16string& name) {
  // A dot in a folder name starts no extension, so "Vol. 1" to "Vol. 2" gives no warning.
  if (kind_of(id) == KIND_FOLDER) return;
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  // Takes the last dot onward in lower case: "Song.MP3" and "song.mp3" both give ".mp3" and
  // compare equal. A name without a dot, or with its last dot in front as in ".hidden", has an
  // empty extension.
  const auto extension = [](const std::u16string& file) {
    const size_t dot = file.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string()
                                                   : ascii_lower(file.substr(dot));
  };
  const std::u16string before = extension(field_text(view.name, kNameUnits));
  const std::u16string after = extension(name);
  if (before == after) return;
  std::fprintf(stderr,
               "tunex: warning: %s: the extension changes from \"%s\" to \"%s\"; the file's "
               "contents stay as they are, but the player and the next scan go by the "
               "extension\n",
               utf16_to_utf8(name).c_str(), utf16_to_utf8(before).c_str(),
               utf16_to_utf8(after).c_str());
}

// Works with two forms of the new name: the one catalogue_name returns goes into the record, while
// the disk gets the name as typed. The checks on the typed name serve the disk rename, so
// --catalogue-only returns before them.
int run_rename(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  PropatyRecord record = record_of(id);
  const std::u16string name = catalogue_name(utf8_to_utf16(args.target));
  put_field(record.name, kMaxNameUnits, name);
  put_field(record.title, kTitleUnits, utf8_to_utf16(args.title));
  if (args.catalogue_only) {
    warn_of_new_extension(db, id, name);
    edit_catalogue(catalogue, UPDATE_RENAME, record);
    return 0;
  }
  // The name is appended to the parent folder further down, so it has to be a single component: a
  // separator or ".." would turn the rename into a move, and an absolute path would replace the
  // parent altogether.
  if (args.target.empty() || args.target == "." || args.target == ".." ||
      args.target.find_first_of("/\\") != std::string::npos || !is_utf8(args.target)) {
    throw UsageError("not a file name: " + escaped(args.target));
  }
  // Both lengths are in UTF-16 units, so accented letters do not count as a difference; a
  // differing length means the catalogue's form was shortened.
  if (name.size() != utf8_to_utf16(args.target).size()) {
    std::fprintf(stderr, "tunex: warning: %s: the catalogue keeps the name cut to %s\n",
                 args.target.c_str(), utf16_to_utf8(name).c_str());
  }
  warn_of_new_extension(db, id, name);
  const std::u16string path = path_of(db, id);
  // Splits off the parent: for "A\B\c.mp3" the last separator is at 3, the folder is "A\B", and
  // the path checked is "A\B\" plus the new name. An item at the top has no separator and is
  // checked by name alone.
  const size_t last = path.rfind(u'\\');
  require_free(db, id,
               joined_path(last == std::u16string::npos ? u"" : path.substr(0, last), name));
  const fs::path from = item_on_disk(db, args.db, id);
  edit_with_disk(catalogue, from, from.parent_path() / args.target, UPDATE_RENAME, record);
  return 0;
}

// Files the track again with the tags of FILE, in its own folder and name.
int run_refresh(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  // Must be settled before the record is built, because track_record makes a record for a track.
  if (kind_of(id) != KIND_TRACK) throw std::runtime_error(args.item + " is not a track");
  uint16_t path[kPathUnits] = {};
  require(TUNEX_get_path(db, id, path), "TUNEX_get_path");
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const std::u16string full = field_text(path, kPathUnits);
  const size_t last = full.rfind(u'\\');
  const fs::path file = args.target;
  // Mixes two sources: the file and its size come from the given FILE, while name and folder come
  // from the catalogue. That is what keeps the track in its place when FILE lies elsewhere or is
  // named differently.
  const MusicEntry entry{EntryKind::kTrack,
                         file,
                         field_text(view.name, kNameUnits),
                         last == std::u16string::npos ? u"" : full.substr(0, last),
                         -1,
                         fs::file_size(file),
                         0};
  const TrackInfo info = read_track_info(file);
  // Unreadable tags are not fatal; the track is refreshed with whatever info holds.
  if (!info.readable)
    std::fprintf(stderr, "tunex: warning: %s: tags cannot be read\n", file.c_str());
  PropatyRecord record = track_record(entry, info);
  // The record is built as for a scanned file, so the id of the existing track is put in
  // afterwards to tell the update which item it concerns.
  record.id = id;
  require(TUNEX_update_propaty_file(db, UPDATE_REFRESH, &record), "TUNEX_update_propaty_file");
  catalogue.update();
  return 0;
}

// One body for both commands, as they differ in a single library call; both references must
// resolve before either call is made.
int run_link(const EditArgs& args, bool link) {
  const Catalogue catalogue(args.db, false);
  const ItemId image = resolve_live(catalogue.db(), args.item);
  const ItemId target = resolve_live(catalogue.db(), args.target);
  if (link) {
    require(TUNEX_link_image(catalogue.db(), image, target), "TUNEX_link_image");
  } else {
    require(TUNEX_unlink_image(catalogue.db(), image, target), "TUNEX_unlink_image");
  }
  catalogue.update();
  return 0;
}

// The reset and write-back steps of edit_catalogue without an item to change.
int run_reindex(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  require(TUNEX_reset_node(catalogue.db()), "TUNEX_reset_node");
  catalogue.update();
  return 0;
}

// What rm takes away, as the user named it.
struct Removal {
  // Kept as typed so that an error from the delete can name the item in the user's own words.
  std::string reference;
  ItemId id;
  std::string path;  // its catalogue path; empty for the bookmark and recycle lists
  std::string what;  // as the question and the report name it
  // Filled by locate_on_disk only. While it is empty, stage_on_disk passes the item over, which is
  // how lists and other items without a file go through the same loops.
  fs::path disk = {};
  fs::path staged = {};  // where it waits on disk until the catalogue is written
};

// Decides for the whole of rm whether files are at stake: it controls the question, the disk
// lookup and the ignore lines. An index part of 0 does not qualify, whatever the kind.
bool lies_on_disk(ItemId id) {
  const uint32_t kind = kind_of(id);
  return index_part(id) != 0 && (kind == KIND_FOLDER || kind == KIND_TRACK || kind == KIND_IMAGE);
}

std::string counted(size_t count, const std::string& one, const std::string& more) {
  return std::to_string(count) + ' ' + (count == 1 ? one : more);
}

// The tracks below a folder, through its views; a path has fewer levels
// than units, which bounds a damaged catalogue.
size_t tracks_below(int db, ItemId folder, size_t level = 0) {
  // Ends the recursion when folders in a damaged catalogue contain one another; that branch then
  // adds 0.
  if (level > kMaxPathUnits) return 0;
  size_t tracks = 0;
  for (const ListedItem& item : list_view(db, folder, LIST_ORDER_NAME)) {
    if (kind_of(item.id) == KIND_TRACK) ++tracks;
    if (kind_of(item.id) == KIND_FOLDER) tracks += tracks_below(db, item.id, level + 1);
  }
  return tracks;
}

// The item on disk below the catalogue's music folder, when it is found there.
std::optional<fs::path> found_on_disk(const std::string& db_folder, const std::string& path) {
  const std::optional<fs::path> music = music_folder_of(db_folder);
  // Gives no value where item_on_disk would throw, since its callers can do without the disk path.
  return music ? disk_path(*music, utf8_to_utf16(path)) : std::nullopt;
}

// All the files a folder on disk holds, whatever they are.
size_t files_below(const fs::path& folder) {
  std::error_code error;
  size_t files = 0;
  // Errors end the walk instead of throwing: a folder that cannot be opened gives 0, and a failure
  // further in gives the count so far. The number is used only in the wording of the question and
  // the report.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // The test follows symbolic links, so a link to a folder is not counted, and by default the
    // iterator does not descend into it either.
    if (!it->is_directory(error)) ++files;
  }
  return files;
}

// Only reads. It resolves the reference and words the description before deletion, because
// afterwards the tracks could no longer be counted.
Removal removal_of(int db, const std::string& db_folder, const std::string& reference) {
  const ItemId id = resolve_item(db, reference);
  Removal removal{reference, id, lies_on_disk(id) ? item_path(db, id) : "", ""};
  const uint32_t kind = kind_of(id);
  if (kind == KIND_BOOKMARKS || kind == KIND_RECYCLE) {
    const size_t entries = index_part(id) == 0 ? list_view(db, id, LIST_ORDER_NAME).size() : 0;
    removal.what = std::string(kind == KIND_BOOKMARKS ? "the bookmarks" : "the recycle list") +
                   " (" + counted(entries, "entry", "entries") + ")";
  } else if (!lies_on_disk(id)) {
    removal.what = kind_name(kind) + ' ' + id_text(id);
  } else if (kind == KIND_FOLDER) {
    const std::optional<fs::path> disk = found_on_disk(db_folder, removal.path);
    // Reads for example "folder Rock\Live (12 tracks; 15 files on disk)"; the disk part is dropped
    // when the folder is not found there. The two numbers can differ, as covers and other files
    // count in the second.
    removal.what =
        "folder " + removal.path + " (" + counted(tracks_below(db, id), "track", "tracks") +
        (disk ? "; " + counted(files_below(*disk), "file", "files") + " on disk" : "") + ")";
  } else {
    removal.what = kind_name(kind) + ' ' + removal.path;
  }
  return removal;
}

// The items, each once, less those that lie in a folder among them.
std::vector<Removal> removals_of(int db, const std::string& db_folder,
                                 const std::vector<std::string>& references) {
  std::vector<Removal> removals;
  std::set<ItemId> seen;
  for (const std::string& reference : references) {
    Removal removal = removal_of(db, db_folder, reference);
    // The same item may be named once by path and once by id; the set compares ids, and the first
    // reference is the one kept.
    if (seen.insert(removal.id).second) removals.push_back(std::move(removal));
  }
  std::vector<Removal> outermost;
  // A folder's deletion takes its contents along, and once the folder is renamed on disk a path
  // inside it no longer exists, so nested items must not be handled separately.
  for (const Removal& removal : removals) {
    const bool inside = std::any_of(removals.begin(), removals.end(), [&](const Removal& folder) {
      // The added separator limits the match to real contents: "Rock" covers "Rock\a.mp3" but not
      // "Rocky\a.mp3", and a folder does not cover itself. Items with an empty path match nothing
      // and stay in the list.
      return kind_of(folder.id) == KIND_FOLDER && !folder.path.empty() &&
             removal.path.starts_with(folder.path + '\\');
    });
    if (!inside) outermost.push_back(removal);
  }
  return outermost;
}

// The two courses of rm: kCatalogue leaves files alone and writes ignore lines, kDisk deletes the
// files and writes none.
enum class Reach { kCatalogue, kDisk };

// On a terminal, the user's choice; without one, the refusal.
std::optional<Reach> asked_reach(const std::vector<Removal>& removals) {
  if (!isatty(STDIN_FILENO)) {
    throw UsageError(
        "rm needs --on-disk (delete the files on disk too) or --catalogue-only (remove them from "
        "the catalogue alone, and keep them out of later scans) when it cannot ask; nothing "
        "changed");
  }
  // The list and the question go to stderr, which leaves stdout for the final report.
  for (const Removal& removal : removals) std::fprintf(stderr, "tunex: %s\n", removal.what.c_str());
  switch (
      answer_to("tunex: delete on disk too? y: on disk too, c: from the catalogue only, "
                "n: nothing [y/c/N]")) {
    case 'y':
      return Reach::kDisk;
    case 'c':
      return Reach::kCatalogue;
    // Any other answer counts as no, and the empty result makes run_rm stop before its first
    // change.
    default:
      return std::nullopt;
  }
}

// Finds each item on disk, refusing the music folder and what holds the
// catalogue.
void locate_on_disk(int db, const std::string& db_folder, std::vector<Removal>& removals) {
  std::error_code error;
  // Resolved through symbolic links, like each item below, so that two spellings of one place
  // compare as equal.
  const fs::path catalogue = fs::weakly_canonical(db_folder, error);
  for (Removal& removal : removals) {
    if (!lies_on_disk(removal.id)) continue;
    removal.disk = item_on_disk(db, db_folder, removal.id);
    const fs::path place = fs::weakly_canonical(removal.disk, error);
    // With the catalogue in /m/cat, the item /m gives "cat" and is refused, and /m/cat itself
    // gives "." and is refused too, while /m/Rock gives "../cat" and passes.
    const fs::path inner = catalogue.lexically_relative(place);
    if (!inner.empty() && *inner.begin() != "..") {
      throw std::runtime_error(removal.path + " holds the catalogue folder " + db_folder +
                               ", so it is not deleted on disk; nothing changed");
    }
  }
}

void unstage_on_disk(const std::vector<Removal>& removals) {
  for (const Removal& removal : removals) {
    // An empty staged path means the item was not moved. The order of putting back does not
    // matter, as no item in the list lies inside another.
    if (!removal.staged.empty()) move_on_disk(removal.staged, removal.disk);
  }
}

// Renames the items on disk out of the way (names beginning with '.', which
// a scan leaves out), so that they can be put back until the catalogue is
// written; on a failure puts back what it moved.
void stage_on_disk(std::vector<Removal>& removals) {
  size_t count = 0;
  try {
    for (Removal& removal : removals) {
      if (removal.disk.empty()) continue;
      // Staying in the same folder makes this a rename in place rather than a copy to another
      // disk. The process id separates concurrent runs, and the counter separates the items of
      // this one, as in ".tunex-rm-4711-0" and ".tunex-rm-4711-1".
      const fs::path staged =
          removal.disk.parent_path() /
          (".tunex-rm-" + std::to_string(::getpid()) + '-' + std::to_string(count++));
      move_on_disk(removal.disk, staged);
      // Set only after the move succeeded, so that undoing a partial run touches just the items
      // that were really moved.
      removal.staged = staged;
    }
  } catch (const std::exception& error) {
    unstage_on_disk(removals);
    throw std::runtime_error(std::string(error.what()) + "; nothing changed");
  }
}

// The items' paths as they are on disk below the music folder, else as
// the catalogue has them, in the catalogue folder's ignore file.
void keep_out_of_scans(const std::string& db_folder, const std::vector<Removal>& removals,
                       std::vector<std::string>& patterns) {
  const std::optional<fs::path> music = music_folder_of(db_folder);
  for (const Removal& removal : removals) {
    if (!lies_on_disk(removal.id)) continue;
    const std::optional<fs::path> disk = found_on_disk(db_folder, removal.path);
    // music can be dereferenced here because found_on_disk yields a path only when the music
    // folder is known. The spelling on disk is preferred, as that is what a scan meets.
    std::string path = disk ? disk->lexically_relative(*music).generic_string() : removal.path;
    // Catalogue paths use backslashes and the ignore file slashes: "Rock\Live" becomes
    // "Rock/Live". A path from the disk has slashes already.
    if (!disk) std::replace(path.begin(), path.end(), '\\', '/');
    const std::optional<std::string> pattern = ignore_pattern(path);
    if (!pattern) {
      throw std::runtime_error(removal.path + ": a name with a line break cannot be kept out of " +
                               "scans in " + kIgnoreFile + "; nothing changed");
    }
    // Only collected here; run_rm appends the lines after the catalogue is written, so a failed
    // removal leaves the ignore file unchanged.
    patterns.push_back(*pattern);
  }
}

// Deletes the items in the catalogue and, on disk, those it found there:
// renamed out of the way first, deleted once the catalogue is written, put
// back when it is not. --catalogue-only records them in the ignore file.
int run_rm(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  std::vector<Removal> removals = removals_of(db, args.db, args.items);
  // The command line rejects both flags together, so at most one is set; with neither, reach stays
  // empty and is settled below.
  std::optional<Reach> reach = args.on_disk          ? Reach::kDisk
                               : args.catalogue_only ? Reach::kCatalogue
                                                     : std::optional<Reach>();
  if (!reach) {
    // The question is put only if some item has a file behind it; emptying the bookmarks, for
    // instance, goes ahead without asking.
    const bool files = std::any_of(removals.begin(), removals.end(),
                                   [](const Removal& removal) { return lies_on_disk(removal.id); });
    reach = files ? asked_reach(removals) : Reach::kCatalogue;
    if (!reach) {
      std::fprintf(stderr, "tunex: nothing removed\n");
      return kFailureStatus;
    }
  }
  std::vector<std::string> patterns;
  // Both branches can refuse an item, so they run for the whole list before the first delete.
  if (*reach == Reach::kDisk) {
    locate_on_disk(db, args.db, removals);
  } else {
    keep_out_of_scans(args.db, removals, patterns);
  }
  // These deletes come before the files are touched, so a refusal by the library leaves the disk
  // alone; they are written only by update() below.
  for (const Removal& removal : removals) {
    require(TUNEX_delete_file(db, removal.id), "TUNEX_delete_file(" + removal.reference + ")");
  }
  stage_on_disk(removals);
  try {
    catalogue.update();
  } catch (...) {
    unstage_on_disk(removals);
    throw;
  }
  std::string report;
  std::string left;
  for (const Removal& removal : removals) {
    std::error_code error;
    // The catalogue is already written, so there is no way back from here: a failed deletion is
    // noted and the loop goes on to the remaining items.
    if (!removal.staged.empty()) fs::remove_all(removal.staged, error);
    if (error) {
      left += "; " + removal.disk.string() + " is left on disk as " + removal.staged.string() +
              ": " + error.message();
    }
    const char* where = !removal.staged.empty()    ? ", on disk too"
                        : lies_on_disk(removal.id) ? ", kept out of later scans"
                                                   : "";
    report += "removed " + removal.what + where + '\n';
  }
  // Thrown after the loop so that one message names every leftover together with its staged name,
  // under which the user can find it.
  if (!left.empty()) throw std::runtime_error("removed from the catalogue" + left);
  for (const std::string& pattern : patterns) {
    // The result is an error number, with 0 for success. Items left on disk and patterns do not
    // occur together, since patterns are collected only when nothing is staged.
    if (const int result = append_ignore_line(args.db, pattern)) {
      throw std::runtime_error("removed from the catalogue, but " + pattern + " could not be " +
                               "added to " + (fs::path(args.db) / kIgnoreFile).string() + ": " +
                               std::strerror(result) + "; the next scan adds it again");
    }
  }
  // Printed last, so that "kept out of later scans" is claimed only once the ignore lines are
  // written.
  std::fputs(report.c_str(), stdout);
  return 0;
}

using Runner = int (*)(const EditArgs&);

// Shared setup for runners that take only EditArgs. DB_FOLDER is added first, which makes it the
// first positional argument ahead of those the caller adds.
CLI::App* add_edit(CLI::App& app, Cli& cli, const char* name, const char* help, Runner run,
                   std::shared_ptr<EditArgs> args) {
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  // Parsing only stores the action; the edit runs when cli.action is called. The copied shared_ptr
  // keeps the arguments alive until then, while cli is held by reference and must outlive the
  // parsing.
  sub->callback([&cli, run, args] { cli.action = [run, args] { return run(*args); }; });
  return sub;
}

}  // namespace

// Every subcommand gets an EditArgs of its own, because the options write straight into its fields
// and must not share them.
void add_edit_commands(CLI::App& app, Cli& cli) {
  auto rm = std::make_shared<EditArgs>();
  CLI::App* rm_app = add_edit(
      app, cli, "rm",
      "Delete items (TUNEX_delete_file): a folder with all it holds, a track, an image; "
      "0x09000000 empties the bookmarks, 0x0A000000 the recycle list. On a terminal it asks "
      "whether to delete files and folders on disk too; otherwise it needs --on-disk or "
      "--catalogue-only. Prints what it removed",
      run_rm, rm);
  rm_app->add_option("ITEM", rm->items, "Path or id")->required();
  // Kept in a variable because the other flag needs it to declare the two mutually exclusive.
  CLI::Option* on_disk =
      rm_app->add_flag("--on-disk", rm->on_disk,
                       "Delete them on disk too, in the music folder, and everything "
                       "the folders hold there");
  rm_app
      ->add_flag("--catalogue-only", rm->catalogue_only,
                 "Remove them from the catalogue alone, and add their paths to the catalogue "
                 "folder's .tunexignore so that later scans leave them out")
      ->excludes(on_disk);

  auto mv = std::make_shared<EditArgs>();
  CLI::App* mv_app =
      add_edit(app, cli, "mv",
               "Move a file or folder into another folder, on disk and in the catalogue "
               "(UPDATE_MOVE), and rebuild the index lists as a scan does",
               run_mv, mv);
  mv_app->add_option("ITEM", mv->item, "Path or id")->required();
  // Required although it may be empty: the top has to be asked for with an explicit "".
  mv_app->add_option("FOLDER", mv->target, "Catalogue path of the new folder; \"\" for the top")
      ->required();
  mv_app->add_flag("--catalogue-only", mv->catalogue_only,
                   "Move it in the catalogue alone (else on disk first, in the music folder)");

  auto rename = std::make_shared<EditArgs>();
  CLI::App* rename_app = add_edit(app, cli, "rename",
                                  "Give a file or folder a new name on disk and in the "
                                  "catalogue, a track also a new title (UPDATE_RENAME), and "
                                  "rebuild the index lists as a scan does; a new extension "
                                  "is warned of",
                                  run_rename, rename);
  rename_app->add_option("ITEM", rename->item, "Path or id")->required();
  rename_app->add_option("NAME", rename->target, "New name")->required();
  rename_app->add_option("--title", rename->title, "New title of a track");
  rename_app->add_flag(
      "--catalogue-only", rename->catalogue_only,
      "Rename it in the catalogue alone (else on disk first, in the music folder)");

  auto refresh = std::make_shared<EditArgs>();
  CLI::App* refresh_app =
      add_edit(app, cli, "refresh", "File a track again with the tags of FILE (UPDATE_REFRESH)",
               run_refresh, refresh);
  refresh_app->add_option("TRACK", refresh->item, "Path or id")->required();
  refresh_app->add_option("FILE", refresh->target, "Audio file to read the tags from")
      ->required()
      ->check(CLI::ExistingFile);

  // Registered without add_edit because run_link takes a second argument; link is captured by
  // value, so each subcommand keeps its own direction after the loop ends.
  for (const bool link : {true, false}) {
    auto args = std::make_shared<EditArgs>();
    CLI::App* sub =
        app.add_subcommand(link ? "link" : "unlink",
                           link ? "Link an image to a track, value or playlist (TUNEX_link_image)"
                                : "Remove that link (TUNEX_unlink_image)");
    sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
    sub->add_option("IMAGE", args->item, "Path or id of the image")->required();
    sub->add_option("TARGET", args->target,
                    "Track path, id, or genre:/artist:/album:/playlist:NAME")
        ->required();
    sub->callback(
        [&cli, args, link] { cli.action = [args, link] { return run_link(*args, link); }; });
  }

  add_edit(app, cli, "reindex", "Rebuild the index lists (TUNEX_reset_node)", run_reindex,
           std::make_shared<EditArgs>());
}

}  // namespace tunex::tool
