/*
 * Assembles shader containers as little-endian byte vectors. Signature elements and program tokens
 * are first turned into chunk data, then buildDxbcContainer lays the chunks out behind a header
 * and an offset table. Fields whose values are not known yet are written as zeros and filled in
 * later; the checksum comes last because it covers the finished bytes after itself, total size
 * included.
 */
#include "render/dxbc_container.h"

#include <cstddef>

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four bytes that must already exist; the vector does not grow.
void setU32(std::vector<uint8_t>& out, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// n must be 1 to 31, as a shift by 32 is undefined; the table in md5Block holds 4 to 23.
uint32_t rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

// MD5's compression function on one 64-byte block (RFC 1321 constants).
void md5Block(uint32_t state[4], const uint8_t block[64]) {
  static constexpr uint32_t sine[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr uint32_t shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    // f mixes three state words and g picks the message word. Each round visits all 16 words in
    // its own order: the second starts at i = 16 with word 1, then takes 6, 11 and so on.
    uint32_t f, g;
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    // The state words move along by one place. The order matters: c takes the old b before b
    // changes, and the sum still needs the old a.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + sine[i] + m[g], shifts[i / 16][i % 4]);
    a = t;
  }
  // Adding to the incoming state chains the blocks, so they must be passed in order.
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
}

}  // namespace

std::vector<uint8_t> tokenBytes(const std::vector<uint32_t>& tokens) {
  std::vector<uint8_t> out;
  out.reserve(tokens.size() * 4);
  for (uint32_t t : tokens) putU32(out, t);
  return out;
}

std::vector<uint8_t> buildSignatureChunk(const SignatureElement* elements, uint32_t count) {
  std::vector<uint8_t> out;
  putU32(out, count);
  putU32(out, 8);
  // Names after the element table; an element whose name already appeared reuses it.
  std::vector<uint8_t> names;
  std::vector<uint32_t> nameOffsets;
  // Name offsets count from the start of the chunk data. With two elements the names start at 8 +
  // 48 = 56; if the first is "POSITION", it takes 9 bytes with its zero and the next new name
  // starts at 65.
  const uint32_t namesStart = 8 + 24 * count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = namesStart + uint32_t(names.size());
    bool shared = false;
    for (uint32_t j = 0; j < i && !shared; ++j) {
      const char* a = elements[j].name;
      const char* b = elements[i].name;
      while (*a && *a == *b) ++a, ++b;
      // Both strings have ended here if they are equal; a mere prefix still differs at this
      // character.
      if (*a == *b) offset = nameOffsets[j], shared = true;
    }
    nameOffsets.push_back(offset);
    if (!shared) {
      for (const char* p = elements[i].name; *p; ++p) names.push_back(uint8_t(*p));
      names.push_back(0);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const SignatureElement& e = elements[i];
    putU32(out, nameOffsets[i]);
    putU32(out, e.semanticIndex);
    putU32(out, e.systemValue);
    putU32(out, e.componentType);
    putU32(out, e.registerIndex);
    // Both masks share one word: mask 0x0F with readWriteMask 0x03 gives 0x0000030F.
    putU32(out, uint32_t(e.mask) | uint32_t(e.readWriteMask) << 8);
  }
  out.insert(out.end(), names.begin(), names.end());
  while (out.size() % 4) out.push_back(0xAB);
  return out;
}

std::vector<uint8_t> buildDxbcContainer(const DxbcChunk* chunks, uint32_t count) {
  std::vector<uint8_t> out;
  putU32(out, fourCC('D', 'X', 'B', 'C'));
  // Room for the checksum at bytes 4 to 19.
  for (int i = 0; i < 4; ++i) putU32(out, 0);
  putU32(out, 1);
  putU32(out, 0);  // total size, set below
  putU32(out, count);
  const uint64_t offsetTable = out.size();
  for (uint32_t i = 0; i < count; ++i) putU32(out, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets count from the start of the container and point at the chunk's fourcc. With a single
    // chunk the table is at 32 and the chunk at 36.
    setU32(out, offsetTable + 4 * i, uint32_t(out.size()));
    // The stored size includes the padding: 5 bytes of data are recorded as 8. The loop below adds
    // the same amount because each chunk starts at a multiple of 4.
    const uint32_t padded = uint32_t((chunks[i].data.size() + 3) & ~std::size_t(3));
    putU32(out, chunks[i].fourcc);
    putU32(out, padded);
    out.insert(out.end(), chunks[i].data.begin(), chunks[i].data.end());
    while (out.size() % 4) out.push_back(0);
  }
  // Byte 24 follows the magic, the checksum and the constant 1. It must be set before the checksum
  // is taken over it.
  setU32(out, 24, uint32_t(out.size()));
  uint32_t sum[4];
  dxbcChecksum(out.data(), out.size(), sum);
  for (int i = 0; i < 4; ++i) setU32(out, 4 + 4 * i, sum[i]);
  return out;
}

void dxbcChecksum(const uint8_t* container, uint64_t size, uint32_t out[4]) {
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  // Skips the magic and the checksum field itself, so the result does not depend on what that
  // field holds.
  const uint8_t* data = container + 20;
  const uint64_t length = size > 20 ? size - 20 : 0;
  const uint32_t bits = uint32_t(length * 8);
  // For 100 covered bytes, bits is 800 and tail is 200 | 1 = 201.
  const uint32_t tail = (bits >> 2) | 1;
  uint64_t done = 0;
  for (; length - done >= 64; done += 64) md5Block(state, data + done);
  const uint64_t left = length - done;
  uint8_t block[64] = {};
  auto put = [&](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
  };
  // A closing block needs 4 bytes for the count, 1 for the marker and 4 for the tail, which leaves
  // room for 55 data bytes.
  if (left >= 56) {
    // The remaining bytes and the 0x80 marker fill a block of their own first.
    for (uint64_t i = 0; i < left; ++i) block[i] = data[done + i];
    block[left] = 0x80;
    md5Block(state, block);
    // Without clearing, the data just hashed would remain between the count and the tail.
    for (uint8_t& b : block) b = 0;
    put(block, bits);
    put(block + 60, tail);
    md5Block(state, block);
  } else {
    // The count comes first and moves the data up by 4 bytes. This block is hashed even when no
    // bytes are left over.
    put(block, bits);
    for (uint64_t i = 0; i < left; ++i) block[4 + i] = data[done + i];
    block[4 + left] = 0x80;
    put(block + 60, tail);
    md5Block(state, block);
  }
  for (int i = 0; i < 4; ++i) out[i] = state[i];
}
