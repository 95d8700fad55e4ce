// The names of the files in a database folder, appended to the folder as
// they stand. Hosts, tools and tests find a catalogue's files by
// these names.
#ifndef TUNEX_STORAGE_FILE_NAMES_H_
#define TUNEX_STORAGE_FILE_NAMES_H_

namespace tunex {

inline constexpr const char* kIndexFileName = "DNODE.DAT";
inline constexpr const char* kAttributeFileName = "DATALST.DAT";
inline constexpr const char* kDetailFileName = "DATADTL.DAT";

// Beside them, this library's own: the rollback journal of an update, and
// the file whose lock keeps a second process out (never renamed or deleted).
inline constexpr const char* kJournalFileName = "TUNEX.JNL";
inline constexpr const char* kLockFileName = "TUNEX.LCK";

// The name index of the detail records (details/name_file.h), a hint that
// any step may remove; it lies beside the journal, and its temporary name is
// "TUNEX.NEW".
inline constexpr const char* kNameFileName = "TUNEX.NIX";
// Its path, from the journal's.
void name_file_path(const char* journal_path, char* out);

// In the order a database is loaded.
inline constexpr const char* kTableFileNames[3] = {kIndexFileName, kAttributeFileName,
                                                   kDetailFileName};

// A name beside the table file at `path` (which ends in ".DAT"): the same
// name with the three letters of `extension` in place of "DAT". `out` holds
// as many bytes as `path`.
void sibling_path(const char* path, const char* extension, char* out);
// The name a table file is written under before it replaces or becomes the
// file at `path`: the same name ending in ".NEW".
void temporary_path(const char* path, char* out);

}  // namespace tunex

#endif  // TUNEX_STORAGE_FILE_NAMES_H_
