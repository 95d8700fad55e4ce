// Keeping a removed item out of later scans: a line of the catalogue
// folder's ignore file, whose glob patterns name paths relative to the
// music folder.
#ifndef TUNEX_TOOLS_SCAN_IGNORE_ENTRY_H_
#define TUNEX_TOOLS_SCAN_IGNORE_ENTRY_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tunex::tool {

inline constexpr const char* kIgnoreFile = ".tunexignore";

// The pattern that matches `path` (components joined by '/') alone: a '\'
// before each '\', '*', '?', '[' and ']', before a leading '!' or '#' and
// before a trailing space. None for a path that holds a line break, which
// no line can hold.
std::optional<std::string> ignore_pattern(std::string_view path);

// Appends `pattern` to the ignore file of `db_folder` (made when missing) as
// a line of its own, unless a line says it already, and flushes it. 0, or
// the errno of the failed step.
int append_ignore_line(const std::filesystem::path& db_folder, const std::string& pattern);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_IGNORE_ENTRY_H_
