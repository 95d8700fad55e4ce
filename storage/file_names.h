// The names of the three table files in a database folder, appended to the
// folder as they stand. Hosts, tools and tests find a catalogue's files by
// these names.
#ifndef TUNEX_STORAGE_FILE_NAMES_H_
#define TUNEX_STORAGE_FILE_NAMES_H_

namespace tunex {

inline constexpr const char* kIndexFileName = "DNODE.DAT";
inline constexpr const char* kAttributeFileName = "DATALST.DAT";
inline constexpr const char* kDetailFileName = "DATADTL.DAT";

// In the order a database is loaded.
inline constexpr const char* kTableFileNames[3] = {kIndexFileName, kAttributeFileName,
                                                   kDetailFileName};

}  // namespace tunex

#endif  // TUNEX_STORAGE_FILE_NAMES_H_
