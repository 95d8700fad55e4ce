// What a phase changed in a catalogue's table files: copies taken before
// it, compared byte for byte with the files after it. The copies live in
// anonymous files of the system's memory, outside the process's own, so
// that the engine's peak memory stays its own.
#ifndef TUNEX_BENCH_FILE_CHANGES_H_
#define TUNEX_BENCH_FILE_CHANGES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "results.h"

namespace tunex::bench {

class FileCopies {
 public:
  // Copies the table files at `paths`, the index file first.
  explicit FileCopies(const std::vector<std::string>& paths);
  ~FileCopies();
  FileCopies(const FileCopies&) = delete;
  FileCopies& operator=(const FileCopies&) = delete;

  // Fills the changed_* fields and the index fields of `io`; leaves them -1
  // when a copy or a read failed.
  void compare(PhaseIo* io) const;

 private:
  struct Copy {
    std::string path;
    int fd;  // the copy; -1: none
    uint64_t inode;
  };
  std::vector<Copy> copies_;
};

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_FILE_CHANGES_H_
