// A 64-bit checksum for telling whole bytes from torn or stale ones: quick
// enough to run over every byte an update writes, not meant against forgery.
#ifndef TUNEX_STORAGE_CHECKSUM_H_
#define TUNEX_STORAGE_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

namespace tunex {

// The same bytes give the same value however they are split between calls.
class Checksum {
 public:
  explicit Checksum(uint64_t seed = 0) : state_(seed ^ kSeedMix) {}
  void add(const void* bytes, size_t size);
  uint64_t value() const;

 private:
  static constexpr uint64_t kSeedMix = 0x9E3779B97F4A7C15ull;
  void mix(uint64_t word);

  uint64_t state_;
  uint64_t pending_ = 0;
  unsigned pending_bytes_ = 0;
  uint64_t length_ = 0;
};

inline uint64_t checksum_of(uint64_t seed, const void* bytes, size_t size) {
  Checksum sum(seed);
  sum.add(bytes, size);
  return sum.value();
}

}  // namespace tunex

#endif  // TUNEX_STORAGE_CHECKSUM_H_
