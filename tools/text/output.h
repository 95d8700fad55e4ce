// What the commands print. Every command prepares its whole output first and
// writes it at the end, so that a command that fails has printed nothing on
// stdout (its error goes to stderr). With --json the output is one JSON
// document: ids as the same "0x0B000003" strings as the text output, texts
// as UTF-8.
#ifndef TUNEX_TOOLS_TEXT_OUTPUT_H_
#define TUNEX_TOOLS_TEXT_OUTPUT_H_

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tunex.h"

namespace tunex::tool {

using Json = nlohmann::ordered_json;

// An id as the JSON output gives it: its text form.
Json id_json(ItemId id);

// "1 item", "3 items".
std::string counted(size_t n, const char* one, const char* more);

// Writes `text` to stdout as it stands.
void write_out(std::string_view text);

// Writes a file of `bytes`. A file already there is replaced only when
// `replace` is set; otherwise it is kept as it is and the result is false.
// Throws when the file cannot be written.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes, bool replace);

// Writes `document` to stdout, indented, on lines of its own.
void write_json(const Json& document);

// `text` or `document`, as --json asks.
void write_output(bool json, std::string_view text, const Json& document);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_OUTPUT_H_
