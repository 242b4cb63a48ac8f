/*
 * Turns the bytes of ASCII STL into numbers, vectors and whole facets, moving one shared cursor
 * forward. A facet is read through readStlVector, which calls readStlNumber three times; each
 * layer passes the end of the file upwards separately from an error, so that a truncated file can
 * still be used when the sink allows it. Number scaling relies on a table of powers filled once at
 * start-up.
 */
#include "formats/stl/stl_text.h"

#include "formats/stl/stl_codes.h"
#include "foundation/memory.h"

namespace {
// Tested before a digit is added, so the mantissa reaches at most 999999999999999989, which still
// fits 64 bits.
constexpr uint64_t mantissaLimit = 99999999999999999ull;  // digits beyond it only scale
// Also tested before adding a digit: the written exponent stays at or below 6169 and cannot
// overflow.
constexpr int64_t exponentDigitLimit = 617;
constexpr uint32_t quietNegativeNan = 0xFFC00000u;

bool isDigit(uint8_t c) { return uint8_t(c - '0') < 10; }

float floatFromBits(uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, 4);
  return value;
}

// Powers of ten by repeated squaring of 10.0, and their reciprocals; beyond the table
// every power is infinite in double precision.
struct PowersOfTen {
  // Entries from 10^309 up hold infinity and their reciprocals zero. That loses nothing, because
  // the results are narrowed to float.
  static constexpr int64_t count = 700;
  double power[count];
  double reciprocal[count];
  PowersOfTen() {
    for (int64_t e = 0; e < count; ++e) {
      double result = 1.0, base = 10.0;
      // Walks the bits of e from the lowest. For e = 5 the result takes 10, skips 100 and takes
      // 10^4, giving 10^5.
      for (uint64_t k = uint64_t(e); k; k >>= 1) {
        if (k & 1) result *= base;
        if (k > 1) base *= base;
      }
      power[e] = result;
      reciprocal[e] = 1.0 / result;
    }
  }
};
const PowersOfTen powersOfTen;

// The mantissa must not be zero when e is large, as zero times infinity is NaN; readStlNumber
// handles zero itself. Mantissa 125 with e = -2 gives 1.25.
double scaleByPowerOfTen(uint64_t mantissa, int64_t e) {
  double m = double(mantissa);
  if (e >= 0) return e < PowersOfTen::count ? m * powersOfTen.power[e] : m * __builtin_inf();
  return -e < PowersOfTen::count ? m * powersOfTen.reciprocal[-e] : m * 0.0;
}

StlRead endOfFile(ByteCursor& cursor, uint64_t at, DiagnosticSink* sink) {
  cursor.offset = at;
  return warn(sink, stl_code::unexpectedEnd) ? StlRead::endOfFile : StlRead::failed;
}
}  // namespace

bool bytesAt(const ByteView& view, uint64_t at, const char* text, uint64_t length) {
  return view.has(at, length) && byteCompare(view.data + at, text, length) == 0;
}

void skipWhitespace(ByteCursor& cursor) {
  const uint8_t* d = cursor.view.data;
  uint64_t i = cursor.offset, n = cursor.view.size;
  while (i < n && isStlWhitespace(d[i])) ++i;
  cursor.offset = i;
}

void skipBlanksAndTabs(ByteCursor& cursor) {
  const uint8_t* d = cursor.view.data;
  uint64_t i = cursor.offset, n = cursor.view.size;
  while (i < n && (d[i] == ' ' || d[i] == '\t')) ++i;
  cursor.offset = i;
}

