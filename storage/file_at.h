// Reads and writes at a position of an open file: for the files no table
// image bounds (the journal, the files a recovery puts back), for reading a
// table's lists where its descriptors place them, and for reading back the
// bytes an image is compared with.
#ifndef TUNEX_STORAGE_FILE_AT_H_
#define TUNEX_STORAGE_FILE_AT_H_

#include <cstddef>
#include <cstdint>

namespace tunex {

// 0, TUNEX_E_SEEK or an errno.
int write_at(int fd, int64_t position, const void* bytes, size_t size);
// Up to `size` bytes, fewer only at the end of the file; *got receives the
// count. 0, TUNEX_E_SEEK or an errno.
int read_at(int fd, int64_t position, void* bytes, size_t size, size_t* got);

}  // namespace tunex

#endif  // TUNEX_STORAGE_FILE_AT_H_
