#include "file_changes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/format.h"

namespace tunex::bench {
namespace {

constexpr size_t kBlock = size_t{1} << 20;

int64_t length_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Two blocks to read and compare in, taken from the system directly,
// aligned as direct reads want them: blocks of a MiB that malloc hands back
// would raise its threshold for taking blocks from the system, and with it
// the library's peak memory.
class Buffers {
 public:
  Buffers() {
    void* block =
        ::mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    block_ = block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
  }
  ~Buffers() {
    if (block_ != nullptr) ::munmap(block_, 2 * kBlock);
  }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  uint8_t* a() const { return block_; }
  uint8_t* b() const { return block_ + kBlock; }

 private:
  uint8_t* block_;
};

// The table files are read past the page cache, so that what the library
// finds cached stays as it left it (a page cached by the copy would be
// mapped along with its neighbours where the library maps the file).
// A file system that reads nothing directly (a memory one) has no cache to
// keep either.
int open_direct(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
  return fd < 0 && errno == EINVAL ? ::open(path.c_str(), O_RDONLY) : fd;
}

// Reads the block at `at` (a multiple of kBlock), shorter at the end of the
// file; the bytes read, or -1.
int64_t read_direct(int fd, int64_t at, uint8_t* buffer) {
  size_t done = 0;
  while (done < kBlock) {
    const ssize_t n = ::pread(fd, buffer + done, kBlock - done, static_cast<off_t>(at + done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool read_block(int fd, int64_t at, uint8_t* buffer, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(at + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A copy of the file in system memory; -1 when it could not be made.
int copy_of(const std::string& path, uint8_t* buffer, uint64_t* inode) {
  const int from = open_direct(path);
  if (from < 0) return -1;
  struct stat st {};
  int copy = ::fstat(from, &st) == 0 ? ::memfd_create("tunex-bench-copy", 0) : -1;
  *inode = static_cast<uint64_t>(st.st_ino);
  for (int64_t at = 0; copy >= 0 && at < st.st_size; at += int64_t{kBlock}) {
    const int64_t n = read_direct(from, at, buffer);
    if (n <= 0 || !write_all(copy, buffer, static_cast<size_t>(n))) {
      ::close(copy);
      copy = -1;
    }
  }
  ::close(from);
  return copy;
}

// The spans of equal-sized units a table file is made of, by position: its
// header, its descriptors and the records of each list.
struct Span {
  int64_t start;
  int64_t unit;
  int64_t count;
  int64_t end() const { return start + unit * count; }
};

// From the file's first block, `size` bytes of it.
std::vector<Span> layout_of(const uint8_t* block, size_t size) {
  TableHeader header{};
  std::vector<Span> spans;
  if (size < sizeof(header)) return spans;
  std::memcpy(&header, block, sizeof(header));
  spans.push_back({0, kHeaderSize, 1});
  if (header.descriptor_size < int32_t{sizeof(ListDescriptor)} || header.list_count <= 0 ||
      kHeaderSize + int64_t{header.descriptor_size} * header.list_count > int64_t(size)) {
    return spans;
  }
  spans.push_back({kHeaderSize, header.descriptor_size, header.list_count});
  for (int32_t list = 0; list < header.list_count; ++list) {
    ListDescriptor d{};
    std::memcpy(&d, block + kHeaderSize + size_t(list) * size_t(header.descriptor_size), sizeof(d));
    if (d.count > 0 && d.record_size > 0) spans.push_back({d.offset, d.record_size, d.count});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  return spans;
}

// Counts the bytes and the units that changed, given in ascending order;
// a byte outside every span is a unit of its own.
class Tally {
 public:
  void set_layout(std::vector<Span> spans) { spans_ = std::move(spans); }

  void changed(int64_t from, int64_t to) {
    bytes += to - from;
    while (from < to) {
      while (next_ < spans_.size() && spans_[next_].end() <= from) ++next_;
      if (next_ == spans_.size() || spans_[next_].start > from) {
        const int64_t gap_end = next_ == spans_.size() ? to : std::min(to, spans_[next_].start);
        records += gap_end - from;
        record_bytes += gap_end - from;
        from = gap_end;
        continue;
      }
      const Span& span = spans_[next_];
      const int64_t unit = (from - span.start) / span.unit;
      if (next_ != last_span_ || unit != last_unit_) {
        ++records;
        record_bytes += span.unit;
        last_span_ = next_;
        last_unit_ = unit;
      }
      from = std::min(to, span.start + (unit + 1) * span.unit);
    }
  }

  int64_t bytes = 0, records = 0, record_bytes = 0;

 private:
  std::vector<Span> spans_;
  size_t next_ = 0;
  size_t last_span_ = SIZE_MAX;
  int64_t last_unit_ = -1;
};

// Tallies the runs of bytes in which the file and its copy differ, the
// file's layout taken from its first block; returns the position of the
// first, or -1 when they are the same, or -2 when a read failed.
int64_t tally_changes(int copy, int file, const Buffers& buffers, Tally* tally) {
  const int64_t old_length = length_of(copy), new_length = length_of(file);
  if (old_length < 0 || new_length < 0) return -2;
  const int64_t common = std::min(old_length, new_length);
  uint8_t* const a = buffers.a();
  uint8_t* const b = buffers.b();
  int64_t first = -1;
  int64_t run = -1;  // the start of the run of differing bytes going on
  for (int64_t at = 0; at < new_length; at += int64_t{kBlock}) {
    const int64_t got = read_direct(file, at, b);
    if (got < 0) return -2;
    if (at == 0) tally->set_layout(layout_of(b, static_cast<size_t>(got)));
    const auto n = static_cast<size_t>(std::clamp<int64_t>(common - at, 0, got));
    if (n == 0) break;
    if (!read_block(copy, at, a, n)) return -2;
    constexpr size_t kStride = 64;
    for (size_t s = 0; s < n; s += kStride) {
      const size_t m = std::min(kStride, n - s);
      if (run < 0 && std::memcmp(a + s, b + s, m) == 0) continue;
      for (size_t i = s; i < s + m; ++i) {
        const bool differs = a[i] != b[i];
        const int64_t position = at + static_cast<int64_t>(i);
        if (differs && run < 0) run = position;
        if (!differs && run >= 0) {
          tally->changed(run, position);
          run = -1;
        }
        if (differs && first < 0) first = position;
      }
    }
  }
  if (run >= 0) tally->changed(run, common);
  if (new_length != old_length && first < 0) first = common;
  // Bytes the file gained are changed where they lie; bytes it lost are one
  // changed unit.
  if (new_length > old_length) tally->changed(old_length, new_length);
  if (old_length > new_length) {
    tally->bytes += old_length - new_length;
    tally->records += 1;
    tally->record_bytes += old_length - new_length;
  }
  return first;
}

}  // namespace

FileCopies::FileCopies(const std::vector<std::string>& paths) {
  const Buffers buffers;
  for (const std::string& path : paths) {
    Copy copy{path, -1, 0};
    if (buffers.a() != nullptr) copy.fd = copy_of(path, buffers.a(), &copy.inode);
    copies_.push_back(copy);
  }
}

FileCopies::~FileCopies() {
  for (const Copy& copy : copies_) {
    if (copy.fd >= 0) ::close(copy.fd);
  }
}

void FileCopies::compare(PhaseIo* io) const {
  const Buffers buffers;
  if (buffers.a() == nullptr) return;
  int64_t bytes = 0, records = 0, record_bytes = 0;
  for (size_t i = 0; i < copies_.size(); ++i) {
    const Copy& copy = copies_[i];
    const int file = open_direct(copy.path);
    if (copy.fd < 0 || file < 0) {
      if (file >= 0) ::close(file);
      return;
    }
    Tally tally;
    const int64_t first = tally_changes(copy.fd, file, buffers, &tally);
    struct stat st {};
    const bool stated = ::fstat(file, &st) == 0;
    const int64_t length = length_of(file);
    ::close(file);
    if (first == -2 || !stated) return;
    if (i == 0) {
      io->index_record_bytes = tally.record_bytes;
      io->index_tail = first < 0 ? 0 : length - first;
      io->index_replaced = static_cast<uint64_t>(st.st_ino) != copy.inode ? 1 : 0;
    }
    bytes += tally.bytes;
    records += tally.records;
    record_bytes += tally.record_bytes;
  }
  io->changed_bytes = bytes;
  io->changed_records = records;
  io->changed_record_bytes = record_bytes;
}

}  // namespace tunex::bench
