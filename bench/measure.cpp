/*
 * Reads the I/O counters around a phase and stores what they grew by in that phase's PhaseIo.
 * Meter's templates in the header call counts before and after the timed body and hand both
 * readings to record. Throughout, -1 stands for unknown and passes through the subtraction.
 */
#include "measure.h"

#include <fstream>
#include <string>

#include "platform/io_counts.h"

namespace tunex::bench {
namespace {

// One field of /proc/self/io, or -1 where the system keeps none.
struct ProcessIo {
  int64_t wchar = -1, syscw = -1, write_bytes = -1;
};

// Reads pairs of a name and a number; when the file can't be opened the loop never runs and all
// fields stay -1.
ProcessIo process_io() {
  ProcessIo io;
  std::ifstream file("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (file >> name >> value) {
    if (name == "wchar:") io.wchar = value;
    if (name == "syscw:") io.syscw = value;
    if (name == "write_bytes:") io.write_bytes = value;
  }
  return io;
}

// Without the check, two unknown readings would give 0, which looks like a phase that wrote
// nothing.
int64_t difference(int64_t start, int64_t end) {
  return start < 0 || end < 0 ? -1 : end - start;
}

}  // namespace

Meter::Meter(RunResult& result, Counting counting, std::vector<std::string> files)
    : result_(result), counting_(counting), files_(std::move(files)) {
  for (PhaseIo& io : result_.io) {
    io = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  }
}

Meter::Counts Meter::counts() const {
  const ProcessIo process = process_io();
  if (counting_ == Counting::kProcess) {
    // The system's file has no count of flushes, hence the -1.
    return {process.wchar, process.syscw, -1, process.write_bytes};
  }
  const platform::IoCounts library = platform::io_counts();
  return {static_cast<int64_t>(library.written_bytes), static_cast<int64_t>(library.write_calls),
          static_cast<int64_t>(library.file_flushes + library.folder_flushes), process.write_bytes};
}

void Meter::record(int phase, const Counts& start, const Counts& end) {
  PhaseIo& io = result_.io[phase];
  io.written = difference(start.written, end.written);
  io.write_calls = difference(start.calls, end.calls);
  io.flushes = difference(start.flushes, end.flushes);
  io.dirtied = difference(start.dirtied, end.dirtied);
}

}  // namespace tunex::bench
