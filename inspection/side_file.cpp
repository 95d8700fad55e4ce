#include "inspection/side_file.h"

#include <cstring>

#include "platform/file.h"
#include "storage/replace.h"
#include "storage/table.h"
#include "tunex.h"

namespace tunex::inspection {
namespace {

int write_bytes(int fd, void* context) {
  const std::string_view& bytes = *static_cast<const std::string_view*>(context);
  return platform::file_write_all(fd, bytes.data(), bytes.size());
}

}  // namespace

int replace_side_file(const char* path, std::string_view bytes) {
  // The temporary name is made in a buffer the size of a table's path.
  if (std::strlen(path) >= sizeof(TableFile::path)) return TUNEX_E_PATH_TOO_LONG;
  if (int result = write_temporary(path, write_bytes, &bytes)) return result;
  const int result = replace_with_temporary(path);
  if (result != TUNEX_OK) remove_temporary(path);
  return result;
}

}  // namespace tunex::inspection
