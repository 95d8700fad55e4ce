// Text from programs that write the Windows code page of Western Europe
// (1252), as older playlist files are.
#ifndef TUNEX_TOOLS_TEXT_WINDOWS1252_H_
#define TUNEX_TOOLS_TEXT_WINDOWS1252_H_

#include <string>
#include <string_view>

namespace tunex::tool {

// `bytes` read as Windows-1252, in UTF-8. The five bytes that code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls
// of the same value, so that no byte is lost.
std::string windows1252_to_utf8(std::string_view bytes);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_WINDOWS1252_H_
