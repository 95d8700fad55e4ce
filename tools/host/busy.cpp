/*
 * Retries opening a catalogue while another process holds it, and postpones SIGINT and SIGTERM for
 * as long as a DeferredSignals object lives. Both halves rest on process-wide variables: the wait
 * must be set before the open it is to govern, and the handler merely leaves the signal's number
 * for the destructor to find.
 */
#include "host/busy.h"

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

volatile sig_atomic_t deferred = 0;

extern "C" void note_signal(int signal) {
  deferred = signal;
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
    if (result != EBUSY) return result;
    // Tested after a try, so a wait of 0 still opens a free catalogue.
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
  deferred = 0;
  struct sigaction noting = {};
  noting.sa_handler = note_signal;
  sigemptyset(&noting.sa_mask);
  sigaction(SIGINT, &noting, &saved_interrupt_);
  sigaction(SIGTERM, &noting, &saved_terminate_);
}

DeferredSignals::~DeferredSignals() {
  sigaction(SIGINT, &saved_interrupt_, nullptr);
  sigaction(SIGTERM, &saved_terminate_, nullptr);
  // Both old handlers must be back before this, or the signal would only be noted again. The last
  // one noted wins: SIGINT followed by SIGTERM raises SIGTERM alone.
  if (deferred != 0) raise(deferred);
}

}  // namespace tunex::tool
