// Conversion of a validated DIB to display pixels: uncompressed rows, bit fields and the
// run-length encodings. The output is bottom row first; reads stay inside pixelBytes.
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

namespace {

// One channel of a bit-field pixel: shifted down, then widened or cut to 8 bits.
struct Channel {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t width = 0;      // bits from the lowest to the highest set bit of the mask
  uint8_t widened[128]{};  // channels of fewer than 8 bits: the value with its bits repeated

  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = uint32_t(__builtin_ctz(mask));
    width = 32 - uint32_t(__builtin_clz(mask)) - shift;
    if (width >= 8) return;
    for (uint32_t v = 0; v < (1u << width); ++v) {
      uint32_t out = 0;  // the bits again and again from the top
      for (int32_t at = 8 - int32_t(width); at > -int32_t(width); at -= int32_t(width))
        out |= at >= 0 ? v << at : v >> -at;
      widened[v] = uint8_t(out);
    }
  }
  uint32_t take(uint32_t pixel) const {
    uint32_t v = (pixel & mask) >> shift;
    return width >= 8 ? (v >> (width - 8)) & 0xFF : widened[v];
  }
};

// Rows of the file in display order: a negative height stores the top row first.
const uint8_t* fileRow(const DibImage& dib, uint64_t stride, uint64_t outputRow) {
  uint64_t rows = dibRowCount(dib.height);
  uint64_t fileRowIndex = dib.height < 0 ? rows - 1 - outputRow : outputRow;
  return dib.pixels + fileRowIndex * stride;
}

void renderIndexed(const DibImage& dib, DisplayPixel* output) {
  uint32_t bits = dib.bitsPerPixel, perByte = 8 / bits, indexMask = (1u << bits) - 1;
  uint64_t stride = dibRowStride(bits, dib.width), rows = dibRowCount(dib.height);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = fileRow(dib, stride, y);
    DisplayPixel* out = output + y * dib.width;
    for (uint64_t x = 0; x < dib.width; ++x) {
      uint32_t shift = 8 - bits * (uint32_t(x % perByte) + 1);  // most significant bits first
      out[x] = dib.palette[(row[x / perByte] >> shift) & indexMask];
    }
  }
}

uint32_t readPixel(const uint8_t* row, uint64_t x, uint32_t bits) {
  if (bits == 16) return uint32_t(row[x * 2] | row[x * 2 + 1] << 8);
  const uint8_t* p = row + x * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 16, 24 and 32 bits without a palette; one loop per layout so that rows stay tight.
void renderDirect(const DibImage& dib, DisplayPixel* output) {
  uint32_t bits = dib.bitsPerPixel;
  uint64_t stride = dibRowStride(bits, dib.width), rows = dibRowCount(dib.height), width = dib.width;
  bool fields = dib.compression != dib_compression::none;
  const Channel red(dib.redMask), green(dib.greenMask), blue(dib.blueMask), alpha(dib.alphaMask);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = fileRow(dib, stride, y);
    DisplayPixel* out = output + y * width;
    if (fields) {
      for (uint64_t x = 0; x < width; ++x) {
        uint32_t pixel = readPixel(row, x, bits);
        uint32_t a = dib.alphaMask ? alpha.take(pixel) : 0xFF;  // no alpha mask: opaque
        out[x] = a << 24 | red.take(pixel) << 16 | green.take(pixel) << 8 | blue.take(pixel);
      }
    } else if (bits == 24) {
      for (uint64_t x = 0; x < width; ++x) out[x] = displayFromRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    } else if (bits == 16) {
      uint32_t opaque = dib.alphaMask ? 0 : 0xFF000000u;
      for (uint64_t x = 0; x < width; ++x) out[x] = displayFromBmp16Alpha(uint16_t(readPixel(row, x, 16))) | opaque;
    } else {
      uint32_t opaque = dib.alphaMask ? 0 : 0xFF000000u;
      for (uint64_t x = 0; x < width; ++x) out[x] = readPixel(row, x, 32) | opaque;
    }
  }
}

// Microsoft's run-length encodings (RLE24 is the OS/2 variant with 3-byte colours). Rows are
// filled in file order; skipped and missing pixels stay transparent. A run never crosses the
// end of its row: what passes it is dropped (the next end-of-line starts the next row).
class RleWriter {
 public:
  enum class Put : uint8_t { Written, PastRow, PastImage };

  RleWriter(const DibImage& dib, DisplayPixel* output)
      : output_(output), width_(dib.width), rows_(dibRowCount(dib.height)) {}

  Put put(DisplayPixel pixel) {
    if (y_ >= rows_) return Put::PastImage;
    if (x_ >= width_) return Put::PastRow;
    output_[y_ * width_ + x_] = pixel;
    ++x_;
    return Put::Written;
  }
  // `count` pixels alternating between two colours, cut at the end of the row.
  Put run(DisplayPixel first, DisplayPixel second, uint64_t count) {
    if (y_ >= rows_) return Put::PastImage;
    uint64_t room = x_ < width_ ? width_ - x_ : 0;
    uint64_t n = count < room ? count : room;
    if (n == 0) return Put::PastRow;  // a delta may have left x past the row: no pointer there
    DisplayPixel* at = output_ + y_ * width_ + x_;
    if (first == second) {
      for (uint64_t k = 0; k < n; ++k) at[k] = first;
    } else {
      for (uint64_t k = 0; k < n; ++k) at[k] = (k & 1) ? second : first;
    }
    x_ += n;
    return n == count ? Put::Written : Put::PastRow;
  }
  void endOfLine() {
    x_ = 0;
    ++y_;
  }
  void delta(uint32_t dx, uint32_t dy) {
    x_ += dx;
    y_ += dy;
  }
  bool full() const { return y_ >= rows_ || (y_ + 1 == rows_ && x_ >= width_); }

