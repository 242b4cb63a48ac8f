/*
 * Appends JSON text to one string: string and number call separate() for the comma before writing,
 * and UTF-16 text becomes UTF-8 before it is quoted.
 */
#include "tools/probe/json_writer.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

void JsonWriter::appendQuoted(const char* utf8) {
  out_ += '"';
  // Read as unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out_ += '\\';
      out_ += char(*p);
    } else if (*p < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", *p);
      out_ += escape;
    } else {
      out_ += char(*p);
    }
  }
  out_ += '"';
}

void appendUtf8(std::string& out, const char16_t* text, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 63));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | ((c >> 12) & 63));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }
}

void JsonWriter::string(const char16_t* text, uint64_t length) {
  std::string utf8;
  appendUtf8(utf8, text, length);
  separate();
  appendQuoted(utf8.c_str());
}

void JsonWriter::number(double value) {
  separate();
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  char buffer[40];
  // Seventeen significant digits restore any finite double; 0.25 already stops at two.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  out_ += buffer;
}
