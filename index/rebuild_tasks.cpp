#include "index/rebuild_tasks.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "index/detail_keys.h"
#include "index/lists.h"
#include "index/rebuild.h"
#include "index/rebuild_collect.h"
#include "index/rebuild_kept.h"
#include "index/rebuild_sort.h"
#include "index/speedups.h"
#include "platform/cores.h"
#include "platform/memory.h"

namespace tunex {
namespace {

unsigned thread_limit = 0;

// The selected lists of one rebuild, made ready in table order before any
// is built: their arrays and their kinds' maps are allocated and the
// excerpts taken, exactly as the plain rebuild allocates them, so that
// running out of memory stops at the same list. Then the lists, or the
// families that share a coarse stage, are built by worker threads, and
// installed in table order.
class StagedRebuild {
 public:
  StagedRebuild() = default;
  StagedRebuild(const StagedRebuild&) = delete;
  StagedRebuild& operator=(const StagedRebuild&) = delete;
  ~StagedRebuild() {
    for (SortRoom& room : rooms_) platform::release(room.keys);
  }

  // 0, or TUNEX_E_NO_MEMORY with the list that failed in *failed and the
  // lists before it made ready.
  int prepare(DbSlot& slot, const Selection& selection, int* failed) {
    uint16_t last_kind = 0;
    for (int list = 0; list < kIndexListCount; ++list) {
      const uint16_t kind = list_kind(slot, list);
      const uint16_t flags = list_flags(slot, list);
      if (!selection.selects(kind, flags)) continue;
      if (keeps_sorted_list(slot, list)) {
        keep_list(slot, list, nullptr);
        continue;
      }
      if (storages_ == 0 || kind != last_kind) ++storages_;
      last_kind = kind;
      MapStorage& maps = maps_[storages_ - 1];
      ListJob job{list, kind, flags,  maps.entries_of(slot, kind), nullptr, &maps, nullptr,
                  -1,   0,    nullptr};
      if (job.count > 0) {
        job.words = detail_keys(slot, kind, count_list_records(slot, kind), keys_, keys_tried_,
                                worker_limit());
        job.entries = platform::allocate_array<IndexEntry>(job.count);
        job.map = job.entries != nullptr
                      ? maps.for_kind(slot, kind, job.count, job.words != nullptr)
                      : nullptr;
        if (job.map == nullptr) {
          platform::release(job.entries);
          *failed = list;
          return TUNEX_E_NO_MEMORY;
        }
        // The list is rebuilt now whatever comes later, and its old entries
        // take no part: their memory goes back before the next list's. The
        // new ones are compared with the index file's instead.
        release_list_array(slot, list);
        if (lists_details(kind) && job.words == nullptr) {
          collect_excerpts(slot, *job.map, maps, kind, job.count);
        }
        largest_ = std::max(largest_, job.count);
        if (job.words == nullptr) keyed_ = std::max(keyed_, job.count);
      }
      if (platform::speedup_on(kSharedCoarseOrder) && jobs_ > 0 && job.count > 0) {
        const ListJob& before = jobs_list_[jobs_ - 1];
        if (before.maps == job.maps && before.count == job.count && lists_details(kind) &&
            coarse_keys(flags) != 0 && coarse_keys(flags) == coarse_keys(before.flags)) {
          job.shares_with = before.shares_with >= 0 ? before.shares_with : jobs_ - 1;
        }
      }
      jobs_list_[jobs_++] = job;
    }
    return 0;
  }

  void build(DbSlot& slot) {
    // The detail keys are read and ranked first, so that a sort waiting for
    // them waits for tasks already taken; on one thread they were at once.
    if (worker_limit() > 1 &&
        std::any_of(jobs_list_, jobs_list_ + jobs_, [](const ListJob& job) { return job.words; })) {
      for (unsigned task = 0; task < keys_.tasks(); ++task) {
        task_heads_[tasks_++] = kFirstKeysTask - static_cast<int>(task);
      }
    }
    for (int i = 0; i < jobs_; ++i) {
      ListJob& job = jobs_list_[i];
      if (job.count == 0 || job.shares_with >= 0) continue;
      // A list of attribute records fills its kind's map as it collects;
      // two lists of one kind (a table this library did not write) are
      // built here, one after the other.
      const bool shared_map = (i > 0 && jobs_list_[i - 1].maps == job.maps) ||
                              (i + 1 < jobs_ && jobs_list_[i + 1].maps == job.maps);
      if (!lists_details(job.kind) && shared_map) {
        const KeyRoom room = job.maps->room();
        build_family(slot, &job, &job + 1, {room.keys, room.ranked}, nullptr);
        continue;
      }
      task_heads_[tasks_++] = i;
    }
    // The fine stages of the families' other lists come after every head,
    // so that a worker waiting for its head's coarse stage waits for a
    // task already taken.
    if (platform::speedup_on(kFamilyTasks)) {
      for (int i = 0; i < jobs_; ++i) {
        if (jobs_list_[i].count > 0 && jobs_list_[i].shares_with >= 0) task_heads_[tasks_++] = i;
      }
    }
    const unsigned workers = worker_count();
    // The first worker sorts in the rooms of the kinds' maps; every other
    // one takes a room of its own as it starts, so that the rooms' pages
    // are set up side by side. Their memory is spare: a worker without it
    // leaves its share to the others, as does a thread that cannot start.
    std::thread threads[kMaxWorkers];
    unsigned started = 0;
    for (; started + 1 < workers; ++started) {
      try {
        threads[started] = std::thread([this, &slot, started] {
          if (take_room(&rooms_[started])) work(slot, &rooms_[started]);
        });
      } catch (...) {
        break;
      }
    }
    work(slot, nullptr);
    for (unsigned t = 0; t < started; ++t) threads[t].join();
  }

