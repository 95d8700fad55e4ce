/*
 * Folds bytes into a 64-bit state one word of eight at a time, carrying an unfinished word over to
 * the next add.
 */
#include "storage/checksum.h"

#include <cstring>

namespace tunex {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

constexpr uint64_t rotate(uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

}  // namespace

void Checksum::mix(uint64_t word) {
  state_ = rotate(state_ ^ (word * kPrime2), 31) * kPrime1;
}

void Checksum::add(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  length_ += size;
  while (size > 0 && pending_bytes_ != 0) {
    pending_ |= uint64_t{*p++} << (8 * pending_bytes_);
    --size;
    if (++pending_bytes_ == 8) {
      mix(pending_);
      pending_ = 0;
      pending_bytes_ = 0;
    }
  }
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    mix(word);
  }
  // The first loop ended with either no bytes left or nothing pending, so at most seven bytes land
  // here.
  for (; size > 0; --size) pending_ |= uint64_t{*p++} << (8 * pending_bytes_++);
}

uint64_t Checksum::value() const {
  // The state is left alone, so adding may go on; the length separates trailing zeros from none.
  uint64_t h = rotate(state_ ^ (pending_ * kPrime2), 31) * kPrime1;
  h ^= length_ * kPrime2;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime1;
  return h ^ (h >> 32);
}

}  // namespace tunex
