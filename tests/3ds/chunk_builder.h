// Builds 3DS chunk trees in memory for the reader tests and the benchmark.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace chunk3ds {

using Bytes = std::vector<uint8_t>;

// Bytes is an alias of std::vector, so argument-dependent lookup searches std and does not find
// these operators; code outside the namespace needs a using-directive. The two operands must be
// different vectors, since insert may not take its range from the vector it grows.
inline Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes operator+(Bytes a, const Bytes& b) { return a += b; }
inline Bytes u8s(std::initializer_list<uint8_t> values) { return Bytes(values); }
inline Bytes u16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Low byte first, by shifts, so that the result does not depend on the host's byte order: 300
// gives 2C 01 00 00.
inline Bytes u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes f32s(std::initializer_list<float> values) {
  Bytes out;
  for (float f : values) {
    uint32_t bits;
    // Copies the bit pattern, so NaN and infinity pass through unchanged; 1.0f becomes 00 00 80
    // 3F.
    std::memcpy(&bits, &f, 4);
    out += u32(bits);
  }
  return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The closing zero is what sets this apart from text(), which the tests use to make names that
// never end.
inline Bytes name(const std::string& s) { return text(s) + Bytes{0}; }

// A chunk whose length field tells the truth, or one that claims `length`.
inline Bytes chunk(uint16_t id, const Bytes& body = {}) { return u16(id) + u32(uint32_t(6 + body.size())) + body; }
// The length goes in as given and counts the 6 header bytes: a claim of 20 over a 4-byte body
// takes up 10 bytes.
inline Bytes chunkClaiming(uint16_t id, uint32_t length, const Bytes& body = {}) { return u16(id) + u32(length) + body; }

inline Bytes file(const Bytes& body = {}) { return chunk(0x4D4D, body); }
inline Bytes version(uint32_t v = 3) { return chunk(0x0002, u32(v)); }
inline Bytes editor(const Bytes& body = {}) { return chunk(0x3D3D, body); }
inline Bytes meshVersion(uint32_t v = 3) { return chunk(0x3D3E, u32(v)); }
inline Bytes masterScale(float s) { return chunk(0x0100, f32s({s})); }
inline Bytes object(const std::string& objectName, const Bytes& body = {}) {
  return chunk(0x4000, name(objectName) + body);
}
inline Bytes triangleMesh(const Bytes& body = {}) { return chunk(0x4100, body); }
inline Bytes vertexList(const std::vector<float>& xyz) {
  // The count is of whole triples and is cut to 16 bits, while the loop writes all the floats:
  // nine floats give count 3 and 36 bytes.
  Bytes body = u16(uint16_t(xyz.size() / 3));
  for (float f : xyz) body += f32s({f});
  return chunk(0x4110, body);
}
inline Bytes faceList(const std::vector<uint16_t>& abc, const Bytes& subChunks = {}) {
  Bytes body = u16(uint16_t(abc.size() / 3));
  // A record is 8 bytes, three indices and a fourth word. The loop takes three indices a step, so
  // the size of abc must be a multiple of three.
  for (size_t i = 0; i < abc.size(); i += 3) body += u16(abc[i]) + u16(abc[i + 1]) + u16(abc[i + 2]) + u16(7);
  return chunk(0x4120, body + subChunks);
}
inline Bytes materialGroup(const std::string& materialName, const std::vector<uint16_t>& faceNumbers) {
  Bytes body = name(materialName) + u16(uint16_t(faceNumbers.size()));
  for (uint16_t f : faceNumbers) body += u16(f);
  return chunk(0x4130, body);
}
// The masks carry no count, so the caller passes the face count of the enclosing list.
inline Bytes smoothing(uint32_t faceCount) {
  Bytes body;
  for (uint32_t i = 0; i < faceCount; ++i) body += u32(1);
  return chunk(0x4150, body);
}
inline Bytes mapping(const std::vector<float>& uv) {
  Bytes body = u16(uint16_t(uv.size() / 2));
  for (float f : uv) body += f32s({f});
  return chunk(0x4140, body);
}
inline Bytes material(const Bytes& body = {}) { return chunk(0xAFFF, body); }
inline Bytes materialName(const std::string& s) { return chunk(0xA000, name(s)); }
inline Bytes colourBytes(uint8_t r, uint8_t g, uint8_t b) { return chunk(0x0011, u8s({r, g, b})); }
inline Bytes colourFloats(float r, float g, float b) { return chunk(0x0010, f32s({r, g, b})); }
inline Bytes linearColourFloats(float r, float g, float b) { return chunk(0x0013, f32s({r, g, b})); }
inline Bytes ambient(const Bytes& colour) { return chunk(0xA010, colour); }
inline Bytes diffuse(const Bytes& colour) { return chunk(0xA020, colour); }
inline Bytes specular(const Bytes& colour) { return chunk(0xA030, colour); }
inline Bytes map(uint16_t kind, const std::string& fileName) {
  return chunk(kind, chunk(0x0030, u16(100)) + chunk(0xA300, name(fileName)));
}

}  // namespace chunk3ds
