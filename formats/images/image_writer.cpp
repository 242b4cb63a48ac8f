/*
 * Serialises a page of 32-bit pixels, stored bottom row first, as a PAM file or as a BMP file with
 * a V5 header. The writers take no capacity, so the caller must first size the buffer with
 * pamFileSize or bmpV5FileSize for the same width and height. PAM wants the top row first and red
 * before blue, so writePam reverses both; BMP keeps the input's row and byte order, so writeBmpV5
 * stores the pixels straight through.
 */
#include "formats/images/image_writer.h"
#include "foundation/memory.h"

namespace {

void put16(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// "P7\nWIDTH w\nHEIGHT h\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
uint32_t pamHeader(uint32_t width, uint32_t height, char* out) {
  uint32_t n = 0;
  auto text = [&](const char* s) {
    while (*s) out[n++] = *s++;
  };
  auto number = [&](uint32_t v) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
    // copied out backwards; the do loop makes 0 print one digit.
    char digits[10];
    uint32_t count = 0;
    do {
      digits[count++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (count) out[n++] = digits[--count];
  };
  text("P7\nWIDTH ");
  number(width);
  text("\nHEIGHT ");
  number(height);
  text("\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  return n;
}

}  // namespace

void fillBitmapV5Header(uint8_t* h, uint32_t width, uint32_t height) {
  byteFill(h, 0, bitmapV5HeaderSize);
  put32(h + 0, bitmapV5HeaderSize);
  put32(h + 4, width);
  put32(h + 8, height);  // positive: bottom-up rows
  put16(h + 12, 1);
  put16(h + 14, 32);
  put32(h + 16, 3);  // bit fields
  put32(h + 20, uint32_t(uint64_t(width) * height * 4));
  // Red, green, blue and alpha masks, matching pixels of the form 0xAARRGGBB.
  put32(h + 40, 0x00FF0000u);
  put32(h + 44, 0x0000FF00u);
  put32(h + 48, 0x000000FFu);
  put32(h + 52, 0xFF000000u);
  put32(h + 56, 0x73524742u);  // "sRGB": the bytes "BGRs" in the file
}

uint64_t pamFileSize(uint32_t width, uint32_t height) {
  // The fixed text is 63 characters and two numbers add at most 20, so 83 fit easily. Building the
  // real header keeps this size in step with writePam.
  char header[128];
  return pamHeader(width, height, header) + uint64_t(width) * height * 4;
}

uint64_t bmpV5FileSize(uint32_t width, uint32_t height) {
  return bmpFileHeaderSize + bitmapV5HeaderSize + uint64_t(width) * height * 4;
}

void writePam(const uint32_t* bottomUp, uint32_t width, uint32_t height, uint8_t* out) {
  uint32_t n = pamHeader(width, height, reinterpret_cast<char*>(out));
  uint8_t* at = out + n;
  // The test comes before the decrement takes effect, so the unsigned counter ends after row 0.
  for (uint64_t y = height; y-- > 0;) {  // the top row first
    const uint32_t* row = bottomUp + y * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t p = row[x];
      // For example, 0x80FF0000 is written as FF 00 00 80.
      at[0] = uint8_t(p >> 16);
      at[1] = uint8_t(p >> 8);
      at[2] = uint8_t(p);
      at[3] = uint8_t(p >> 24);
      at += 4;
    }
  }
}

void writeBmpV5(const uint32_t* bottomUp, uint32_t width, uint32_t height, uint8_t* out) {
  uint64_t size = bmpV5FileSize(width, height);
  out[0] = 'B';
  out[1] = 'M';
  // The field has 32 bits; a larger size is stored as 0 rather than cut off.
  put32(out + 2, size > 0xFFFFFFFFu ? 0 : uint32_t(size));
  put32(out + 6, 0);
  put32(out + 10, bmpFileHeaderSize + bitmapV5HeaderSize);
  fillBitmapV5Header(out + bmpFileHeaderSize, width, height);
  uint8_t* at = out + bmpFileHeaderSize + bitmapV5HeaderSize;
  uint64_t texels = uint64_t(width) * height;
  for (uint64_t i = 0; i < texels; ++i, at += 4) put32(at, bottomUp[i]);
}
