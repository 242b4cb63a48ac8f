// A bounded view of bytes: no read leaves the view, so no reader does raw pointer arithmetic
// on a mapping. A read that would pass the end gives 0 and marks the view (or the cursor) as
// overrun, so a decoder can read a whole header and check once, where the check says what
// went wrong; the checked forms (has, take, readU32le, ...) stay for reads that decide a path.
#pragma once
#include <cstdint>

// Loads from bytes already known to be there.
namespace byte_order {
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline float f32(uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, 4);
  return value;
}
}  // namespace byte_order

struct ByteView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  // Set by a read or slice that asked for bytes past the end. A copy carries the mark it was
  // copied with and keeps its own from then on.
  mutable bool overrun = false;

  constexpr ByteView() = default;
  constexpr ByteView(const uint8_t* d, uint64_t n) : data(d), size(n) {}

  bool has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
  // The `count` bytes from `offset`, checked once for a loop that reads them all (through
  // byte_order); null, and the view marked, when they do not fit.
  const uint8_t* checked(uint64_t offset, uint64_t count) const {
    if (has(offset, count)) return data + offset;
    overrun = true;
    return nullptr;
  }
  // Clamped to the view; a slice that had to be cut marks the view it was cut from.
  ByteView slice(uint64_t offset, uint64_t count) const {
    if (!has(offset, count)) {
      overrun = true;
      if (offset > size) offset = size;
      if (count > size - offset) count = size - offset;
    }
    return ByteView(data + offset, count);
  }

  uint8_t u8(uint64_t o) const {
    if (o >= size) return pastEnd();
    return data[o];
  }
  uint16_t u16le(uint64_t o) const { return has(o, 2) ? byte_order::le16(data + o) : pastEnd(); }
  uint32_t u32le(uint64_t o) const { return has(o, 4) ? byte_order::le32(data + o) : pastEnd(); }
  uint16_t u16be(uint64_t o) const { return has(o, 2) ? byte_order::be16(data + o) : pastEnd(); }
  uint32_t u32be(uint64_t o) const { return has(o, 4) ? byte_order::be32(data + o) : pastEnd(); }
  float f32le(uint64_t o) const { return byte_order::f32(u32le(o)); }

 private:
  uint8_t pastEnd() const {
    overrun = true;
    return 0;
  }
};

// A reading position inside a ByteView (the offset never passes its end). The value reads
// (u8, u16le, ...) give 0 past the end, move the position to the end and mark the cursor; the
// checked reads (readU8, ...) fail and leave the position where it was.
struct ByteCursor {
  ByteView view;
  uint64_t offset = 0;
  bool overrun = false;  // a value read asked for bytes past the end

  uint64_t left() const { return view.size - offset; }
  bool skip(uint64_t n) {
    if (n > left()) return false;
    offset += n;
    return true;
  }
  bool take(uint64_t n, ByteView* out) {
    if (n > left()) return false;
    *out = ByteView(view.data + offset, n);
    offset += n;
    return true;
  }

  uint8_t u8() { return left() >= 1 ? view.data[offset++] : pastEnd(); }
  uint16_t u16le() { return left() >= 2 ? byte_order::le16(at(2)) : pastEnd(); }
  uint32_t u32le() { return left() >= 4 ? byte_order::le32(at(4)) : pastEnd(); }
  uint16_t u16be() { return left() >= 2 ? byte_order::be16(at(2)) : pastEnd(); }
  uint32_t u32be() { return left() >= 4 ? byte_order::be32(at(4)) : pastEnd(); }
  float f32le() { return byte_order::f32(u32le()); }

  bool readU8(uint8_t* v) { return left() >= 1 && (*v = view.data[offset++], true); }
  bool readU16le(uint16_t* v) { return left() >= 2 && (*v = byte_order::le16(at(2)), true); }
  bool readU32le(uint32_t* v) { return left() >= 4 && (*v = byte_order::le32(at(4)), true); }
  bool readU16be(uint16_t* v) { return left() >= 2 && (*v = byte_order::be16(at(2)), true); }
  bool readU32be(uint32_t* v) { return left() >= 4 && (*v = byte_order::be32(at(4)), true); }
  bool readF32le(float* v) { return left() >= 4 && (*v = byte_order::f32(byte_order::le32(at(4))), true); }

 private:
  uint8_t pastEnd() {
    overrun = true;
    offset = view.size;
    return 0;
  }
  // The next n bytes, which the caller has checked; the position moves past them.
  const uint8_t* at(uint64_t n) {
    const uint8_t* p = view.data + offset;
    offset += n;
    return p;
  }
};
