/*
 * Runs work in child processes and reads this process's memory figures and clock. Both runners
 * keep one order: create a pipe, flush stdio, fork, close the end the parent does not use, read
 * from the pipe, and only then wait for the child. One brings back a RunResult as raw bytes, the
 * other whatever text the child printed.
 */
#include "process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace tunex::bench {
namespace {

RunResult failure(const char* what) {
  RunResult result{};
  result.ok = false;
  std::snprintf(result.error, sizeof(result.error), "%s", what);
  return result;
}

// A read may deliver fewer bytes than asked for, so this loops until size bytes have arrived; end
// of file or an error before that gives false.
bool read_all(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RunResult run_isolated(const std::function<RunResult()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return failure("pipe failed");
  // Fork copies unflushed stdio buffers; emptying them first keeps pending text from being written
  // by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return failure("fork failed");
  if (child == 0) {
    ::close(pipe_fds[0]);
    const RunResult result = body();
    const bool written = ::write(pipe_fds[1], &result, sizeof(result)) == sizeof(result);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  RunResult result{};
  // The parent's write end is closed by now, so a child that dies early shows up as end of file
  // instead of a read that blocks forever.
  const bool received = read_all(pipe_fds[0], &result, sizeof(result));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received) {
    return failure(WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "no result");
  }
  return result;
}

bool run_fresh(const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  static char self[] = "/proc/self/exe";
  argv.push_back(self);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::execv(self, argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  output->clear();
  char buffer[256];
  // Reading comes before waitpid because a child that fills the pipe blocks until someone drains
  // it; waiting first could hang both.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) output->append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix is 6 characters long; stoull skips the blanks after it and stops at the unit, so
    // "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss);
}

uint64_t huge_page_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("AnonHugePages:", 0) == 0) return std::stoull(line.substr(14));
  }
  return 0;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tunex::bench
