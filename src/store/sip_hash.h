// SipHash (Aumasson and Bernstein), the keyed hash of the name tables: the
// state fed one 64-bit message word at a time, so that a caller may fold
// each word of a name before it goes in.

#ifndef MORVALT_STORE_SIP_HASH_H_
#define MORVALT_STORE_SIP_HASH_H_

#include <cstddef>
#include <cstdint>

namespace morvalt {

// SipHash-c-d with the 128-bit key (k0, k1): Absorb each whole 8-byte
// word of the message (little-endian, as the definition reads it), then
// Finish with the last word: the 0 to 7 bytes left, little-endian, with the
// message's length modulo 256 in its top byte. The names use SipHash-1-3,
// the variant whose strength was judged enough for hash tables; the tests
// hold SipHash-2-4 to its published vectors.
template <int kCompressionRounds, int kFinalRounds>
class SipHash {
 public:
  SipHash(uint64_t k0, uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  void Absorb(uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < kCompressionRounds; ++i) Round();
    v0_ ^= word;
  }

  uint64_t Finish(uint64_t last_word) {
    Absorb(last_word);
    v2_ ^= 0xff;
    for (int i = 0; i < kFinalRounds; ++i) Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

  // The last word of a message of `length` bytes whose last `length % 8`
  // bytes are `tail` (little-endian, the bytes above them zero).
  static uint64_t LastWord(uint64_t tail, size_t length) {
    return tail | static_cast<uint64_t>(length & 0xFF) << 56;
  }

 private:
  static uint64_t Rotate(uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
  }

  void Round() {
    v0_ += v1_;
    v1_ = Rotate(v1_, 13);
    v1_ ^= v0_;
    v0_ = Rotate(v0_, 32);
    v2_ += v3_;
    v3_ = Rotate(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = Rotate(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = Rotate(v1_, 17);
    v1_ ^= v2_;
    v2_ = Rotate(v2_, 32);
  }

  uint64_t v0_, v1_, v2_, v3_;
};

using SipHash13 = SipHash<1, 3>;
using SipHash24 = SipHash<2, 4>;

}  // namespace morvalt

#endif  // MORVALT_STORE_SIP_HASH_H_
