/*
 * Sends finished text or JSON to stdout and bytes to files. A short write, a failed flush or a
 * failed close becomes an exception.
 */
#include "text/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "text/ids.h"

namespace tunex::tool {

Json id_json(ItemId id) {
  return id_text(id);
}

std::string counted(size_t n, const char* one, const char* more) {
  return std::to_string(n) + ' ' + (n == 1 ? one : more);
}

void write_out(std::string_view text) {
  // The flush brings out errors of buffered output, such as a full disk, while they can still be
  // thrown.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw std::runtime_error("cannot write the output");
  }
}

bool write_new_file(const std::filesystem::path& path, std::string_view bytes, bool replace) {
  // "x": the open fails when the file exists, so nothing is replaced unasked.
  std::FILE* file = std::fopen(path.c_str(), replace ? "wb" : "wbx");
  // A file already there is an answer for the caller; other failures to open throw.
  if (file == nullptr && errno == EEXIST) return false;
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
  return true;
}

void write_json(const Json& document) {
  write_out(document.dump(2) + '\n');
}

void write_output(bool json, std::string_view text, const Json& document) {
  if (json) {
    write_json(document);
  } else {
    write_out(text);
  }
}

}  // namespace tunex::tool
