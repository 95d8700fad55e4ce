/*
 * Derives sibling paths by copying a path whole and overwriting its last three characters; a path
 * shorter than three is copied unchanged.
 */
#include "storage/file_names.h"

#include <cstring>

namespace tunex {

void sibling_path(const char* path, const char* extension, char* out) {
  const size_t n = std::strlen(path);
  std::memcpy(out, path, n + 1);
  if (n >= 3) std::memcpy(out + n - 3, extension, 3);
}

void name_file_path(const char* journal_path, char* out) {
  sibling_path(journal_path, "NIX", out);
}

void temporary_path(const char* path, char* out) {
  sibling_path(path, "NEW", out);
}

}  // namespace tunex
