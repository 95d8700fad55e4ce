/*
 * Ties the library's start and end, and the opening and closing of a catalogue, to the lifetimes
 * of two objects. A Library has to be constructed before a Catalogue and outlive it.
 */
#include "session.h"

#include <stdexcept>

#include "results.h"
#include "storage/file_names.h"

namespace tunex::tool {

Library::Library(int exec_mode) {
  TUNEX_init(0);
  // A negative mode means no choice: the library keeps the one it has after TUNEX_init.
  if (exec_mode >= 0) TUNEX_set_execmode(static_cast<uint16_t>(exec_mode), 0);
}

Library::~Library() {
  TUNEX_destroy();
}

std::string catalogue_folder(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (text.empty() || text.back() != std::filesystem::path::preferred_separator) {
    text.push_back(std::filesystem::path::preferred_separator);
  }
  return text;
}

Catalogue::Catalogue(const std::filesystem::path& folder, bool create) {
  const std::string text = catalogue_folder(folder);
  if (!create && !std::filesystem::exists(folder / kDetailFileName)) {
    throw std::runtime_error("no catalogue in " + folder.string());
  }
  int db = -1;
  require(TUNEX_open(text.c_str(), &db), "TUNEX_open(" + text + ")");
  // Set only once the open has succeeded; when require throws, the destructor does not run, so a
  // failed open is never closed.
  db_ = db;
}

Catalogue::~Catalogue() {
  TUNEX_close(db_);
}

void Catalogue::update() const {
  require(TUNEX_update(db_), "TUNEX_update");
}

}  // namespace tunex::tool
