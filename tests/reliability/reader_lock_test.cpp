// Readers and writers in different processes keep each other out, a reader
// without write access included, and so does a writer whose lock file was
// deleted under it. Where the medium keeps no locks, a reader trusts a load
// only when the files stayed as they were meanwhile.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fault.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

using platform::FaultPlan;
using platform::FileOp;

constexpr int kUpdates = 20;

// Makes this (forked) process one without write access to the catalogue: the
// user nobody where the process may become it, else a medium that refuses
// every write.
void become_reader() {
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody != nullptr && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
        setuid(nobody->pw_uid) == 0) {
      return;
    }
  }
  platform::fault_install(FaultPlan{.read_only_error = EACCES});
}

// Whole: between `least` and `most` tracks, each of them resolving to a
// named record.
bool whole(int db, uint32_t least, uint32_t most) {
  uint32_t count = 0;
  FolderCursor* cursor = nullptr;
  if (TUNEX_open_folder(db, 0x0B000000u, LIST_ORDER_NAME, &count, &cursor) != 0) return false;
  bool ok = count >= least && count <= most;
  FolderItem2 items[64];
  uint32_t n = 64;
  ok = TUNEX_find_folder2(db, cursor, &n, items) == 0 && ok;
  for (uint32_t i = 0; i < n && ok; ++i) {
    uint16_t name[86];
    ok = TUNEX_get_name(db, items[i].id, name) == 0;
  }
  TUNEX_close_folder(db, cursor);
  return ok;
}

// One-byte notes between a forked child and its parent.
class Pipe {
 public:
  Pipe() {
    if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    for (const int fd : ends_) {
      if (fd >= 0) close(fd);
    }
  }
  void keep_reading() { drop(1); }
  void keep_writing() { drop(0); }
  bool note() { return write(ends_[1], "n", 1) == 1; }
  // Waits for a note; false when the other side has gone.
  bool wait() {
    char note = 0;
    return read(ends_[0], &note, 1) == 1;
  }
  // Whether a note came, or the other side has gone, without waiting.
  bool noted() {
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    char note = 0;
    return read(ends_[0], &note, 1) >= 0;
  }

 private:
  void drop(int end) {
    close(ends_[end]);
    ends_[end] = -1;
  }
  int ends_[2];
};

// Waits for the child at the latest when the test ends, killing it then.
class Reaped {
 public:
  explicit Reaped(pid_t child) : child_(child) {}
  ~Reaped() {
    if (child_ < 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  int exit_code() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

 private:
  pid_t child_;
};

// Runs `body` in a child process; its result is the child's exit code.
template <typename Body>
int in_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    TUNEX_init(0);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int opened_as(int result) {
  return result == 0 ? 0 : result == EBUSY ? 1 : 2;
}

class ReaderLockTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    test::write_plain_catalogue(open_scratch(), 3);
  }
  const char* folder() const { return scratch_.folder().c_str(); }
};

