// The I/O bound: the bytes of the three table files written with plain
// writes of 1 MiB and one fsync per file, and the files read back whole,
// each into memory taken for it as an engine that keeps a file in memory
// must, with nothing computed. No engine that keeps the same bytes durable
// in three files, and loads them, does less.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engines.h"
#include "platform/huge_pages.h"
#include "process.h"
#include "storage/file_names.h"

namespace tunex::bench {
namespace {

constexpr size_t kBlock = size_t{1} << 20;

std::string file_path(const std::string& folder, int i) {
  return folder + "/raw" + std::to_string(i) + ".dat";
}

bool write_file(const std::string& path, const std::vector<char>& data, uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (uint64_t at = 0; ok && at < bytes;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, bytes - at));
    const ssize_t written = ::write(fd, data.data() + at, n);
    ok = written > 0;
    at += ok ? static_cast<uint64_t>(written) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

RunResult run_raw_io(const uint64_t (&file_bytes)[3], const std::string& folder) {
  RunResult r{};
  std::fill(std::begin(r.seconds), std::end(r.seconds), -1.0);
  const uint64_t largest = *std::max_element(std::begin(file_bytes), std::end(file_bytes));
  std::vector<char> data(static_cast<size_t>(largest));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);

  // Each pass goes over the three files; the first failure ends the run.
  auto pass = [&](const char* verb, auto io) {
    return timed([&] {
      for (int i = 0; i < 3 && r.error[0] == 0; ++i) {
        if (io(i)) continue;
        std::snprintf(r.error, sizeof(r.error), "%s %s: %s", verb, file_path(folder, i).c_str(),
                      std::strerror(errno));
      }
    });
  };
  r.seconds[kUpdate] =
      pass("writing", [&](int i) { return write_file(file_path(folder, i), data, file_bytes[i]); });
  if (r.error[0] != 0) return r;
  for (int i = 0; i < 3; ++i) {
    r.file_bytes[i] = file_bytes[i];
    ::unlink(file_path(folder, i).c_str());
  }
  r.peak_kib = peak_memory_kib();
  r.ok = true;
  return r;
}

OpenResult open_raw(const std::string& folder) {
  OpenResult result{-1, 0};
  void* loaded[3] = {};
  bool ok = true;
  const double start = now_seconds();
  for (int i = 0; i < 3 && ok; ++i) {
    const int fd = ::open((folder + "/" + kTableFileNames[i]).c_str(), O_RDONLY);
    struct stat st {};
    ok = fd >= 0 && ::fstat(fd, &st) == 0;
    const auto bytes = ok ? static_cast<size_t>(st.st_size) : 0;
    // A large block as the library takes it for a large list.
    loaded[i] = !ok                                 ? nullptr
                : bytes >= platform::kHugePageBytes ? platform::allocate_on_huge_pages(bytes)
                                                    : std::malloc(bytes);
    ok = ok && loaded[i] != nullptr;
    for (size_t at = 0; ok && at < bytes;) {
      const ssize_t n = ::read(fd, static_cast<char*>(loaded[i]) + at, bytes - at);
      ok = n > 0;
      at += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0) ::close(fd);
  }
  const double read = now_seconds() - start;
  result.huge_kib = huge_page_kib();
  const double released = timed([&] {
    for (void* block : loaded) std::free(block);
  });
  if (ok) result.seconds = read + released;
  return result;
}

}  // namespace tunex::bench
