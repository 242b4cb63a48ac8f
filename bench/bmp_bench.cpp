// Page conversion of large BMP files in memory: an 8-bit RLE picture and a 32-bit one, in
// megapixels per second (items are pixels). Loading only validates, so the time is the
// conversion to display pixels.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "formats/images/image_model.h"
#include "foundation/memory.h"
#include "formats/common/readers.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A width divisible by four means that neither 8-bit nor 32-bit rows would need padding.
constexpr uint32_t width = 4096, height = 4096;

void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

// The 14-byte file header and 40-byte info header make up the 54, and each palette entry adds 4
// bytes. With 256 colours the pixels start at 54 + 1024 = 1078.
Bytes bmpFile(uint32_t bits, uint32_t compression, const Bytes& pixels, uint32_t colors) {
  Bytes f = {'B', 'M'};
  put32(f, uint32_t(54 + colors * 4 + pixels.size()));
  put32(f, 0);
  put32(f, 54 + colors * 4);
  put32(f, 40);
  put32(f, width);
  put32(f, height);
  put16(f, 1);
  put16(f, bits);
  put32(f, compression);
  // BMP allows a size of zero for uncompressed pixels, but compressed data needs its real length.
  put32(f, compression ? uint32_t(pixels.size()) : 0);
  put32(f, 0);
  put32(f, 0);
  put32(f, colors);
  put32(f, 0);
  // A grey ramp: entry 5 is stored as 05 05 05 00.
  for (uint32_t i = 0; i < colors; ++i) put32(f, i * 0x010101u);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// Rows of runs of 1 to 32 pixels with a literal of 5 every fourth run, ended by end-of-line.
Bytes rle8Picture() {
  Bytes data;
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t x = 0, run = 0;
    while (x < width) {
      seed = seed * 1103515245u + 12345u;
      uint32_t n = 1 + (seed >> 16) % 32;
      // Cut at the right edge so that each row comes to exactly `width` pixels. n stays at least
      // 1, so a run's count byte is never taken for the zero that starts an escape.
      if (n > width - x) n = width - x;
      if (++run % 4 == 0 && n >= 5) {
        n = 5;
        // Zero, then the count 5, then five pixel bytes and one padding byte, because RLE8
        // literals must fill an even number of bytes.
        data.insert(data.end(), {0, 5, uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), 1, 2, 0});
      } else {
        data.insert(data.end(), {uint8_t(n), uint8_t(seed >> 24)});
      }
      x += n;
    }
    data.insert(data.end(), {0, 0});
  }
  // Zero, one is the end-of-bitmap mark.
  data.insert(data.end(), {0, 1});
  return bmpFile(8, 1, data, 256);
}

Bytes rgb32Picture() {
  Bytes pixels(uint64_t(width) * height * 4);
  for (uint64_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  return bmpFile(32, 0, pixels, 0);
}

void convertPage(benchmark::State& state, const Bytes& file) {
  ImageRecord record{};
  if (!loadBmpImage(&record, file.data(), file.data() + file.size(), nullptr)) {
    state.SkipWithError("the generated file does not load");
    return;
  }
  // The record is given its kind before the page calls below use it.
  record.kind = image_kind::bmp;
  ImagePageInfo info = imagePageInfo(&record, 0);
  uint64_t capacity = 0;
  // The page buffer is allocated once, outside the loop, so its cost stays out of the timing.
  DisplayPixel* texels = allocatePageTexels(info, nullptr, &capacity);
  for (auto _ : state) {
    bool ok = imageRenderPage(&record, 0, texels, capacity, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(texels[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * info.width * info.height);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["Mpixel/s"] = benchmark::Counter(double(info.width) * info.height * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  processFree(texels);
  imageFree(&record);
}

void BM_BmpRle8Page(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the picture is generated only once.
  static const Bytes file = rle8Picture();
  convertPage(state, file);
}
void BM_Bmp32BitPage(benchmark::State& state) {
  static const Bytes file = rgb32Picture();
  convertPage(state, file);
}

BENCHMARK(BM_BmpRle8Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp32BitPage)->Unit(benchmark::kMillisecond);

}  // namespace
