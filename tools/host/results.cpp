/*
 * Turns the library's integer results into exceptions with readable text. A caller hands a result
 * to require, which lets 0 pass and otherwise throws a CatalogueError, whose message result_text
 * composes: positive codes through strerror, the rest through a fixed table.
 */
#include "host/results.h"

#include <cstring>

#include "tunex.h"

namespace tunex::tool {
namespace {

struct Meaning {
  int code;
  const char* text;
};

constexpr Meaning kMeanings[] = {
    {TUNEX_OK, "success"},
    {TUNEX_E_ARGUMENT, "a required argument is missing, or a kind or mode is not allowed here"},
    {TUNEX_E_NOT_FOUND, "no such record, or a path that names nothing"},
    {TUNEX_E_NO_LIST,
     "no index list for that kind and order; on open: another program left the catalogue in "
     "the middle of an update, and its files were moved aside (*.O01, *.O02, ...)"},
    {TUNEX_E_NO_MEMORY, "out of memory"},
    {TUNEX_E_NO_SLOT, "both database slots are in use"},
    {TUNEX_E_PATH_TOO_LONG, "a path of 256 units or more"},
    {TUNEX_E_DUPLICATE, "the item is already in the list"},
    {TUNEX_E_MISSING_FILE, "a table file is missing beside the others; none is made anew"},
    {TUNEX_E_NOT_A_FILE, "a table or temporary file name is taken by a folder or a link"},
    {TUNEX_E_DAMAGED_JOURNAL,
     "an update cut short left a journal that does not fit the files; nothing was written or "
     "moved"},
    {TUNEX_E_NO_RANDOMNESS, "the system gave no random bytes for the journal; nothing written"},
    {TUNEX_E_SEEK, "a seek failed without an error number"},
};

}  // namespace

std::string result_text(int code) {
  std::string text = std::to_string(code) + " (";
  if (code > 0) {
    text += std::strerror(code);
  } else {
    // Stays in place when no entry matches, so an unknown code still yields a message with its
    // number.
    const char* meaning = "not a result code of the library";
    for (const Meaning& entry : kMeanings) {
      if (entry.code == code) meaning = entry.text;
    }
    text += meaning;
  }
  return text + ")";
}

// The number is kept apart from the message, so a handler need not parse it out of the text.
CatalogueError::CatalogueError(std::string_view call, int code)
    : std::runtime_error(std::string(call) + " failed: " + result_text(code)), code_(code) {}

// Results that a caller accepts besides 0 must be sorted out before this call, as item_path does
// with TUNEX_E_PATH_TOO_LONG.
void require(int code, std::string_view call) {
  if (code != 0) throw CatalogueError(call, code);
}

}  // namespace tunex::tool
