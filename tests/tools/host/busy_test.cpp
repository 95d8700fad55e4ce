// The tool and other processes: it waits for a catalogue held elsewhere,
// then gives up with a clear message; a termination during a write-back
// takes effect once the write-back is done.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

class BusyTest : public ToolTest {};

TEST_F(BusyTest, AHeldCatalogueIsWaitedForThenRefused) {
  scan_sample();
  // Held as a second process holds it, by a lock on its lock file.
  const int fd = ::open((db() / "TUNEX.LCK").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const auto start = std::chrono::steady_clock::now();
  const ToolRun held = run({"--wait", "1", "ls", db().string()});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_NE(held.status, 0);
  EXPECT_NE(held.err.find("waiting up to 1 s"), std::string::npos) << held.err;
  EXPECT_NE(held.err.find("in use by another process"), std::string::npos) << held.err;
  ::close(fd);
  EXPECT_EQ(run({"ls", db().string()}).status, 0);
}

// A scan terminated at once still leaves a whole catalogue: the old one, or
// the new one when the signal came during its write-back.
TEST_F(BusyTest, ATerminationLeavesAWholeCatalogue) {
  scan_sample();
  for (const int delay_ms : {0, 20, 60}) {
    SCOPED_TRACE(delay_ms);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string tool = TUNEX_CLI;
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execl(tool.c_str(), tool.c_str(), "scan", music().c_str(), nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const ToolRun check = run({"check", db().string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

}  // namespace
}  // namespace tunex::tool
