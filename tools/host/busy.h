// What the tool does about other processes: it waits a while for a catalogue
// that another one holds, and it lets no Ctrl-C or termination stop a
// write-back half way (the library would recover, but the user would see a
// catalogue rolled back without knowing why).
#ifndef TUNEX_TOOLS_HOST_BUSY_H_
#define TUNEX_TOOLS_HOST_BUSY_H_

#include <signal.h>

namespace tunex::tool {

// How long an open waits for a catalogue held by another process (--wait).
void set_busy_wait(int seconds);

// TUNEX_open, retried while another process holds the catalogue (EBUSY), up
// to the --wait time, with a message while it waits. Throws a runtime_error
// when the time is up; otherwise returns TUNEX_open's result.
int open_when_free(const char* folder, int* db);

// Holds SIGINT and SIGTERM back for its lifetime: they are only noted
// (by handlers, which serve every thread of the process), and one that came
// meanwhile is raised again when it ends, with the handling there was before.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  struct sigaction saved_interrupt_;
  struct sigaction saved_terminate_;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_BUSY_H_
