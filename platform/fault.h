// A seam through which tests make file operations and allocations fail, or
// stop the process's effect on the disk as a power loss would, and through
// which a model of the system's page cache watches every file operation.
// Every file operation of the platform layer passes through one front
// (file.cpp) and every table allocation through memory.cpp; with no plan
// installed it costs one branch.
#ifndef TUNEX_PLATFORM_FAULT_H_
#define TUNEX_PLATFORM_FAULT_H_

#include <cstddef>
#include <cstdint>

namespace tunex::platform {

enum class FileOp : uint32_t {
  kOpen = 1u << 0,
  kCreate = 1u << 1,
  kRead = 1u << 2,
  kWrite = 1u << 3,
  kSeek = 1u << 4,
  kFlush = 1u << 5,
  kClose = 1u << 6,
  kStatus = 1u << 7,
  kRemove = 1u << 8,
  kRename = 1u << 9,
  kTruncate = 1u << 10,
  kFlushFolder = 1u << 11,
  kLock = 1u << 12,
  kStartWriteback = 1u << 13,
  kDropCache = 1u << 14,
};

constexpr uint32_t kAllFileOps = 0x7FFF;
// The operations that change what is on the disk.
constexpr uint32_t kMutatingFileOps =
    static_cast<uint32_t>(FileOp::kCreate) | static_cast<uint32_t>(FileOp::kWrite) |
    static_cast<uint32_t>(FileOp::kFlush) | static_cast<uint32_t>(FileOp::kRemove) |
    static_cast<uint32_t>(FileOp::kRename) | static_cast<uint32_t>(FileOp::kTruncate) |
    static_cast<uint32_t>(FileOp::kFlushFolder);

// One file operation as the front sees it.
struct FileEvent {
  FileOp op;
  int fd = -1;                   // the descriptor worked on; for open and create, the new one
  const char* path = nullptr;    // open, create, status, remove, rename's source,
                                 // the folder flush's file in that folder
  const char* target = nullptr;  // rename's new name
  bool writable = false;         // an open for writing; an exclusive lock
  int64_t offset = 0;            // where a read, write, writeback or lock starts; a
                                 // truncation's length
  const void* data = nullptr;    // the bytes written
  size_t size = 0;               // bytes read, written, to be written back or locked
};

struct FaultPlan {
  // Operations counted: a bit set of FileOp values.
  uint32_t ops = 0;
  // The 1-based number, among the counted operations, of the one that fails
  // or at which the power goes; 0 never triggers.
  uint64_t trigger_at = 0;
  // errno of the failing operation. With power_loss the error is unused.
  int error = 0;
  // With `persistent`, the k-th and every later counted operation fail with
  // `error` (a full disk); else the k-th counted operation fails and the
  // later ones run normally, unless
  // power_loss is set: then the k-th and every later mutating operation fail
  // with EIO, so the disk keeps exactly what the operations before it left
  // (and an observer decides what of that the device had kept).
  bool power_loss = false;
  bool persistent = false;
  // When set, the medium is read-only: every operation that would change
  // the disk, every open for writing and every exclusive lock fails with
  // this errno.
  int read_only_error = 0;
  // The 1-based number of the table allocation that fails; 0 never.
  uint64_t fail_allocation_at = 0;
  // When set, the system's generator of random bytes fails with this errno.
  int random_error = 0;
  // When nonzero, random bytes are this value's, over and over, whatever
  // the system would give: two updates then share their salt.
  uint64_t fixed_random = 0;
};

// Told of every file operation that succeeded, after it ran.
class FileObserver {
 public:
  virtual void observe(const FileEvent& event) = 0;
  // Told of every file operation the plan made fail, instead of running it.
  virtual void refused(const FileEvent& event) { static_cast<void>(event); }

 protected:
  ~FileObserver() = default;
};

void fault_install(const FaultPlan& plan);
void fault_clear();
// Installs (or, with null, removes) the observer; fault_clear leaves it.
void fault_observe(FileObserver* observer);
// Counted operations and allocations seen since the plan was installed.
uint64_t fault_ops_seen();
uint64_t fault_allocations_seen();

// True while a plan or an observer is installed: the front then gathers what
// an event needs that the operation itself does not (a write's position).
bool fault_watching();
// Called by the front before each file operation: 0 to go on, else the errno
// with which the operation is to fail.
int fault_check(const FileEvent& event);
// Called by the front after each file operation that succeeded.
void fault_after(const FileEvent& event);
// Called before each table allocation; true when it is to fail.
bool fault_allocation_fails();
// Called before the system's generator is asked: -1 to ask it, 0 when the
// plan filled `bytes`, else the errno with which it is to fail.
int fault_random(void* bytes, size_t size);
// What a new process knows: no flush has failed (file_flush_failed()).
void fault_forget_flush_failures();

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_FAULT_H_
