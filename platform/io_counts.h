// What this process has handed the file system through the library's file
// front: the bytes passed to write calls, the calls, and the flushes of
// files and of folders. A host that measures the library (the benchmark)
// reads them before and after the work and takes the difference; the counts
// only grow, for the life of the process, and change no result.
#ifndef TUNEX_PLATFORM_IO_COUNTS_H_
#define TUNEX_PLATFORM_IO_COUNTS_H_

#include <cstddef>
#include <cstdint>

namespace tunex::platform {

struct IoCounts {
  uint64_t written_bytes;  // accepted by write calls
  uint64_t write_calls;
  uint64_t file_flushes;
  uint64_t folder_flushes;
};

IoCounts io_counts();

// Called by the file front after each write that the system accepted, and
// for each flush that reached the system.
void count_write(size_t bytes);
void count_file_flush();
void count_folder_flush();

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_IO_COUNTS_H_
