/*
 * Escapes a path character by character into an ignore pattern, and appends a pattern to the
 * ignore file after comparing it with the lines already there.
 */
#include "scan/ignore_entry.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tunex::tool {

std::optional<std::string> ignore_pattern(std::string_view path) {
  if (path.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  std::string pattern;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool glob = c == '\\' || c == '*' || c == '?' || c == '[' || c == ']';
    const bool leading = i == 0 && (c == '!' || c == '#');
    const bool trailing = i + 1 == path.size() && c == ' ';
    // The path #1 [live].mp3 becomes \#1 \[live\].mp3.
    if (glob || leading || trailing) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

int append_ignore_line(const std::filesystem::path& db_folder, const std::string& pattern) {
  const std::filesystem::path file = db_folder / kIgnoreFile;
  std::ifstream in(file, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::istringstream lines(before);
  for (std::string line; std::getline(lines, line);) {
    // A line ended by CR LF keeps its CR under getline, so both forms are compared.
    if (line == pattern || line == pattern + '\r') return 0;
  }
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  // A last line without a line break would otherwise run into the pattern.
  out << (before.empty() || before.back() == '\n' ? "" : "\n") << pattern << '\n';
  // Closing before the test brings out a write that fails only when the buffer is flushed.
  out.close();
  return out ? 0 : errno != 0 ? errno : EIO;
}

}  // namespace tunex::tool