 private:
  DisplayPixel* output_;
  uint64_t width_, rows_;
  uint64_t x_ = 0, y_ = 0;
};

enum class RleEnd : uint8_t { EndOfBitmap, DataEnded, PastImage, Stopped };

// Pixels past the end of a row or past the last row are reported once (the sink may stop
// the render); pixels past the last row end the decoding.
struct RleOverruns {
  DiagnosticSink* sink;
  bool reported = false;

  bool handle(RleWriter::Put result, uint64_t commandAt, RleEnd* end) {
    if (result == RleWriter::Put::Written) return true;
    if (!reported) {
      reported = true;
      if (!warn(sink, bmp_code::rleTooManyPixels, commandAt)) {
        *end = RleEnd::Stopped;
        return false;
      }
    }
    if (result == RleWriter::Put::PastRow) return true;
    *end = RleEnd::PastImage;
    return false;
  }
};

RleEnd decodeRle(const DibImage& dib, RleWriter& out, DiagnosticSink* sink) {
  ByteCursor in{ByteView(dib.pixels, dib.pixelBytes)};
  uint8_t kind = dib.compression;
  const uint32_t* palette = dib.palette;
  RleOverruns overruns{sink};
  RleEnd end = RleEnd::EndOfBitmap;
  for (;;) {
    uint64_t commandAt = in.offset;
    uint8_t count = in.u8(), value = in.u8();
    if (in.overrun) return RleEnd::DataEnded;
    if (count > 0) {  // a run
      DisplayPixel first, second;
      if (kind == dib_compression::rle24) {
        // The run colour is three bytes: blue (already read), green, red.
        uint8_t green = in.u8(), red = in.u8();
        if (in.overrun) return RleEnd::DataEnded;
        first = second = displayFromRgb(red, green, value);
      } else if (kind == dib_compression::rle4) {
        first = palette[value >> 4];
        second = palette[value & 15];
      } else {
        first = second = palette[value];
      }
      if (!overruns.handle(out.run(first, second, count), commandAt, &end)) return end;
      continue;
    }
    switch (value) {
      case 0:
        out.endOfLine();
        break;
      case 1:
        return RleEnd::EndOfBitmap;
      case 2: {
        uint8_t dx = in.u8(), dy = in.u8();
        if (in.overrun) return RleEnd::DataEnded;
        out.delta(dx, dy);
        break;
      }
      default: {  // `value` literal pixels, padded to a 16-bit boundary
        uint64_t bytes = kind == dib_compression::rle4    ? (uint64_t(value) + 1) / 2
                         : kind == dib_compression::rle24 ? uint64_t(value) * 3
                                                          : value;
        uint64_t usable = bytes <= in.left() ? bytes : in.left();
        const uint8_t* literal = in.view.checked(in.offset, usable);  // each pixel checks `usable`
        for (uint32_t i = 0; i < value; ++i) {
          DisplayPixel pixel;
          if (kind == dib_compression::rle24) {
            uint64_t at = uint64_t(i) * 3;
            if (at + 3 > usable) return RleEnd::DataEnded;
            pixel = displayFromRgb(literal[at + 2], literal[at + 1], literal[at]);
          } else if (kind == dib_compression::rle4) {
            if (i / 2 >= usable) return RleEnd::DataEnded;
            uint8_t b = literal[i / 2];
            pixel = palette[(i & 1) ? (b & 15) : (b >> 4)];
          } else {
            if (i >= usable) return RleEnd::DataEnded;
            pixel = palette[literal[i]];
          }
          if (!overruns.handle(out.put(pixel), commandAt, &end)) return end;
        }
        in.skip(bytes);
        if ((in.offset & 1) != 0 && !in.skip(1)) return RleEnd::DataEnded;
        break;
      }
    }
  }
}

bool renderRle(const DibImage& dib, DisplayPixel* output, uint64_t texels, DiagnosticSink* sink) {
  byteFill(output, 0, texels * 4);
  RleWriter writer(dib, output);
  RleEnd end = decodeRle(dib, writer, sink);
  if (end == RleEnd::Stopped) return false;
  // Data that ends before the image is full leaves the rest transparent.
  if (end == RleEnd::DataEnded && !writer.full()) return warn(sink, bmp_code::rleTooFewPixels);
  return true;
}

}  // namespace

bool renderDib(const DibImage& dib, DisplayPixel* output, DiagnosticSink* sink) {
  using namespace dib_compression;
  uint64_t texels = uint64_t(dib.width) * dibRowCount(dib.height);
  switch (dib.compression) {
    case none:
    case bitFields:
    case bitFieldsAlpha:
      if (dib.bitsPerPixel <= 8) renderIndexed(dib, output);
      else renderDirect(dib, output);
      return true;
    case rle4:
    case rle8:
    case rle24:
      return renderRle(dib, output, texels, sink);
    case huffman1d:
      return renderHuffman1d(dib, output, sink);
    default:
      return fail(sink, bmp_code::jpegPngUnsupported);
  }
}
