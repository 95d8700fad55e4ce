/*
 * Waits for a catalogue that another process holds, by trying to open it again every 100 ms until
 * a deadline, and holds back SIGINT and SIGTERM while a DeferredSignals object lives. The wait is
 * one setting for the whole process, so set it before opening.
 */
#include "busy.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "tunex.h"

namespace tunex::tool {
namespace {

int wait_seconds = 10;

sigset_t interruptions() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void set_busy_wait(int seconds) {
  wait_seconds = seconds;
}

int open_when_free(const char* folder, int* db) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  bool told = false;
  for (;;) {
    const int result = TUNEX_open(folder, db);
    // Any result but EBUSY, success or error, goes straight to the caller.
    if (result != EBUSY) return result;
    // Tested after an attempt, so even a wait of 0 tries once.
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error("the catalogue in " + std::string(folder) +
                               " is in use by another process (waited " +
                               std::to_string(wait_seconds) + " s; see --wait)");
    }
    if (!told) {
      std::fprintf(stderr,
                   "tunex: the catalogue in %s is in use by another process; waiting up to %d s\n",
                   folder, wait_seconds);
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

DeferredSignals::DeferredSignals() {
  const sigset_t set = interruptions();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

DeferredSignals::~DeferredSignals() {
  // Restores the earlier mask instead of unblocking, so nested objects work; a signal held back
  // meanwhile is delivered now.
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace tunex::tool
