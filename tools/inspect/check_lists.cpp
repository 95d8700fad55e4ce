// The index lists: those edited entry by entry (playlists, their members,
// bookmarks, recycle list) against the records and marks, and the derived
// ones against a rebuild made in a copy of the catalogue.
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/results.h"
#include "host/session.h"
#include "inspect/check.h"
#include "text/ids.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// Compares the index lists with the records they point to and, where a list can be derived, with a
// fresh rebuild. check_catalogue reads the files once and goes on to records and lists only when
// check_structure allows it; check_lists then picks the checks for each list by its kind and flags
// in kIndexListDefinitions. Lists edited entry by entry are tested against the records in memory,
// while check_derived_lists has the library rebuild a temporary copy and compares the outcome
// entry by entry. Findings are appended to one shared problems list, and the catalogue's own files
// are only read.
bool same_entries(const std::vector<IndexEntry>& a, const std::vector<IndexEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].level != b[i].level || a[i].group_key != b[i].group_key ||
        a[i].item_id != b[i].item_id) {
      return false;
    }
  }
  return true;
}

// What is wrong with an entry of a list of tracks that names `id`; empty
// when it names a live track by its own id.
std::string not_a_track(const CatalogueFiles& files, ItemId id) {
  // The index inside an id counts from 1 and 0 names nothing, while make_id takes a position
  // counted from 0. Index 4 therefore means items[3], and its id is made again from 3.
  const uint32_t index = index_part(id);
  const uint32_t kind =
      index == 0 || index > files.items.size() ? KIND_FREE : kind_of(files.items[index - 1].kind);
  if (kind == KIND_FREE) return "names no item in use";
  const ItemId there = make_id(kind, index - 1);
  if (kind != KIND_TRACK) return "names the " + item_label(files, there) + ", not a track";
  // The index leads to a track, but the rest of the id differs from the one the record gives
  // itself, so a comparison by id would miss it.
  if (id != there) return "names the " + item_label(files, there) + " by another kind byte";
  return "";
}

// How the user takes an entry out of the list of `kind` (of `playlist`).
std::string remedy(uint32_t kind, ItemId playlist, ItemId entry) {
  const std::string id = id_text(entry);
  if (kind == KIND_BOOKMARKS) return "tunex bookmark rm DB_FOLDER " + id;
  if (kind == KIND_RECYCLE) return "tunex recycle rm DB_FOLDER " + id;
  return "tunex playlist edit DB_FOLDER " + id_text(playlist) + " --remove " + id;
}

// True when the id has the playlist kind and its index falls inside the playlist records. With
// in_use set, the record must also be at level 1, which is how a playlist in use is told from a
// free record.
bool names_playlist(const CatalogueFiles& files, ItemId id, bool in_use) {
  const uint32_t index = index_part(id);
  if (kind_of(id) != KIND_PLAYLIST || files.values.size() <= kPlaylistList || index == 0 ||
      index > files.values[kPlaylistList].size()) {
    return false;
  }
  return !in_use || files.values[kPlaylistList][index - 1].level == 1;
}

std::string list_label(size_t list) {
  return "index list " + std::to_string(list);
}

void check_playlist_list(const CatalogueFiles& files, size_t list, Problems& problems) {
  std::set<ItemId> listed;
  for (const IndexEntry& entry : files.lists[list]) {
    // Only the range and kind matter here, so in_use is false and the record's level is not looked
    // at.
    if (!names_playlist(files, entry.item_id, false)) {
      problems.push_back(list_label(list) + ": entry " + id_text(entry.item_id) +
                         " names no playlist record");
    }
    listed.insert(entry.item_id);
  }
  // The opposite direction: each playlist in use must have been met in the list. The size test in
  // the condition keeps the loop from indexing a playlist list that was not read.
  for (uint32_t i = 0;
       files.values.size() > kPlaylistList && i < files.values[kPlaylistList].size(); ++i) {
    const ItemId id = make_id(KIND_PLAYLIST, i);
    if (files.values[kPlaylistList][i].level == 1 && !listed.contains(id)) {
      problems.push_back(item_label(files, id) + ": missing from " + list_label(list));
    }
  }
}