// A reader without write access, on a folder where it cannot make the lock
// file, still holds writers off: the writer gets EBUSY while it holds the
// slot, a second reader shares it, and while a writer updates over and over
// the reader sees a whole catalogue or EBUSY.
TEST_F(ReaderLockTest, AReaderWithoutWriteAccessHoldsWritersOffAndSeesWholeCatalogues) {
  std::filesystem::remove(scratch_.file(kLockFileName));
  // The child's notes to the parent and the parent's to the child; either
  // side's end of the pipe closing ends the other's wait.
  Pipe up, down;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    up.keep_writing();
    down.keep_reading();
    become_reader();
    TUNEX_init(0);
    int db = -1;
    if (TUNEX_open(folder(), &db) != 0 || !whole(db, 3, 3)) _exit(1);
    if (!up.note() || !down.wait()) _exit(2);
    TUNEX_close(db);
    if (!up.note()) _exit(2);
    int whole_ones = 0;
    while (!down.noted()) {
      const int result = TUNEX_open(folder(), &db);
      if (result == EBUSY) continue;
      if (result != 0 || !whole(db, 3, 3 + kUpdates)) _exit(3);
      TUNEX_close(db);
      ++whole_ones;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    _exit(whole_ones > 0 ? 0 : 4);
  }
  Reaped reaped(child);
  up.keep_reading();
  down.keep_writing();
  ASSERT_TRUE(up.wait());
  int db = -1;
  EXPECT_EQ(TUNEX_open(folder(), &db), EBUSY);
  EXPECT_EQ(TUNEX_delete_db(folder()), EBUSY);
  TUNEX_close(db);
  platform::fault_install(FaultPlan{.read_only_error = EACCES});
  ASSERT_EQ(TUNEX_open(folder(), &db), 0) << "a second reader shares";
  EXPECT_TRUE(whole(db, 3, 3));
  TUNEX_close(db);
  platform::fault_clear();
  ASSERT_TRUE(down.note());
  ASSERT_TRUE(up.wait());

  int busy = 0;
  for (int i = 0; i < kUpdates; ++i) {
    int result = EBUSY;
    for (int tries = 0; result == EBUSY && tries < 20000; ++tries) {
      result = TUNEX_open(folder(), &db);
      if (result == EBUSY) {
        ++busy;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    ASSERT_EQ(result, 0);
    test::add(db, test::plain_track(100 + i));
    ASSERT_EQ(TUNEX_reset_node(db), 0);
    ASSERT_EQ(TUNEX_update(db), 0);
    TUNEX_close(db);
  }
  ASSERT_TRUE(down.note());
  EXPECT_EQ(reaped.exit_code(), 0);
  std::printf("a reader as %s: the writer's opens got EBUSY %d times over %d updates\n",
              geteuid() == 0 ? "nobody" : "a modelled read-only medium", busy, kUpdates);
  ASSERT_EQ(TUNEX_open(folder(), &db), 0);
  EXPECT_TRUE(whole(db, 3 + kUpdates, 3 + kUpdates));
}

// The lock file deleted, or replaced by a new one, while a writer holds the
// catalogue: another process still gets EBUSY, writer or reader, and cannot
// delete the catalogue; once the holder closes, it gets in.
TEST_F(ReaderLockTest, ALockFileDeletedOrReplacedWhileHeldStillKeepsOthersOut) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    const int db = open_scratch();
    std::filesystem::remove(scratch_.file(kLockFileName));
    if (replaced) scratch_.write(kLockFileName, {});
    EXPECT_EQ(in_child([&] {
                int other = -1;
                return opened_as(TUNEX_open(folder(), &other)) +
                       (TUNEX_delete_db(folder()) == EBUSY ? 0 : 10);
              }),
              1);
    EXPECT_EQ(in_child([&] {
                become_reader();
                int other = -1;
                return opened_as(TUNEX_open(folder(), &other));
              }),
              1);
    TUNEX_close(db);
    EXPECT_EQ(in_child([&] {
                int other = -1;
                return opened_as(TUNEX_open(folder(), &other));
              }),
              0);
  }
}

// Bumps the attribute file's modification time at each of the first
// `changes` opens of the index, as a writer in another process would change
// the files while a reader without locks loads them.
class ChangingWriter : public platform::FileObserver {
 public:
  ChangingWriter(const test::ScratchFolder& scratch, int changes)
      : index_(scratch.file(kIndexFileName)),
        attributes_(scratch.file(kAttributeFileName)),
        changes_(changes) {}
  void observe(const platform::FileEvent& event) override {
    if (event.op != FileOp::kOpen || changes_ == 0 || index_ != event.path) return;
    --changes_;
    const timespec times[2] = {{0, UTIME_OMIT}, {1000 + changes_, 0}};
    utimensat(AT_FDCWD, attributes_.c_str(), times, 0);
  }

 private:
  std::string index_, attributes_;
  int changes_;
};

// On a medium that refuses locks a reader goes on without them: a load during
// which the files changed is done again, and one that never finishes
// unchanged is EBUSY. A writer never goes on without locks.
TEST_F(ReaderLockTest, WithoutLocksAReaderLoadsAgainWhatChangedMeanwhile) {
  struct Case {
    bool reader;
    int changes;
    int result;
  };
  for (const Case c :
       {Case{true, 0, 0}, Case{true, 1, 0}, Case{true, 100, EBUSY}, Case{false, 0, ENOLCK}}) {
    SCOPED_TRACE(std::to_string(c.changes) +
                 (c.reader ? " changes for a reader" : " for a writer"));
    ChangingWriter writer(scratch_, c.changes);
    platform::fault_observe(&writer);
    platform::fault_install(FaultPlan{.ops = static_cast<uint32_t>(FileOp::kLock),
                                      .trigger_at = 1,
                                      .error = ENOLCK,
                                      .persistent = true,
                                      .read_only_error = c.reader ? EROFS : 0});
    int db = -1;
    EXPECT_EQ(TUNEX_open(folder(), &db), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(whole(db, 3, 3));
    }
    TUNEX_close(db);
    platform::fault_observe(nullptr);
    platform::fault_clear();
  }
}

}  // namespace
}  // namespace tunex
#endif
