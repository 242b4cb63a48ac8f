// Page conversion of the game and Amiga formats in memory, one benchmark per family, in
// megapixels per second (items are pixels of every page converted). PCX unpacks its runs at
// load time, so its benchmark loads as well as converts.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "formats/images/image_model.h"
#include "foundation/memory.h"
#include "formats/common/readers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Loader = bool (*)(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*);

void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
// Little-endian writers serve PCX-era PC and console formats here (TIM, WAD and the sprites); the
// big-endian pair below serves IFF.
void put16le(Bytes& b, uint32_t v) { put8(b, v); put8(b, v >> 8); }
void put32le(Bytes& b, uint32_t v) { put16le(b, v); put16le(b, v >> 16); }
void put16be(Bytes& b, uint32_t v) { put8(b, v >> 8); put8(b, v); }
void put32be(Bytes& b, uint32_t v) { put16be(b, v >> 16); put16be(b, v); }
void putText(Bytes& b, const char* s) { while (*s) b.push_back(uint8_t(*s++)); }

uint32_t noise(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  // The upper half is returned because the low bits of this generator have short cycles; the
  // lowest merely alternates.
  return *seed >> 16;
}

Bytes iffChunk(const char* id, const Bytes& data) {
  Bytes b;
  putText(b, id);
  // The stored size leaves out the padding byte. Three data bytes are stored as size 3 but take 12
  // bytes in all, since IFF chunks start at even offsets.
  put32be(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

// An ILBM of 2048 × 2048: 8 planes in ByteRun1 (runs and literals), or HAM6 stored.
Bytes ilbmPicture(bool ham) {
  // One bit per pixel in each plane makes 2048 / 8 = 256 bytes per plane row.
  const uint32_t width = 2048, height = 2048, planes = ham ? 6 : 8, rowBytes = width / 8;
  Bytes header;
  put16be(header, width);
  put16be(header, height);
  put32be(header, 0);
  // Plane count, no mask, compression (1 for ByteRun1), a pad byte, a two-byte transparent colour
  // and the pixel aspect. With the sizes around them these make the 20 bytes of BMHD.
  header.insert(header.end(), {uint8_t(planes), 0, uint8_t(ham ? 0 : 1), 0, 0, 0, 10, 11});
  put16be(header, width);
  put16be(header, height);
  Bytes palette;
  // HAM6 spends two of its six bits on control, so its four data bits can address only 16 palette
  // colours.
  for (uint32_t i = 0; i < (ham ? 16u : 256u) * 3; ++i) palette.push_back(uint8_t(i * 13));
  Bytes body;
  uint32_t seed = 7;
  // ILBM interleaves planes by row: all planes of row 0, then all of row 1. Each plane row is
  // packed separately, so no run crosses its end.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t p = 0; p < planes; ++p) {
      if (ham) {
        for (uint32_t x = 0; x < rowBytes; ++x) body.push_back(uint8_t(noise(&seed)));
        continue;
      }
      for (uint32_t x = 0; x < rowBytes;) {
        uint32_t n = 1 + noise(&seed) % 16;
        if (n > rowBytes - x) n = rowBytes - x;
        // The check for two bytes left comes before n is raised to 2, so a repeat cannot pass the
        // end of the row.
        if ((noise(&seed) & 1) && rowBytes - x >= 2) {  // a repeat of at least two bytes
          if (n < 2) n = 2;
          // ByteRun1 stores a repeat of n as 257 - n: 16 becomes 241 and 2 becomes 255. A repeat
          // of 1 would come out as 0, which means a literal of one byte.
          body.push_back(uint8_t(257 - n));
          body.push_back(uint8_t(noise(&seed)));
        } else {
          body.push_back(uint8_t(n - 1));
          for (uint32_t i = 0; i < n; ++i) body.push_back(uint8_t(noise(&seed)));
        }
        x += n;
      }
    }
  Bytes chunks;
  putText(chunks, "ILBM");
  // In the HAM case the CAMG bytes read as 0x800 in big-endian order, the flag for
  // hold-and-modify; otherwise the mode is zero.
  for (const Bytes& c : {iffChunk("BMHD", header), iffChunk("CMAP", palette), iffChunk("CAMG", ham ? Bytes{0, 0, 8, 0} : Bytes{0, 0, 0, 0}),
                         iffChunk("BODY", body)})
    chunks.insert(chunks.end(), c.begin(), c.end());
  Bytes file;
  putText(file, "FORM");
  // The FORM size covers the ILBM tag and the chunks, but not the eight bytes of "FORM" and the
  // size itself.
  put32be(file, uint32_t(chunks.size()));
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

// A 4096 × 2048 PCX at 8 bits with runs and single bytes, and the trailing palette.
Bytes pcxPicture() {
  const uint32_t width = 4096, height = 2048;
  Bytes f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  // PCX stores the last column and row, not the size: width 4096 is written as 4095, bytes FF 0F.
  f[8] = uint8_t(width - 1);
  f[9] = uint8_t((width - 1) >> 8);
  f[10] = uint8_t(height - 1);
  f[11] = uint8_t((height - 1) >> 8);
  f[65] = 1;
  f[66] = uint8_t(width);
  f[67] = uint8_t(width >> 8);
  f[68] = 1;
  uint32_t seed = 3;
  // Counts pixels over the whole picture, so a run may carry on from one row into the next.
  for (uint64_t left = uint64_t(width) * height; left > 0;) {
    uint32_t n = 1 + noise(&seed) % 24;
    if (n > left) n = uint32_t(left);
    uint8_t value = uint8_t(noise(&seed));
    // Bytes from 192 up mark a run, so a single pixel can stand alone only below that. One pixel
    // of value 200 is written as 193, 200.
    if (n == 1 && value < 192) {
      f.push_back(value);
    } else {
      f.push_back(uint8_t(192 + n));
      f.push_back(value);
    }
    left -= n;
  }
  // The byte 12 announces the 256-colour palette, which takes the last 768 bytes of the file.
  f.push_back(12);
  for (uint32_t i = 0; i < 768; ++i) f.push_back(uint8_t(i * 5));
  return f;
}

// A TIM of 2048 × 2048 8-bit pixels with two palettes.
Bytes timPicture() {
  // TIM widths count 16-bit units, each holding two 8-bit pixels, so 1024 units make 2048 pixels.
  const uint32_t units = 1024, height = 2048;
  Bytes f;
  put32le(f, 0x10);
  put32le(f, 9);
  // A block's length includes its own 12-byte header: 12 + 1024 = 1036 for two palettes of 256
  // two-byte colours.
  put32le(f, 12 + 512 * 2);
  put32le(f, 0);
  put16le(f, 256);
  put16le(f, 2);
  for (uint32_t i = 0; i < 512; ++i) put16le(f, 0x8000 | i * 37);
  put32le(f, 12 + units * height * 2);
  put32le(f, 0);
  put16le(f, units);
  put16le(f, height);
  uint32_t seed = 5;
  for (uint64_t i = 0; i < uint64_t(units) * height * 2; ++i) f.push_back(uint8_t(noise(&seed)));
  return f;
}

// A WAD3 of eight 512 × 512 mip textures: 32 pages.
Bytes wadCollection() {
  const uint32_t side = 512, textures = 8;
  Bytes mip(16, 0);
  put32le(mip, side);
  put32le(mip, side);
  // The name (16 bytes), two sizes and four offsets take 40 bytes, so level 0 starts there. Each
  // level has a quarter of the pixels of the one before, giving offsets 40, 262184, 327720 and
  // 344104.
  uint32_t offset = 40;
  for (uint32_t level = 0; level < 4; ++level) {
    put32le(mip, offset);
    offset += (side >> level) * (side >> level);
  }
  uint32_t seed = 11;
  while (mip.size() < offset) mip.push_back(uint8_t(noise(&seed)));
  put16le(mip, 256);
  for (uint32_t i = 0; i < 768; ++i) mip.push_back(uint8_t(i));
  Bytes f;
  putText(f, "WAD3");
  put32le(f, textures);
  // The directory follows the 12-byte header and all the textures, so its offset is known before
  // anything after the header is written.
  put32le(f, uint32_t(12 + textures * mip.size()));
  for (uint32_t t = 0; t < textures; ++t) f.insert(f.end(), mip.begin(), mip.end());
  for (uint32_t t = 0; t < textures; ++t) {
    put32le(f, uint32_t(12 + t * mip.size()));
    put32le(f, uint32_t(mip.size()));
    put32le(f, uint32_t(mip.size()));
    // Type 0x43, no compression and two pad bytes; with the three numbers before and the 16 name
    // bytes after, an entry takes 32 bytes.
    f.insert(f.end(), {0x43, 0, 0, 0});
    f.insert(f.end(), 16, 'T');
  }
  return f;
}

// A Half-Life sprite of 16 frames of 512 × 512.
Bytes spriteFrames() {
  const uint32_t side = 512, frames = 16;
  Bytes f;
  putText(f, "IDSP");
  for (uint32_t v : {2u, 2u, 0u, 0u, side, side, frames, 0u, 0u}) put32le(f, v);
  put16le(f, 256);
  for (uint32_t i = 0; i < 768; ++i) f.push_back(uint8_t(i));
  uint32_t seed = 13;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // Each frame has its own header of five numbers, ending in width and height, ahead of its
    // pixels.
    for (uint32_t v : {0u, 0u, 0u, side, side}) put32le(f, v);
    for (uint32_t i = 0; i < side * side; ++i) f.push_back(uint8_t(noise(&seed)));
  }
  return f;
}

// A DID sprite of 30 frames of 32 × 64: as many as 16-bit offsets can reach.
Bytes didFrames() {
  const uint32_t frames = 30, widthByte = 16, height = 64;
  Bytes f;
  put8(f, frames);
  // The offset table is reserved with zeros and filled in as each frame's position becomes known.
  for (uint32_t i = 0; i < frames; ++i) put16le(f, 0);
  uint32_t seed = 17;
  for (uint32_t i = 0; i < frames; ++i) {
    // A frame takes 2 + 2048 bytes, so the last one starts at 61 + 29 × 2050 = 59511, which still
    // fits in 16 bits.
    uint32_t offset = uint32_t(f.size());
    f[1 + 2 * i] = uint8_t(offset);
    f[2 + 2 * i] = uint8_t(offset >> 8);
    put8(f, widthByte);
    put8(f, height);
    for (uint32_t b = 0; b < 2 * widthByte * height; ++b) f.push_back(uint8_t(noise(&seed)));
  }
  return f;
}

// Adapts a loader that takes a length to the Loader signature, which takes an end pointer.
bool loadDid(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return loadDidSpriteImage(record, first, uint64_t(end - first), sink);
}

// Converts every page of the file on each iteration (loading first when `reload`).
void convertPages(benchmark::State& state, const Bytes& file, Loader load, ImageKind kind, bool reload) {
  ImageRecord record{};
  if (!load(&record, file.data(), file.data() + file.size(), nullptr)) {
    state.SkipWithError("the generated file does not load");
    return;
  }
  record.kind = kind;
  uint32_t pages = imagePageCount(&record);
  uint64_t pixelsPerPass = 0, largest = 0;
  for (uint32_t p = 0; p < pages; ++p) {
    ImagePageInfo info = imagePageInfo(&record, p);
    pixelsPerPass += uint64_t(info.width) * info.height;
    if (uint64_t(info.width) * info.height > largest) largest = uint64_t(info.width) * info.height;
  }
  // One buffer, sized for the largest page, serves them all, since pages can differ in size as mip
  // levels do.
  std::vector<DisplayPixel> texels(largest);
  for (auto _ : state) {
    if (reload) {
      // The previous record is freed before the load fills it again, or each iteration would leak
      // one. Both steps are inside the timed loop.
      imageFree(&record);
      load(&record, file.data(), file.data() + file.size(), nullptr);
      record.kind = kind;
    }
    for (uint32_t p = 0; p < pages; ++p) benchmark::DoNotOptimize(imageRenderPage(&record, p, texels.data(), texels.size(), nullptr));
    benchmark::DoNotOptimize(texels[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * pixelsPerPass));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["Mpixel/s"] = benchmark::Counter(double(pixelsPerPass) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  imageFree(&record);
}

void BM_IffByteRun1Planar8(benchmark::State& state) {
  static const Bytes file = ilbmPicture(false);
  convertPages(state, file, loadIffImage, image_kind::iff, false);
}
void BM_IffHam6Stored(benchmark::State& state) {
  static const Bytes file = ilbmPicture(true);
  convertPages(state, file, loadIffImage, image_kind::iff, false);
}
void BM_PcxLoadAndConvert8(benchmark::State& state) {
  static const Bytes file = pcxPicture();
  convertPages(state, file, loadPcxImage, image_kind::pcx, true);
}
void BM_TimIndexed8TwoPalettes(benchmark::State& state) {
  static const Bytes file = timPicture();
  convertPages(state, file, loadTimImage, image_kind::tim, false);
}
void BM_WadMipLevels(benchmark::State& state) {
  static const Bytes file = wadCollection();
  convertPages(state, file, loadWadImage, image_kind::wad, false);
}
void BM_HalfLifeSpriteFrames(benchmark::State& state) {
  static const Bytes file = spriteFrames();
  convertPages(state, file, loadHalfLifeSpriteImage, image_kind::halfLifeSprite, false);
}
void BM_DidSpriteFrames(benchmark::State& state) {
  static const Bytes file = didFrames();
  convertPages(state, file, loadDid, image_kind::didSprite, false);
}

}  // namespace

BENCHMARK(BM_IffByteRun1Planar8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IffHam6Stored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxLoadAndConvert8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimIndexed8TwoPalettes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WadMipLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfLifeSpriteFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DidSpriteFrames)->Unit(benchmark::kMillisecond);