// On malformed text the cursor stays at the start of the number, which gives readStlVector the
// offset to report. It moves past the number on success, and to the end when the file runs out.
StlRead readStlNumber(float* out, ByteCursor& cursor, DiagnosticSink* sink) {
  const uint8_t* d = cursor.view.data;
  const uint64_t n = cursor.view.size;
  uint64_t i = cursor.offset;
  if (i >= n) return endOfFile(cursor, i, sink);
  bool negative = d[i] == '-';
  if (negative) ++i;
  // The spelled-out values are looked for only behind the one byte each can start with.
  if (i < n && d[i] == '1' && bytesAt(cursor.view, i, "1.#IND")) {  // Microsoft's runtime's default NaN
    i += 6;
    while (i < n && d[i] == '0') ++i;
    *out = floatFromBits(quietNegativeNan);
    cursor.offset = i;
    return StlRead::ok;
  }
  // A plus sign is also accepted behind a minus sign, and the value is then still negative.
  if (i < n && d[i] == '+') ++i;
  if (i >= n) return endOfFile(cursor, i, sink);
  if ((d[i] | 0x20) == 'n' && (bytesAt(cursor.view, i, "NaN") || bytesAt(cursor.view, i, "nan"))) {
    *out = floatFromBits(quietNegativeNan);
    cursor.offset = i + 3;
    return StlRead::ok;
  }
  if (d[i] == 'I' && bytesAt(cursor.view, i, "Infinity")) {
    *out = negative ? -__builtin_inff() : __builtin_inff();
    cursor.offset = i + 8;
    return StlRead::ok;
  }

  uint64_t mantissa = 0;
  int64_t exponent = 0;
  const uint64_t integerStart = i;
  for (; i < n && isDigit(d[i]); ++i) {
    // Once the mantissa is full, each further integer digit counts as a factor of ten: of
    // 123456789012345678901 the first 18 digits are kept and the exponent becomes 3.
    if (mantissa < mantissaLimit) mantissa = mantissa * 10 + (d[i] - '0');
    else ++exponent;
  }
  // Without integer digits there must be a separator with a digit behind it, so ".5" is a number
  // and "." is not.
  if (i == integerStart) {
    if (d[i] != '.' && d[i] != ',') return StlRead::failed;
    if (i + 1 >= n) return endOfFile(cursor, i + 1, sink);
    if (!isDigit(d[i + 1])) return StlRead::failed;
  }
  // A comma serves as decimal separator too. Fraction digits beyond the mantissa limit are passed
  // over without touching the exponent, since they only add precision.
  if (i < n && (d[i] == '.' || d[i] == ',')) {
    for (++i; i < n && isDigit(d[i]); ++i) {
      if (mantissa < mantissaLimit) {
        mantissa = mantissa * 10 + (d[i] - '0');
        --exponent;
      }
    }
  }
  if (i < n && (d[i] == 'E' || d[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (d[i] == '-' || d[i] == '+')) negativeExponent = d[i++] == '-';
    if (i >= n) return endOfFile(cursor, i, sink);
    if (!isDigit(d[i])) return StlRead::failed;
    int64_t written = 0;
    // Digits past the limit are consumed but not counted: "1e9999" is taken as exponent 999, which
    // still gives infinity.
    for (; i < n && isDigit(d[i]); ++i)
      if (written < exponentDigitLimit) written = written * 10 + (d[i] - '0');
    exponent += negativeExponent ? -written : written;
  }
  // A zero mantissa is zero whatever the exponent (0 × 10^400 must not become NaN).
  double value = mantissa == 0 ? 0.0 : scaleByPowerOfTen(mantissa, exponent);
  *out = float(negative ? -value : value);
  cursor.offset = i;
  return StlRead::ok;
}

StlRead readStlVector(float out[3], ByteCursor& cursor, DiagnosticSink* sink) {
  for (int k = 0; k < 3; ++k) {
    // Line breaks are not skipped, so a vector split over two lines fails at the break.
    skipBlanksAndTabs(cursor);
    StlRead result = readStlNumber(&out[k], cursor, sink);
    if (result == StlRead::failed) {
      fail(sink, stl_code::expectedNumber, cursor.offset);
      return result;
    }
    if (result == StlRead::endOfFile) return result;
  }
  return StlRead::ok;
}

FacetRead readFacetBody(ByteCursor& cursor, StlTriangle* triangle, bool* nonZeroNormal, DiagnosticSink* sink) {
  auto afterRead = [](StlRead r) { return r == StlRead::failed ? FacetRead::failed : FacetRead::endOfFile; };
  float v[3];
  StlRead r = readStlVector(v, cursor, sink);
  if (r != StlRead::ok) return afterRead(r);
  triangle->normal[0] = v[0], triangle->normal[1] = v[1], triangle->normal[2] = v[2];
  *nonZeroNormal = v[0] != 0 || v[1] != 0 || v[2] != 0;
  skipWhitespace(cursor);
  // A facet without this block is accepted and leaves the triangle's corners as they were.
  if (matchKeyword(cursor, "outer loop")) {
    skipWhitespace(cursor);
    for (int corner = 0; corner < 3; ++corner) {
      // Checked before the keyword, so that a file ending between vertices counts as truncated and
      // not as a missing "vertex".
      if (cursor.left() == 0) return warn(sink, stl_code::unexpectedEnd) ? FacetRead::endOfFile : FacetRead::failed;
      if (!matchKeyword(cursor, "vertex")) return fail(sink, stl_code::expectedVertex, cursor.offset), FacetRead::failed;
      r = readStlVector(v, cursor, sink);
      if (r != StlRead::ok) return afterRead(r);
      triangle->corners[corner][0] = v[0];
      triangle->corners[corner][1] = v[1];
      triangle->corners[corner][2] = v[2];
      skipWhitespace(cursor);
    }
    if (!matchKeyword(cursor, "endloop")) return fail(sink, stl_code::expectedEndloop, cursor.offset), FacetRead::failed;
  }
  skipWhitespace(cursor);
  if (!matchKeyword(cursor, "endfacet")) return fail(sink, stl_code::expectedEndfacet, cursor.offset), FacetRead::failed;
  return FacetRead::complete;
}
