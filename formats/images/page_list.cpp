/*
 * Builds a page's line piece by piece through a small appender that tracks the length, then
 * terminates it.
 */
#include "formats/images/page_list.h"

namespace {

struct LineWriter {
  char* out;
  uint32_t length = 0;

  void text(const char* s) {
    while (*s && length + 1 < pageLineCapacity) out[length++] = *s++;
  }
  void number(uint32_t value) {
    char digits[10];
    uint32_t count = 0;
    // Digits come out last first, 407 as 7, 0, 4, and are copied back reversed; testing after the
    // step lets 0 print as "0".
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    while (count && length + 1 < pageLineCapacity) out[length++] = digits[--count];
  }
};

}  // namespace

uint32_t formatPageLine(uint32_t page, const ImagePageInfo& info, char* out) {
  LineWriter line{out};
  line.number(page);
  line.text(": ");
  line.text(pageRoleName(info.role));
  line.text(" (");
  line.number(info.width);
  line.text("x");
  line.number(info.height);
  line.text("), ");
  line.text(pixelFormatName(info.pixelFormat));
  // Both appenders stop at length 127, cutting longer text, so this zero stays inside the buffer.
  out[line.length] = 0;
  return line.length;
}
