// A bounded view of bytes: every read is checked against what is left, so no reader
// does raw pointer arithmetic on a mapping.
#pragma once
#include <cstdint>

struct ByteView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;

  constexpr ByteView() = default;
  constexpr ByteView(const uint8_t* d, uint64_t n) : data(d), size(n) {}

  bool has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
  ByteView slice(uint64_t offset, uint64_t count) const {  // clamped to the view
    if (offset > size) offset = size;
    if (count > size - offset) count = size - offset;
    return ByteView(data + offset, count);
  }
  uint8_t u8(uint64_t o) const { return data[o]; }
  uint16_t u16le(uint64_t o) const { return uint16_t(data[o] | data[o + 1] << 8); }
  uint32_t u32le(uint64_t o) const {
    return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8 | uint32_t(data[o + 2]) << 16 |
           uint32_t(data[o + 3]) << 24;
  }
  uint16_t u16be(uint64_t o) const { return uint16_t(data[o] << 8 | data[o + 1]); }
  uint32_t u32be(uint64_t o) const {
    return uint32_t(data[o]) << 24 | uint32_t(data[o + 1]) << 16 | uint32_t(data[o + 2]) << 8 |
           uint32_t(data[o + 3]);
  }
  float f32le(uint64_t o) const {
    uint32_t bits = u32le(o);
    float value;
    __builtin_memcpy(&value, &bits, 4);
    return value;
  }
};

// A reading position inside a ByteView; reads fail instead of passing the end.
struct ByteCursor {
  ByteView view;
  uint64_t offset = 0;

  uint64_t left() const { return view.size - offset; }
  bool skip(uint64_t n) {
    if (n > left()) return false;
    offset += n;
    return true;
  }
  bool readU8(uint8_t* v) {
    if (left() < 1) return false;
    *v = view.u8(offset);
    offset += 1;
    return true;
  }
  bool readU16le(uint16_t* v) {
    if (left() < 2) return false;
    *v = view.u16le(offset);
    offset += 2;
    return true;
  }
  bool readU32le(uint32_t* v) {
    if (left() < 4) return false;
    *v = view.u32le(offset);
    offset += 4;
    return true;
  }
  bool readU16be(uint16_t* v) {
    if (left() < 2) return false;
    *v = view.u16be(offset);
    offset += 2;
    return true;
  }
  bool readU32be(uint32_t* v) {
    if (left() < 4) return false;
    *v = view.u32be(offset);
    offset += 4;
    return true;
  }
  bool readF32le(float* v) {
    if (left() < 4) return false;
    *v = view.f32le(offset);
    offset += 4;
    return true;
  }
  bool take(uint64_t n, ByteView* out) {
    if (n > left()) return false;
    *out = ByteView(view.data + offset, n);
    offset += n;
    return true;
  }
};
