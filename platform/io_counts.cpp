/*
 * Keeps the process-wide totals in independent atomics, which the counting functions raise without
 * a lock and io_counts copies out.
 */
#include "platform/io_counts.h"

#include <atomic>

namespace tunex::platform {
namespace {

// Relaxed: each count is read on its own, after the work it counts.
std::atomic<uint64_t> written_bytes{0};
std::atomic<uint64_t> write_calls{0};
std::atomic<uint64_t> file_flushes{0};
std::atomic<uint64_t> folder_flushes{0};

}  // namespace

IoCounts io_counts() {
  // Not one snapshot: a read that falls between the two additions of count_write can show the
  // bytes of a write without its call.
  return {written_bytes.load(std::memory_order_relaxed),
          write_calls.load(std::memory_order_relaxed), file_flushes.load(std::memory_order_relaxed),
          folder_flushes.load(std::memory_order_relaxed)};
}

void count_write(size_t bytes) {
  written_bytes.fetch_add(bytes, std::memory_order_relaxed);
  write_calls.fetch_add(1, std::memory_order_relaxed);
}

void count_file_flush() {
  file_flushes.fetch_add(1, std::memory_order_relaxed);
}

void count_folder_flush() {
  folder_flushes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace tunex::platform
