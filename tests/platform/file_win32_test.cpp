// What the Windows file layer must do on top of the C runtime: keep bytes
// untranslated, leave files writable, replace on rename, read narrow paths the
// same way on every call, and tell files apart by what they are, not how
// they are spelled; wait out programs that hold a file for a moment, and
// let the index be renamed while it is held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "support/scratch.h"

namespace tunex::platform {
namespace {

class FileWin32Test : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.file(name); }

  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const int fd = file_create(path(name).c_str());
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(file_write(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    EXPECT_EQ(file_close(fd), 0);
  }

  std::vector<uint8_t> read_file(const std::string& name) const {
    std::vector<uint8_t> bytes(64);
    const int fd = file_open(path(name).c_str());
    if (fd < 0) return {};
    const long n = file_read(fd, bytes.data(), bytes.size());
    EXPECT_EQ(file_close(fd), 0);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
  }

  test::ScratchFolder scratch_;
};

// Line ends and the text-mode end-of-file mark are the bytes a translating
// open would change or stop at.
TEST_F(FileWin32Test, BytesPassUntranslated) {
  const std::vector<uint8_t> bytes = {'a', '\n', '\r', '\n', 0x1A, 'b', 0x00, '\r'};
  write_file("raw.dat", bytes);
  EXPECT_EQ(read_file("raw.dat"), bytes);
  FileStatus status{};
  ASSERT_EQ(file_status(path("raw.dat").c_str(), &status), 0);
  EXPECT_EQ(status.length, static_cast<int64_t>(bytes.size()));
}

TEST_F(FileWin32Test, CreateKeepsAnExistingFileAndMakesItWritable) {
  const time_t before = std::time(nullptr);
  write_file("kept.dat", {1, 2, 3});
  const int fd = file_create(path("kept.dat").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file_flush(fd), 0);
  EXPECT_EQ(file_close(fd), 0);
  EXPECT_EQ(read_file("kept.dat"), (std::vector<uint8_t>{1, 2, 3}));

  FileStatus status{};
  ASSERT_EQ(file_status(path("kept.dat").c_str(), &status), 0);
  EXPECT_GE(status.created, before - 2);
  EXPECT_LE(status.created, std::time(nullptr) + 2);
  // A file created read-only could not be removed.
  EXPECT_EQ(file_remove(path("kept.dat").c_str()), 0);
  EXPECT_FALSE(scratch_.exists("kept.dat"));
}

TEST_F(FileWin32Test, SeeksPastFourGigabytes) {
  const int fd = file_create(path("big.dat").c_str());
  ASSERT_GE(fd, 0);
  const int64_t far = int64_t{5} << 30;
  EXPECT_EQ(file_seek(fd, far, SeekOrigin::kStart), far);
  EXPECT_EQ(file_seek(fd, 16, SeekOrigin::kCurrent), far + 16);
  EXPECT_EQ(file_seek(fd, 0, SeekOrigin::kEnd), 0);
  EXPECT_EQ(file_close(fd), 0);
}

// Names outside ASCII come in the ANSI code page, which the C runtime and
// the wide rename must read alike.
TEST_F(FileWin32Test, RenameReplacesTheTarget) {
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"new.tmp", "table.dat"},
      {"caf\xE9.tmp", "\xC9t\xE9.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    write_file(c.to, {'o', 'l', 'd'});
    write_file(c.from, {'n', 'e', 'w'});
    ASSERT_EQ(file_rename(path(c.from).c_str(), path(c.to).c_str()), 0);
    EXPECT_EQ(read_file(c.to), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_LT(file_open(path(c.from).c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
  }
}

TEST_F(FileWin32Test, FailuresOfSystemCallsReportTheRuntimesErrno) {
  FileIdentity identity{};
  errno = 0;
  EXPECT_EQ(file_rename(path("missing.tmp").c_str(), path("table.dat").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(file_identity(path("missing.dat").c_str(), &identity), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileWin32Test, IdentityIgnoresSpelling) {
  write_file("Table.dat", {1});
  write_file("other.dat", {2});
  FileIdentity named{};
  ASSERT_EQ(file_identity(path("Table.dat").c_str(), &named), 0);

  std::string back = path("TABLE.DAT");
  for (char& c : back) c = c == '/' ? '\\' : c;
  FileIdentity respelled{};
  ASSERT_EQ(file_identity(back.c_str(), &respelled), 0);
  EXPECT_EQ(respelled, named);

  const int fd = file_open(path("table.dat").c_str());
  ASSERT_GE(fd, 0);
  FileIdentity opened{};
  EXPECT_EQ(file_identity(fd, &opened), 0);
  EXPECT_EQ(opened, named);
  EXPECT_EQ(file_close(fd), 0);

  FileIdentity other{};
  ASSERT_EQ(file_identity(path("other.dat").c_str(), &other), 0);
  EXPECT_NE(other, named);

  // Folders have an identity too, with or without the trailing separator.
  FileIdentity folder{};
  FileIdentity folder_bare{};
  ASSERT_EQ(file_identity(scratch_.folder().c_str(), &folder), 0);
  const std::string bare = scratch_.folder().substr(0, scratch_.folder().size() - 1);
  ASSERT_EQ(file_identity(bare.c_str(), &folder_bare), 0);
  EXPECT_EQ(folder, folder_bare);
  EXPECT_NE(folder, named);
}

// Another program (a virus scanner, an indexer) holds each file without
// sharing it for a moment: opening, renaming and removing it wait it out.
TEST_F(FileWin32Test, ShortSharingViolationsAreWaitedOut) {
  struct Case {
    const char* name;
    int (*call)(const std::string& at, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"open.dat",
       [](const std::string& at, const std::string&) {
         const int fd = file_open(at.c_str());
         return fd < 0 ? -1 : file_close(fd);
       }},
      {"rename.dat",
       [](const std::string& at, const std::string& elsewhere) {
         return file_rename(at.c_str(), elsewhere.c_str());
       }},
      {"remove.dat",
       [](const std::string& at, const std::string&) { return file_remove(at.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, {1});
    const std::string at = path(c.name);
    const int scanner = ::_sopen(at.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW);
    ASSERT_GE(scanner, 0);
    std::thread done([scanner] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::_close(scanner);
    });
    EXPECT_EQ(c.call(at, path("renamed.dat")), 0);
    done.join();
  }
  EXPECT_EQ(read_file("renamed.dat"), (std::vector<uint8_t>{1}));
  EXPECT_FALSE(scratch_.exists("remove.dat"));
}

// A renamable file can be renamed while held open; one that keeps its name
// cannot be removed or renamed under its holder.
TEST_F(FileWin32Test, OnlyRenamableFilesMoveWhileHeld) {
  write_file("index.dat", {1});
  write_file("kept.dat", {2});
  const int index = file_open(path("index.dat").c_str(), Sharing::kRenamable);
  const int kept = file_open(path("kept.dat").c_str());
  ASSERT_GE(index, 0);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(file_rename(path("index.dat").c_str(), path("moved.dat").c_str()), 0);
  EXPECT_EQ(file_remove(path("kept.dat").c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  file_close(index);
  file_close(kept);
  EXPECT_EQ(read_file("moved.dat"), (std::vector<uint8_t>{1}));
  EXPECT_EQ(read_file("kept.dat"), (std::vector<uint8_t>{2}));
}

}  // namespace
}  // namespace tunex::platform
