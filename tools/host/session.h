// The library's process-wide state and one open catalogue, held for the
// length of a command.
#ifndef TUNEX_TOOLS_HOST_SESSION_H_
#define TUNEX_TOOLS_HOST_SESSION_H_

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
// when the object goes. Every command opens its catalogue through it, so
// that the library's lock, recovery and checks come before anything the
// tool reads. When the library refuses the catalogue, the constructor
// throws a runtime_error that says so and what it changed (nothing, unless
// the files were moved aside). Unless `create` is set, a folder without a
// catalogue is refused before the library would make an empty one there.
class Catalogue {
 public:
  Catalogue(const std::filesystem::path& folder, bool create);
  // For the commands that read a catalogue's files as they lie on disk
  // (check, dump): a refusal is kept, not thrown, and no slot is held.
  struct AsItLies {};
  Catalogue(const std::filesystem::path& folder, AsItLies);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  int db() const { return db_; }
  // Why the library refused the catalogue; empty when it is open.
  const std::string& refusal() const { return refusal_; }
  // Writes every change back; throws CatalogueError on failure.
  void update() const;

 private:
  // Opens the catalogue into db_; when the library refuses it, notes why in
  // refusal_ and returns what the refusal left, in words.
  std::string open(const std::filesystem::path& folder, bool create);

  int db_ = -1;
  std::string refusal_;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_SESSION_H_
