#include "host/session.h"

#include <stdexcept>
#include <utility>

#include "host/busy.h"
#include "host/results.h"
#include "inspection/catalogue_files.h"

namespace tunex::tool {

Library::Library(int exec_mode) {
  TUNEX_init(0);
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

namespace {

// The library's refusal in words, and what it left: a catalogue that another
// program left in the middle of an update is moved aside as a numbered set
// (*.O01, *.O02, ...) unless the medium cannot be written; every other
// refusal changes nothing.
struct Refusal {
  std::string what;
  std::string left;
};

Refusal refusal_of(const std::filesystem::path& folder, int code) {
  const std::string where = "the catalogue in " + folder.string();
  // The code is the same whether the files went aside or stayed, on a medium
  // opened read-only; only the folder tells which.
  if (code == TUNEX_E_NO_LIST && !std::filesystem::exists(folder / kDetailFileName)) {
    return {"another program left " + where +
                " in the middle of an update: its files were moved aside (the "
                "highest-numbered *.Onn set)",
            "the next scan starts an empty catalogue"};
  }
  // From an open, "not found" means a file that does not have its kind's shape.
  const std::string reason =
      code == TUNEX_E_NOT_FOUND
          ? std::to_string(code) + " (a table file is damaged: its length or lists do not fit)"
          : result_text(code);
  return {"the library refuses to open " + where + ": " + reason,
          "nothing changed (tunex check " + folder.string() + " tells more)"};
}

}  // namespace

Catalogue::Catalogue(const std::filesystem::path& folder, bool create) {
  if (const std::string left = open(folder, create); !left.empty()) {
    throw std::runtime_error(refusal_ + "; " + left);
  }
}

Catalogue::Catalogue(const std::filesystem::path& folder, AsItLies) {
  open(folder, false);
}

std::string Catalogue::open(const std::filesystem::path& folder, bool create) {
  if (!create && !std::filesystem::exists(folder / kDetailFileName)) {
    throw std::runtime_error("no catalogue in " + folder.string());
  }
  const std::string text = catalogue_folder(folder);
  const int result = open_when_free(text.c_str(), &db_);
  if (result == 0) return {};
  db_ = -1;
  Refusal refusal = refusal_of(folder, result);
  refusal_ = std::move(refusal.what);
  return refusal.left;
}

Catalogue::~Catalogue() {
  if (db_ >= 0) TUNEX_close(db_);
}

void Catalogue::update() const {
  const DeferredSignals finish_first;
  require(TUNEX_update(db_), "TUNEX_update");
}

}  // namespace tunex::tool
