// tunex dump: every record of the three files, for people or as JSON.
#ifndef TUNEX_TOOLS_INSPECT_DUMP_H_
#define TUNEX_TOOLS_INSPECT_DUMP_H_

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace tunex::tool {

// {"DNODE.DAT": {"present", "bytes", "header": {...}, "lists": [{descriptor
// fields..., "entries": [...]}]}, "DATALST.DAT": {... "records": [...]},
// "DATADTL.DAT": {...}}. Ids are strings as the text output writes them
// ("0x0B000003"), keys, counters and bit fields numbers; texts UTF-8.
nlohmann::ordered_json dump_catalogue(const std::filesystem::path& folder);

// The same, a line per header, list and record, ids in hexadecimal.
std::string dump_text(const nlohmann::ordered_json& dump);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_INSPECT_DUMP_H_
