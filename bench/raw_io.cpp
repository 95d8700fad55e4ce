// The I/O bound: the bytes of the three table files written the way the
// library writes them (through its file front, in its pieces, the device
// started on every few MiB while the writing goes on, one flush per file;
// the index under a temporary name, renamed over the old one and its folder
// flushed), and the files read back whole, each into memory taken for it as
// an engine that keeps a file in memory must, with nothing computed. No
// engine that keeps the same bytes durable in three files, and loads them,
// does less.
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
#include "platform/file.h"
#include "platform/huge_pages.h"
#include "process.h"
#include "storage/file_names.h"
#include "storage/format.h"

namespace tunex::bench {
namespace {

std::string file_path(const std::string& folder, int i) {
  return folder + "/raw" + std::to_string(i) + ".dat";
}

// The library has the device start on what was written once 4 MiB of pages
// are waiting (storage/write_back.cpp), and hands the system at most
// platform::kWritePieceBytes per call.
constexpr uint64_t kStartStep = uint64_t{4} << 20;

bool write_paced(int fd, int64_t position, const char* data, uint64_t bytes) {
  if (platform::file_seek(fd, position, platform::SeekOrigin::kStart) != position) return false;
  for (uint64_t at = 0; at < bytes;) {
    const uint64_t n = std::min(kStartStep, bytes - at);
    if (platform::file_write_all(fd, data + at, static_cast<size_t>(n)) != 0) return false;
    platform::file_start_writeback(fd, position + static_cast<int64_t>(at),
                                   static_cast<int64_t>(n));
    at += n;
  }
  return platform::file_flush(fd) == 0;
}

// A new file of `bytes` bytes; the index (file 0) under a temporary name
// that then replaces the file, as the library replaces its index.
bool write_file(const std::string& path, bool replaces, const std::vector<char>& data,
                uint64_t bytes) {
  const std::string written = replaces ? path + ".new" : path;
  const int fd = platform::file_create_new(written.c_str());
  if (fd < 0) return false;
  const bool ok = write_paced(fd, 0, data.data(), bytes);
  if (platform::file_close(fd) != 0 || !ok) return false;
  return !replaces || (platform::file_rename(written.c_str(), path.c_str()) == 0 &&
                       platform::file_flush_folder(path.c_str()) == 0);
}

}  // namespace

RunResult run_raw_io(const RunResult& libtunex, const std::string& folder) {
  RunResult r{};
  std::fill(std::begin(r.seconds), std::end(r.seconds), -1.0);
  const uint64_t(&file_bytes)[3] = libtunex.file_bytes;
  const uint64_t largest = *std::max_element(std::begin(file_bytes), std::end(file_bytes));
  std::vector<char> data(static_cast<size_t>(largest));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  for (int i = 0; i < 3; ++i) ::unlink(file_path(folder, i).c_str());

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
  r.seconds[kUpdate] = pass("writing", [&](int i) {
    return write_file(file_path(folder, i), i == 0, data, file_bytes[i]);
  });
  // The index again, from the first byte a deletion changed.
  const int64_t tail = libtunex.io[kDeleteOne].index_tail;
  const auto index_bytes = static_cast<int64_t>(file_bytes[0]);
  if (r.error[0] == 0 && tail >= 0 && tail <= index_bytes) {
    const int fd = platform::file_open(file_path(folder, 0).c_str());
    bool ok = fd >= 0;
    r.seconds[kDeleteOne] =
        timed([&] { ok = ok && write_paced(fd, index_bytes - tail, data.data(), uint64_t(tail)); });
    if (fd >= 0) platform::file_close(fd);
    if (!ok)
      std::snprintf(r.error, sizeof(r.error), "rewriting the index: %s", std::strerror(errno));
  }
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

namespace {

// The table files as a minimal reader sees them: open, with the header and
// descriptor table of each read.
struct RawFile {
  int fd = -1;
  std::vector<ListDescriptor> lists;
  // The largest list: where the reader's reads go.
  ListDescriptor largest() const {
    ListDescriptor best{};
    for (const ListDescriptor& d : lists) {
      if (d.count > best.count) best = d;
    }
    return best;
  }
};

bool read_at(int fd, int64_t at, void* buffer, size_t size) {
  return ::pread(fd, buffer, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

bool open_table(const std::string& path, RawFile* file) {
  file->fd = ::open(path.c_str(), O_RDONLY);
  TableHeader header{};
  if (file->fd < 0 || !read_at(file->fd, 0, &header, sizeof(header))) return false;
  if (header.descriptor_size < int32_t{sizeof(ListDescriptor)} || header.list_count <= 0) {
    return false;
  }
  std::vector<char> table(size_t(header.descriptor_size) * size_t(header.list_count));
  if (!read_at(file->fd, kHeaderSize, table.data(), table.size())) return false;
  for (int32_t list = 0; list < header.list_count; ++list) {
    ListDescriptor d{};
    std::memcpy(&d, table.data() + size_t(list) * size_t(header.descriptor_size), sizeof(d));
    file->lists.push_back(d);
  }
  return true;
}

}  // namespace

// The reads a reader needs at least that keeps nothing in memory and finds
// a name in the index list by folder and name: per path component, a binary
// search over the index's largest list, each step reading one entry and the
// attribute record it names; then one page of entries and the record of
// each. The positions follow the path's letters, not the files' contents:
// it is the count and size of the reads that is measured.
OpenResult first_lookup_raw(const std::string& folder, const std::u16string& track_folder,
                            const std::u16string& track_name) {
  OpenResult result{-1, 0};
  RawFile files[3];
  bool ok = true;
  const double seconds = timed([&] {
    for (int i = 0; i < 3 && ok; ++i) {
      ok = open_table(folder + "/" + kTableFileNames[i], &files[i]);
    }
    if (!ok) return;
    const ListDescriptor entries = files[0].largest();
    const ListDescriptor records = files[1].largest();
    ok = entries.count > 0 && records.count > 0;
    std::vector<char> buffer(std::max<size_t>(entries.record_size, records.record_size) * kPage);
    const auto read_record = [&](uint32_t entry) {
      return read_at(files[1].fd,
                     records.offset + int64_t{entry % records.count} * records.record_size,
                     buffer.data(), records.record_size);
    };
    const auto read_entry = [&](uint32_t at) {
      return read_at(files[0].fd, entries.offset + int64_t{at} * entries.record_size, buffer.data(),
                     entries.record_size) &&
             read_record(at);
    };
    const std::u16string path = track_folder + u"\\" + track_name;
    uint64_t bits = 0xcbf29ce484222325ull;
    for (size_t component = 0, start = 0; ok && start <= path.size(); ++component) {
      size_t end = path.find(u'\\', start);
      if (end == std::u16string::npos) end = path.size();
      for (size_t c = start; c < end; ++c) bits = (bits ^ path[c]) * 0x100000001B3ull;
      for (uint32_t low = 0, high = entries.count; ok && low < high; bits >>= 1) {
        const uint32_t middle = low + (high - low) / 2;
        ok = read_entry(middle);
        if (bits & 1) {
          low = middle + 1;
        } else {
          high = middle;
        }
        if (bits < 2) bits = (bits + component + 1) * 0x9E3779B97F4A7C15ull;
      }
      start = end + 1;
    }
    const uint32_t first = static_cast<uint32_t>(bits % entries.count);
    const uint32_t page = std::min<uint32_t>(kPage, entries.count - first);
    ok = ok && read_at(files[0].fd, entries.offset + int64_t{first} * entries.record_size,
                       buffer.data(), size_t{page} * entries.record_size);
    for (uint32_t i = 0; ok && i < page; ++i) ok = read_record(first + i);
  });
  for (RawFile& file : files) {
    if (file.fd >= 0) ::close(file.fd);
  }
  if (ok) result.seconds = seconds;
  return result;
}

}  // namespace tunex::bench
