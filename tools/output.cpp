/*
 * Writes a command's result to stdout, as text or as indented JSON.
 */
#include "output.h"

#include <cstdio>
#include <stdexcept>

#include "items.h"

namespace tunex::tool {

Json id_json(ItemId id) {
  return id_text(id);
}

void write_out(std::string_view text) {
  // fwrite may only fill the buffer, so an error such as a full disk can first show when it is
  // flushed.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw std::runtime_error("cannot write the output");
  }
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