  // Installs the lists built, in table order.
  void install(DbSlot& slot) {
    for (int i = 0; i < jobs_; ++i) {
      ListJob& job = jobs_list_[i];
      if (job.collected == 0) {
        platform::release(job.entries);
        job.entries = nullptr;
      }
      install_rebuilt_list(slot, job.list, job.entries, job.collected);
      job.entries = nullptr;
    }
  }

 private:
  // Room for sorting any list of the rebuild; lists sorted on the detail
  // keys take only the ranked words.
  bool take_room(SortRoom* room) const {
    const size_t keyed = keyed_;
    auto* bytes = platform::allocate_spare_array<uint8_t>(
        keyed * (sizeof(EntryKeys) + sizeof(Ranked<SortKey>)) +
        size_t{largest_} * sizeof(Ranked<uint32_t>));
    if (bytes == nullptr) return false;
    auto* keys = reinterpret_cast<EntryKeys*>(bytes);
    auto* ranked = reinterpret_cast<Ranked<SortKey>*>(keys + keyed);
    *room = {keys, {ranked, reinterpret_cast<Ranked<uint32_t>*>(ranked + keyed)}};
    return true;
  }

  static unsigned worker_limit() {
    if (!platform::speedup_on(kRebuildThreads)) return 1;
    const unsigned limit = thread_limit != 0 ? thread_limit : platform::usable_cores();
    return std::min(limit, kMaxWorkers);
  }
  unsigned worker_count() const {
    return std::max(std::min(worker_limit(), static_cast<unsigned>(tasks_)), 1u);
  }

  // Takes tasks until none is left; `room` is null for the worker that
  // sorts in the maps' rooms.
  void work(DbSlot& slot, const SortRoom* room) {
    const bool family_tasks = platform::speedup_on(kFamilyTasks);
    for (int t = next_task_++; t < tasks_; t = next_task_++) {
      const int at = task_heads_[t];
      if (at <= kFirstKeysTask) {
        keys_.run(static_cast<unsigned>(kFirstKeysTask - at));
        continue;
      }
      ListJob* head = &jobs_list_[at];
      SortRoom own = room != nullptr ? *room : SortRoom{};
      if (room == nullptr) {
        const KeyRoom kind_room = head->maps->room();
        own = {kind_room.keys, kind_room.ranked};
      }
      if (head->shares_with >= 0) {
        while (!given_[head->shares_with].load(std::memory_order_acquire)) {
          std::this_thread::yield();
        }
        build_member(head, own);
        continue;
      }
      ListJob* end = head + 1;
      while (end != jobs_list_ + jobs_ && end->shares_with == at) ++end;
      build_family(slot, head, end, own, family_tasks ? &given_[at] : nullptr);
    }
  }
  // Each worker but the first takes a room of 8 bytes per entry of the
  // longest list, 72 where it is sorted on keys collected with its entries.
  static constexpr unsigned kMaxWorkers = DetailKeys::kMostParts;

  MapStorage maps_[kIndexListCount];
  int storages_ = 0;
  DetailKeys keys_;
  bool keys_tried_ = false;
  ListJob jobs_list_[kIndexListCount];
  int jobs_ = 0;
  // The tasks of the detail keys, before the lists' tasks: -1, -2, ...
  static constexpr int kFirstKeysTask = -1;
  int task_heads_[kIndexListCount + DetailKeys::kMostTasks] = {};
  int tasks_ = 0;
  std::atomic<int> next_task_{0};
  // Per job: its family's other lists have their entries.
  std::atomic<bool> given_[kIndexListCount] = {};
  SortRoom rooms_[kMaxWorkers] = {};
  uint32_t largest_ = 0;
  // The longest list sorted on keys collected with its entries.
  uint32_t keyed_ = 0;
};

}  // namespace

int rebuild_on_tasks(DbSlot& slot, const Selection& selection) {
  StagedRebuild rebuild;
  int failed = -1;
  const int result = rebuild.prepare(slot, selection, &failed);
  rebuild.build(slot);
  rebuild.install(slot);
  if (result != 0) install_list(slot, failed, nullptr, 0);
  return result;
}

void set_rebuild_threads(unsigned count) {
  thread_limit = count;
}

}  // namespace tunex
