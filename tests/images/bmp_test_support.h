// Building BMP, DIB and icon files in code, and loading them for a test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"
#include "formats/images/image_model.h"
#include "formats/common/readers.h"
#include "tests/support/recording_sink.h"

namespace bmp_test {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void put16(Bytes& b, uint32_t v) { put8(b, v); put8(b, v >> 8); }
inline void put32(Bytes& b, uint32_t v) { put16(b, v); put16(b, v >> 16); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void set16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }

using Reported = test_support::Report;
using test_support::RecordingSink;

// The header fields a test varies; the rest is zero.
struct Info {
  uint32_t headerSize = 40;
  int64_t width = 2, height = 2;
  uint32_t planes = 1, bits = 8, compression = 0, imageSize = 0, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  uint32_t colorSpace = 0, intent = 0, profileOffset = 0, profileSize = 0, reserved = 0;
};

// A DIB header of any size from 12 to 124 bytes, fields at their places, cut to the size.
inline Bytes dibHeader(const Info& info) {
  Bytes h;
  put32(h, info.headerSize);
  if (info.headerSize == 12) {
    put16(h, uint32_t(info.width));
    put16(h, uint32_t(info.height));
    put16(h, info.planes);
    put16(h, info.bits);
    return h;
  }
  put32(h, uint32_t(info.width));
  put32(h, uint32_t(int32_t(info.height)));
  put16(h, info.planes);
  put16(h, info.bits);
  put32(h, info.compression);
  put32(h, info.imageSize);
  put32(h, 0);  // resolution
  put32(h, 0);
  put32(h, info.colorsUsed);
  put32(h, 0);  // important colours
  for (uint32_t m : info.masks) put32(h, m);
  put32(h, info.colorSpace);
  while (h.size() < 108) put8(h, 0);  // endpoints and gammas
  put32(h, info.intent);
  put32(h, info.profileOffset);
  put32(h, info.profileSize);
  put32(h, info.reserved);
  h.resize(info.headerSize);
  return h;
}

// A 4-byte colour table entry (blue, green, red, fourth byte).
inline void putQuad(Bytes& b, uint32_t bgra) { put32(b, bgra); }

// A BMP file: file header, the DIB bytes; pixel offset `offset` (0: right after the DIB's
// headers and palette, given as `pixelsAt` bytes into the DIB).
inline Bytes bmpFile(const Bytes& dib, uint64_t pixelsAt) {
  Bytes f = {'B', 'M'};
  put32(f, uint32_t(14 + dib.size()));
  put32(f, 0);
  put32(f, uint32_t(14 + pixelsAt));
  append(f, dib);
  return f;
}

// A decoded BMP file held for a test, freed at the end.
struct LoadedBmp {
  ImageRecord record{};
  bool ok = false;
  Bytes file;  // the record points into it, as into a mapped file
  LoadedBmp() = default;
  LoadedBmp(const LoadedBmp&) = delete;
  ~LoadedBmp() {
    if (ok) imageFree(&record);
  }
  void load(const Bytes& bytes, DiagnosticSink* sink) {
    file = bytes;
    ok = loadBmpImage(&record, file.data(), file.data() + file.size(), sink);
    if (ok) record.kind = image_kind::bmp;
  }
  void loadIcon(const Bytes& bytes, DiagnosticSink* sink) {
    file = bytes;
    ok = loadIconImage(&record, file.data(), file.data() + file.size(), sink);
    if (ok) record.kind = image_kind::icon;
  }
  // The page rendered, bottom row first; empty when rendering fails.
  std::vector<uint32_t> render(uint32_t page, DiagnosticSink* sink, bool* rendered = nullptr) {
    ImagePageInfo info = imagePageInfo(&record, page);
    std::vector<uint32_t> out(uint64_t(info.width) * info.height, 0xDEADBEEFu);
    bool r = imageRenderPage(&record, page, out.data(), out.size(), sink);
    if (rendered) *rendered = r;
    if (!r) out.clear();
    return out;
  }
};

}  // namespace bmp_test
