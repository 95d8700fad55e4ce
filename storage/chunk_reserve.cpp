/*
 * Keeps at most one zeroed block per table, passed between the appending thread and a helper
 * thread. A reserve call starts the helper on a block, a take joins it and hands the block over,
 * and the release joins it before freeing both.
 */
#include "storage/chunk_reserve.h"

#include <cstring>
#include <thread>

#include "platform/cores.h"
#include "platform/memory.h"
#include "storage/speedups.h"

namespace tunex {

struct ChunkReserve {
  uint8_t* records = nullptr;
  size_t bytes = 0;
  std::thread zeroing;

  void wait() {
    if (zeroing.joinable()) zeroing.join();
  }
};

namespace {

// Smaller chunks take a page fault or two each, less than a thread costs.
constexpr size_t kReservedChunkBytes = size_t{64} << 10;

}  // namespace

uint8_t* take_reserved_chunk(TableFile& table, size_t bytes) {
  ChunkReserve* reserve = table.reserve;
  if (reserve == nullptr || reserve->records == nullptr || reserve->bytes != bytes) return nullptr;
  reserve->wait();
  uint8_t* records = reserve->records;
  reserve->records = nullptr;
  return records;
}

void reserve_next_chunk(TableFile& table, size_t bytes) {
  if (!platform::speedup_on(kChunkReserve) || bytes < kReservedChunkBytes ||
      platform::usable_cores() < 2) {
    return;
  }
  if (table.reserve == nullptr) table.reserve = platform::make_spare<ChunkReserve>();
  ChunkReserve* reserve = table.reserve;
  // A block not yet taken stays, even one of another size.
  if (reserve == nullptr || reserve->records != nullptr) return;
  auto* records = static_cast<uint8_t*>(platform::allocate_spare_unfilled(bytes));
  if (records == nullptr) return;
  try {
    reserve->zeroing = std::thread([records, bytes] { std::memset(records, 0, bytes); });
  } catch (...) {
    platform::release(records);
    return;
  }
  // Set last: null records mean that no thread is left to join, which the assignment to zeroing
  // needs, as it would end the program over a joinable one.
  reserve->records = records;
  reserve->bytes = bytes;
}

void release_chunk_reserve(TableFile& table) {
  if (table.reserve == nullptr) return;
  table.reserve->wait();
  platform::release(table.reserve->records);
  platform::destroy(table.reserve);
}

}  // namespace tunex