// The bookmark or recycle list, and the mark bit of every item against it.
// An entry that names no track is reported with the command that takes it
// out; the mark the library set on the item at its index then goes with it.
void check_mark_list(const CatalogueFiles& files, size_t list, uint32_t bit, Problems& problems) {
  const uint32_t list_kind = kIndexListDefinitions[list].list_kind;
  // Holds indexes, not whole ids, so an entry with a wrong kind byte still counts for the item at
  // its index.
  std::set<uint32_t> listed;
  for (const IndexEntry& entry : files.lists[list]) {
    const std::string wrong = not_a_track(files, entry.item_id);
    if (!wrong.empty()) {
      problems.push_back(list_label(list) + ": entry " + id_text(entry.item_id) + ' ' + wrong +
                         "; " + remedy(list_kind, 0, entry.item_id) + " takes it out");
    } else if (listed.contains(index_part(entry.item_id))) {
      problems.push_back(list_label(list) + ": " + item_label(files, entry.item_id) +
                         " stands twice");
    }
    // Wrong entries are noted too. Otherwise the marked item at such an index would be reported a
    // second time below, as marked but not listed.
    listed.insert(index_part(entry.item_id));
  }
  for (uint32_t i = 0; i < files.items.size(); ++i) {
    const uint32_t kind = kind_of(files.items[i].kind);
    if (kind == KIND_FREE) continue;
    const ItemId id = make_id(kind, i);
    const bool marked = (files.items[i].marks & bit) != 0;
    // Catches both directions, a mark without an entry and an entry without a mark. The set holds
    // indexes counted from 1, so items[3] is looked up as 4.
    if (marked != listed.contains(i + 1)) {
      problems.push_back(item_label(files, id) +
                         (marked ? ": marked as in " : ": not marked as in ") + list_label(list));
    }
  }
}

// The playlist-member lists: one contiguous block per playlist, the same
// blocks in every such list, and each track's count of entries in its marks.
void check_member_lists(const CatalogueFiles& files, const std::vector<size_t>& lists,
                        Problems& problems) {
  // Keyed by the index counted from 1 and summed over all the member lists: a track that stands
  // once in each of two lists has 2 here, and its marks must say 2 as well.
  std::map<uint32_t, uint32_t> entries_of_item;
  for (const size_t list : lists) {
    // Playlists whose block has ended in this list. For the group keys A, A, B, A the change to B
    // puts A in the set, and the last entry finds it there and is reported as a split.
    std::set<ItemId> closed;
    ItemId current = 0;
    for (const IndexEntry& entry : files.lists[list]) {
      if (entry.group_key != current) {
        if (closed.contains(entry.group_key)) {
          problems.push_back(list_label(list) + ": the members of " +
                             item_label(files, entry.group_key) + " are split in two blocks");
        }
        closed.insert(current);
        current = entry.group_key;
      }
      if (entry.level != 1 || !names_playlist(files, entry.group_key, true)) {
        problems.push_back(list_label(list) + ": entry " + id_text(entry.item_id) +
                           " belongs to no playlist in use (" + id_text(entry.group_key) + ")");
      }
      const std::string wrong = not_a_track(files, entry.item_id);
      if (!wrong.empty()) {
        problems.push_back(list_label(list) + ": member " + id_text(entry.item_id) + ' ' + wrong +
                           "; " + remedy(KIND_PLAYLIST, entry.group_key, entry.item_id) +
                           " takes it out");
      }
      // Counted even when the entry was reported above, so that the totals stay those of the lists
      // as they stand.
      ++entries_of_item[index_part(entry.item_id)];
    }
    // The first member list serves as the pattern for the others; compared with itself it is
    // equal. Order counts, so the same members in another order are reported too.
    if (!same_entries(files.lists[list], files.lists[lists[0]])) {
      problems.push_back(list_label(list) + ": holds other playlist members than " +
                         list_label(lists[0]));
    }
  }
  for (uint32_t i = 0; i < files.items.size(); ++i) {
    const uint32_t kind = kind_of(files.items[i].kind);
    if (kind == KIND_FREE) continue;
    // The low 16 bits hold the number of playlist entries; the bits above them are masked off.
    const uint32_t counted = files.items[i].marks & 0xFFFFu;
    const auto found = entries_of_item.find(i + 1);
    const uint32_t entries = found == entries_of_item.end() ? 0 : found->second;
    if (counted != entries) {
      problems.push_back(item_label(files, make_id(kind, i)) + ": marks count " +
                         std::to_string(counted) + " playlist entries, the lists hold " +
                         std::to_string(entries));
    }
  }
}

