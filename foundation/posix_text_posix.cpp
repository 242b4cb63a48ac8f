// Placeholder versions, replaced by the full decoders, error table and trace capture.
#include <errno.h>
#include "foundation/posix_text.h"

bool posixPathToUtf8(const char16_t* path, char* out, uint32_t capacity) {
  uint32_t n = 0;
  for (const char16_t* p = path; *p; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    char buffer[4];
    uint32_t k;
    if (c < 0x80) { buffer[0] = char(c); k = 1; }
    else if (c < 0x800) { buffer[0] = char(0xC0 | c >> 6); buffer[1] = char(0x80 | (c & 63)); k = 2; }
    else if (c < 0x10000) { buffer[0] = char(0xE0 | c >> 12); buffer[1] = char(0x80 | ((c >> 6) & 63)); buffer[2] = char(0x80 | (c & 63)); k = 3; }
    else { buffer[0] = char(0xF0 | c >> 18); buffer[1] = char(0x80 | ((c >> 12) & 63)); buffer[2] = char(0x80 | ((c >> 6) & 63)); buffer[3] = char(0x80 | (c & 63)); k = 4; }
    if (n + k >= capacity) return false;
    for (uint32_t i = 0; i < k; ++i) out[n++] = buffer[i];
  }
  out[n] = 0;
  return true;
}

uint32_t posixErrnoToWin32(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: return 5;
    case ENOMEM: return 8;
    default: return 31;
  }
}

uint32_t posixDecodeCodePage(uint32_t, const uint8_t* bytes, uint32_t length, char16_t* out, uint32_t capacity) {
  uint32_t n = length < capacity ? length : capacity;
  for (uint32_t i = 0; i < n; ++i) out[i] = bytes[i];
  return n;
}

uint32_t posixSystemMessage(uint32_t, char16_t*, uint32_t) { return 0; }
void posixCaptureStackTrace(char16_t* out) { out[0] = 0; }
