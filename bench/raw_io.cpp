// The I/O bound: the bytes of the three table files written with plain
// writes of 1 MiB and one fsync per file, then read back whole, each into
// memory taken for it as an engine that keeps a file in memory must, with
// nothing computed. No engine that keeps the same bytes durable in three
// files, and loads them, does less.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engines.h"
#include "platform/huge_pages.h"
#include "process.h"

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

struct Release {
  void operator()(char* block) const { std::free(block); }
};
using Buffer = std::unique_ptr<char[], Release>;

// Into memory taken as the library takes it for a file's large lists.
bool read_file(const std::string& path, Buffer& data, uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  data.reset(static_cast<char*>(platform::allocate_on_huge_pages(static_cast<size_t>(bytes))));
  if (data == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  for (uint64_t at = 0; ok && at < bytes;) {
    const ssize_t n = ::read(fd, data.get() + at, static_cast<size_t>(bytes - at));
    ok = n > 0;
    at += ok ? static_cast<uint64_t>(n) : 0;
  }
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
  // Reading gives the memory back at the end, as closing an image does. The
  // second read is timed: the reopen is the second load of its process too,
  // and memory given back is taken again.
  Buffer loaded[3];
  bool untimed = true;  // the huge pages are counted outside the timed pass
  auto read_all = [&](int i) {
    const bool read = read_file(file_path(folder, i), loaded[i], file_bytes[i]);
    if (i == 2) {
      if (untimed) r.huge_kib = huge_page_kib();
      for (auto& buffer : loaded) buffer.reset();
    }
    return read;
  };
  pass("reading", read_all);
  untimed = false;
  r.seconds[kReopen] = pass("reading", read_all);
  if (r.error[0] != 0) return r;
  for (int i = 0; i < 3; ++i) {
    r.file_bytes[i] = file_bytes[i];
    ::unlink(file_path(folder, i).c_str());
  }
  r.peak_kib = peak_memory_kib();
  r.ok = true;
  return r;
}

}  // namespace tunex::bench