// A folder of its own under the system's temporary folder, removed with its
// files when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    // create_directory returns false when the name is already taken, so the loop draws another
    // number until the folder is newly made here. Other failures throw.
    do {
      path_ = fs::temp_directory_path() / ("tunex-check-" + std::to_string(random()));
    } while (!fs::create_directory(path_));
  }
  ~TemporaryFolder() {
    // The error_code form keeps remove_all from throwing a filesystem error out of a destructor; a
    // folder that cannot be removed stays behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The index lists as TUNEX_reset_node makes them from these records.
std::vector<std::vector<IndexEntry>> rebuilt_lists(const fs::path& folder) {
  // Declared before the catalogue, so it is destroyed after it and the files are closed by the
  // time the folder is removed.
  const TemporaryFolder copy;
  for (const char* name : kTableFileNames) fs::copy_file(folder / name, copy.path() / name);
  {
    const Catalogue catalogue(copy.path(), false);
    require(TUNEX_reset_node(catalogue.db()), "TUNEX_reset_node");
    // Closing does not write, so without this call the files read below would still hold the lists
    // from before the rebuild. The inner block ends first, which closes the catalogue before its
    // files are read.
    catalogue.update();
  }
  return inspection::read_catalogue_files(copy.path()).lists;
}

void check_derived_lists(const CatalogueFiles& files, const fs::path& folder, Problems& problems) {
  std::vector<std::vector<IndexEntry>> rebuilt;
  try {
    rebuilt = rebuilt_lists(folder);
  } catch (const std::exception& error) {
    // A copy that cannot be made, opened or rebuilt becomes one more problem, and the findings
    // gathered so far are kept.
    problems.push_back(std::string("index lists: cannot be rebuilt for comparison: ") +
                       error.what());
    return;
  }
  for (size_t list = 0; list < files.lists.size() && list < rebuilt.size(); ++list) {
    // A rebuild is a yardstick for derived lists alone; the others have been compared with records
    // and marks.
    if (is_derived_list(kIndexListDefinitions[list].list_kind,
                        kIndexListDefinitions[list].list_flags) &&
        !same_entries(files.lists[list], rebuilt[list])) {
      problems.push_back(list_label(list) + " out of date; tunex reindex rebuilds it");
    }
  }
}

}  // namespace

void check_lists(const CatalogueFiles& files, const fs::path& folder, Problems& problems) {
  // Gathered first and checked together, because the marks count entries over all these lists and
  // the lists must agree with each other.
  std::vector<size_t> member_lists;
  for (size_t list = 0; list < files.lists.size(); ++list) {
    const IndexListDefinition& shape = kIndexListDefinitions[list];
    if (shape.list_kind == KIND_PLAYLIST) check_playlist_list(files, list, problems);
    if (shape.list_kind == KIND_BOOKMARKS) check_mark_list(files, list, MARK_BOOKMARKED, problems);
    if (shape.list_kind == KIND_RECYCLE) check_mark_list(files, list, MARK_RECYCLED, problems);
    if (shape.list_flags & LIST_GROUP_PLAYLIST) member_lists.push_back(list);
  }
  if (!member_lists.empty()) check_member_lists(files, member_lists, problems);
  check_derived_lists(files, folder, problems);
}

Problems check_catalogue(const fs::path& folder) {
  const CatalogueFiles files = inspection::read_catalogue_files(folder);
  Problems problems;
  // The later checks follow indexes and counts through the records, so they are left out when the
  // records cannot be read as they stand.
  if (!check_structure(files, problems)) {
    problems.push_back("the records are not checked further: the files' structure is broken");
    return problems;
  }
  check_details(files, problems);
  check_values(files, problems);
  check_lists(files, folder, problems);
  return problems;
}

}  // namespace tunex::tool
