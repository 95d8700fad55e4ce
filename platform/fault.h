// A seam through which tests make file operations and allocations fail, or
// stop the process's effect on the disk as a power loss would. Every file
// operation of the platform layer and every table allocation passes through
// it; with no plan installed it costs one branch.
#ifndef TUNEX_PLATFORM_FAULT_H_
#define TUNEX_PLATFORM_FAULT_H_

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
};

constexpr uint32_t kAllFileOps = 0x3FF;
// The operations that change what is on the disk.
constexpr uint32_t kMutatingFileOps =
    static_cast<uint32_t>(FileOp::kCreate) | static_cast<uint32_t>(FileOp::kWrite) |
    static_cast<uint32_t>(FileOp::kFlush) | static_cast<uint32_t>(FileOp::kRemove) |
    static_cast<uint32_t>(FileOp::kRename);

struct FaultPlan {
  // Operations counted: a bit set of FileOp values.
  uint32_t ops = 0;
  // The 1-based number, among the counted operations, of the one that fails
  // or at which the power goes; 0 never triggers.
  uint64_t trigger_at = 0;
  // errno of the failing operation. With power_loss the error is unused.
  int error = 0;
  // The k-th counted operation fails and the later ones run normally, unless
  // power_loss is set: then the k-th and every later mutating operation fail
  // with EIO, so the disk keeps exactly what the operations before it left.
  bool power_loss = false;
  // The 1-based number of the table allocation that fails; 0 never.
  uint64_t fail_allocation_at = 0;
};

void fault_install(const FaultPlan& plan);
void fault_clear();
// Counted operations and allocations seen since the plan was installed.
uint64_t fault_ops_seen();
uint64_t fault_allocations_seen();
bool fault_power_lost();

// Called by the platform layer before each file operation: 0 to go on, else
// the errno with which the operation is to fail.
int fault_check(FileOp op);
// Called before each table allocation; true when it is to fail.
bool fault_allocation_fails();

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_FAULT_H_
