// SipHash as the name tables use it: the published SipHash-2-4 vectors
// (key 00..0f, messages 00..n-1), fed word by word as the names are.

#include "store/sip_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morvalt {
namespace {

// SipHash of the bytes 00, 01, ... `length` - 1, packed little-endian.
template <typename Hash>
uint64_t OfCountingBytes(size_t length, uint64_t k0, uint64_t k1) {
  Hash hash(k0, k1);
  uint64_t word = 0;
  for (size_t i = 0; i < length; ++i) {
    word |= static_cast<uint64_t>(i) << (8 * (i % 8));
    if (i % 8 == 7) {
      hash.Absorb(word);
      word = 0;
    }
  }
  return hash.Finish(Hash::LastWord(word, length));
}

TEST(SipHash, MatchesThePublishedVectors) {
  static const struct {
    size_t length;
    uint64_t hash;
  } kVectors[] = {
      {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},
      {2, 0x0d6c8009d9a94f5aull},  {3, 0x85676696d7fb7e2dull},
      {7, 0xab0200f58b01d137ull},  {8, 0x93f5f5799a932462ull},
      {9, 0x9e0082df0ba9e4b0ull},  {15, 0xa129ca6149be45e5ull},
      {63, 0x958a324ceb064572ull},
  };
  const uint64_t k0 = 0x0706050403020100ull;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
  for (const auto& vector : kVectors) {
    EXPECT_EQ(OfCountingBytes<SipHash24>(vector.length, k0, k1), vector.hash)
        << "length " << vector.length;
  }
}

TEST(SipHash, FewerRoundsGiveAnotherHash) {
  const uint64_t k0 = 0x0706050403020100ull;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_NE(OfCountingBytes<SipHash13>(15, k0, k1),
            OfCountingBytes<SipHash24>(15, k0, k1));
}

}  // namespace
}  // namespace morvalt
