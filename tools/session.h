// The library's process-wide state and one open catalogue, held for the
// length of a command.
#ifndef TUNEX_TOOLS_SESSION_H_
#define TUNEX_TOOLS_SESSION_H_

#include <filesystem>
#include <string>

#include "tunex.h"

namespace tunex::tool {

// TUNEX_init on construction, TUNEX_destroy on destruction: one per process.
class Library {
 public:
  explicit Library(int exec_mode);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The folder as the library composes file paths from it: folder and file name
// are joined with no separator, so it ends with one.
std::string catalogue_folder(const std::filesystem::path& folder);

// A catalogue open in one of the library's slots; closed (without writing)
// when the object goes. Throws CatalogueError when the open fails. Unless
// `create` is set, a folder without a catalogue is refused before the library
// would make an empty one there.
class Catalogue {
 public:
  Catalogue(const std::filesystem::path& folder, bool create);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  int db() const { return db_; }
  // Writes every change back; throws CatalogueError on failure.
  void update() const;

 private:
  int db_ = -1;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SESSION_H_
