/*
 * Decides from one process-wide plan and its counters which operations fail, and relays events to
 * one observer. The front asks fault_check first; fault_after is for operations that were let
 * through and succeeded. Plan and observer are independent: installing or clearing a plan restarts
 * the counts but keeps the observer.
 */
#include "platform/fault.h"

#include <cerrno>
#include <cstdint>

namespace tunex::platform {
namespace {

struct FaultState {
  bool active = false;
  FaultPlan plan;
  uint64_t ops_seen = 0;
  uint64_t allocations_seen = 0;
  bool power_lost = false;
};

FaultState state;
FileObserver* observer = nullptr;

}  // namespace

void fault_install(const FaultPlan& plan) {
  state = FaultState{true, plan, 0, 0, false};
}

void fault_clear() {
  // The process that lost its power is over; the next one starts afresh.
  if (state.power_lost) fault_forget_flush_failures();
  state = FaultState{};
}

void fault_observe(FileObserver* watcher) {
  observer = watcher;
}

uint64_t fault_ops_seen() {
  return state.ops_seen;
}
uint64_t fault_allocations_seen() {
  return state.allocations_seen;
}

bool fault_watching() {
  return state.active || observer != nullptr;
}

namespace {

int planned_error(const FileEvent& event) {
  if (!state.active) return 0;
  const uint32_t bit = static_cast<uint32_t>(event.op);
  // Tested before the counting, so an operation refused here does not advance ops_seen.
  if (state.plan.read_only_error != 0 && ((bit & kMutatingFileOps) || event.writable)) {
    return state.plan.read_only_error;
  }
  if (state.plan.ops & bit) {
    ++state.ops_seen;
    if (state.plan.persistent && state.plan.trigger_at != 0 &&
        state.ops_seen >= state.plan.trigger_at) {
      return state.plan.error;
    }
    // With power_loss and trigger_at 3, the third counted operation sets power_lost and falls
    // through: a write then gets EIO below, while a read still runs.
    if (state.ops_seen == state.plan.trigger_at) {
      if (!state.plan.power_loss) return state.plan.error;
      state.power_lost = true;
    }
  }
  // Outside the counted branch, so mutating operations that the plan does not count fail too.
  if (state.power_lost && (bit & kMutatingFileOps)) return EIO;
  return 0;
}

}  // namespace

int fault_check(const FileEvent& event) {
  const int error = planned_error(event);
  if (error != 0 && observer != nullptr) observer->refused(event);
  return error;
}

void fault_after(const FileEvent& event) {
  if (observer != nullptr) observer->observe(event);
}

bool fault_allocation_fails() {
  if (!state.active) return false;
  ++state.allocations_seen;
  return state.allocations_seen == state.plan.fail_allocation_at;
}

int fault_random(void* bytes, size_t size) {
  if (!state.active || (state.plan.random_error == 0 && state.plan.fixed_random == 0)) return -1;
  if (state.plan.random_error != 0) return state.plan.random_error;
  auto* to = static_cast<uint8_t*>(bytes);
  // Lowest byte first, repeating every eight: 0x0102 gives 02 01, six zeros, then 02 again.
  for (size_t i = 0; i < size; ++i) to[i] = uint8_t(state.plan.fixed_random >> (8 * (i % 8)));
  return 0;
}

}  // namespace tunex::platform
