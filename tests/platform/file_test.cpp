/*
 * Runs file_write_all under an observer and compares the sizes of the write events, then the bytes
 * read back. The observer and the speedups are set apart from the file descriptor, so each round
 * sets them and puts them back.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fault.h"
#include "platform/switches.h"
#include "support/scratch.h"

namespace tunex::platform {
namespace {

class WriteSizes final : public FileObserver {
 public:
  void observe(const FileEvent& event) override {
    if (event.op == FileOp::kWrite) sizes.push_back(event.size);
  }
  std::vector<size_t> sizes;
};

// A long write reaches the system in pieces, or whole with the pieces
// switched off, and the file holds the same bytes either way.
TEST(FileWriteAll, GoesOutInPiecesOfAtMostAMebibyte) {
  std::vector<uint8_t> data(2 * kWritePieceBytes + 12345);
  // The division adds one every 4093 bytes, so the pattern does not just repeat every 256 bytes
  // and pieces written in the wrong order would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + i / 4093);
  const struct {
    uint32_t speedups;
    std::vector<size_t> sizes;
  } cases[] = {
      {kAllSpeedups, {kWritePieceBytes, kWritePieceBytes, 12345}},
      {kAllSpeedups & ~kWritePieces, {data.size()}},
  };
  for (const auto& c : cases) {
    test::ScratchFolder scratch;
    const std::string path = scratch.file("piece.dat");
    set_speedups(c.speedups);
    WriteSizes observed;
    fault_observe(&observed);
    const int fd = file_create_new(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_write_all(fd, data.data(), data.size()), 0);
    EXPECT_EQ(file_close(fd), 0);
    // The observer is a local of this round, so it is taken out before it goes out of scope.
    fault_observe(nullptr);
    set_speedups(kAllSpeedups);
    EXPECT_EQ(observed.sizes, c.sizes);
    EXPECT_EQ(scratch.bytes("piece.dat"), data);
  }
}

}  // namespace
}  // namespace tunex::platform
