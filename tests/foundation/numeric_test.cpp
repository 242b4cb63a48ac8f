/*
 * Checks the numeric helpers: sine, cosine and arctangent on binary angles, number parsing,
 * decimal formatting, and the conversion from linear light to sRGB bytes. A binary angle divides
 * the full turn into 2^32 units, so uint32_t arithmetic wraps just as angles do. Tables pin down
 * the edge cases, and sweeps compare against the standard library or the direct formula. The
 * parsers get a cursor and an end pointer, and move the cursor only when they succeed.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "foundation/numeric.h"

namespace {

float floatOf(uint32_t bits) {
  float f;
  // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&f, &bits, 4);
  return f;
}

struct SinCosCase {
  uint32_t angle;
  float cosine;
  float sine;
};

TEST(BinarySinCos, QuarterTurnsAndKnownAngles) {
  // 0x40000000 is a quarter turn, and 0x15555555 is 2^32 / 12, or 30°. 0x95555555 adds a half turn
  // to that: 210°, the same as -150°.
  const SinCosCase cases[] = {
      {0x00000000u, 1.0f, 0.0f},       {0x40000000u, 0.0f, 1.0f},
      {0x80000000u, -1.0f, 0.0f},      {0xC0000000u, 0.0f, -1.0f},
      {0x20000000u, 0.70710678f, 0.70710678f},  // 45°
      {0x15555555u, 0.8660254f, 0.5f},          // 30°
      {0xEAAAAAABu, 0.8660254f, -0.5f},         // -30°
      {0x95555555u, -0.8660254f, -0.5f},        // -150°
      {0x7FFFFFFFu, -1.0f, 0.0f},
  };
  for (const SinCosCase& c : cases) {
    CosSin r = binarySinCos(c.angle);
    EXPECT_NEAR(r.cosine, c.cosine, 2e-7f) << std::hex << c.angle;
    EXPECT_NEAR(r.sine, c.sine, 2e-7f) << std::hex << c.angle;
  }
}

TEST(BinarySinCos, FollowsTheCircleEverywhere) {
  // The counter has 64 bits because a 32-bit one could never reach 2^32 and the loop would not
  // end. The step is one more than 2^20, so the low bits vary as well over some 4,096 angles.
  for (uint64_t a = 0; a < (uint64_t(1) << 32); a += 0x00100001u) {
    double radians = double(a) * 6.283185307179586 / 4294967296.0;
    CosSin r = binarySinCos(uint32_t(a));
    ASSERT_NEAR(r.cosine, std::cos(radians), 3e-7) << a;
    ASSERT_NEAR(r.sine, std::sin(radians), 3e-7) << a;
  }
}

struct AtanCase {
  float v;
  uint32_t expected;
};

// The difference wraps and is then read as signed, which gives the short way round: 0 and
// 0xFFFFFFFF are 1 apart. It is widened before llabs because INT32_MIN has no positive 32-bit
// counterpart.
int64_t distance(uint32_t a, uint32_t b) { return std::llabs(int64_t(int32_t(a - b))); }

TEST(BinaryAtan, KnownValuesWithinRounding) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const AtanCase cases[] = {
      {0.0f, 0u},         {1.0f, 0x20000000u},  {-1.0f, 0xE0000000u}, {inf, 0x40000000u},
      {-inf, 0xC0000000u}, {nan, 0u},           {-nan, 0u},
      {0.57735025f, 357913936u},  // the float just below tan 30° lies 5.3 units short of 30°
      {1.7320508f, 715827877u},
  };
  for (const AtanCase& c : cases) EXPECT_LE(distance(binaryAtan(c.v), c.expected), 2) << c.v;
  // The table allows two units of error, but NaN has to give exactly 0.
  EXPECT_EQ(binaryAtan(nan), 0u);
}

TEST(BinaryAtan, MatchesTheArctangentAcrossTheRange) {
  // The step is 3/256, which a double holds exactly, so the sum gathers no rounding error along
  // the way.
  for (double v = -50; v <= 50; v += 0.01171875) {
    double expected = std::atan(double(float(v))) * 683565275.5764316;  // 2^32 / 2π
    // Read as signed, angles for negative v compare as negative numbers instead of values near
    // 2^32.
    ASSERT_LE(std::fabs(double(int32_t(binaryAtan(float(v)))) - expected), 1.0) << v;
  }
}

struct Atan2Case {
  // x comes first, the reverse of std::atan2.
  float x, y;
  uint32_t expected;
  int64_t tolerance;
};

TEST(BinaryAtan2, Quadrants) {
  // The axes have to be exact and the diagonals may be off by two units. (0, 0) has no direction,
  // yet gives a fixed answer, the same as straight down.
  const Atan2Case cases[] = {
      {0, 0, 0xC0000000u, 0},  {0, 1, 0x40000000u, 0},   {0, -1, 0xC0000000u, 0},
      {-1, 0, 0x80000000u, 0}, {1, 0, 0u, 0},            {-1, -1, 0xA0000000u, 2},
      {1, 1, 0x20000000u, 2},  {-1, 1, 0x60000000u, 2},  {1, -1, 0xE0000000u, 2},
  };
  for (const Atan2Case& c : cases)
    EXPECT_LE(distance(binaryAtan2(c.x, c.y), c.expected), c.tolerance) << c.x << "," << c.y;
}

struct VectorCase {
  float x, y, z;
  bool usable;
};

TEST(IsUsableVector, SquaredLengthBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The bounds apply to the squared length: (1e19)^2 = 1e38 fits a float, while (2e19)^2 = 4e38 is
  // beyond its largest value. At the small end 8.2e-20 squares to about 6.7e-39 and passes,
  // 8.0e-20 to about 6.4e-39 and does not.
  const VectorCase cases[] = {
      {0, 0, 0, false},      {1e-20f, 0, 0, false}, {1, 1, 1, true},       {nan, 0, 0, false},
      {1e19f, 0, 0, true},   {2e19f, 0, 0, false},  {0, 0, 8.2e-20f, true}, {0, 8.0e-20f, 0, false},
  };
  for (const VectorCase& c : cases)
    EXPECT_EQ(isUsableVector(c.x, c.y, c.z), c.usable) << c.x << " " << c.y << " " << c.z;
}

struct IntegerCase {
  const char* text;
  bool ok;
  int32_t value;
  size_t consumed;
};

TEST(ReadInteger, Table) {
  // Only a lower-case x makes a number hexadecimal, so "0X1F" reads as 0 and stops at the X, while
  // "0x" without a digit fails outright. A leading 0 means octal: "0778" takes 077 = 63 and leaves
  // the 8. Values too large wrap modulo 2^32, so 4294967297 gives 1.
  const IntegerCase cases[] = {
      {"0X1F", true, 0, 1},       {"010", true, 8, 3},           {"-0x10", true, -16, 5},
      {"0x1fG", true, 31, 4},     {"0xAbC", true, 0xABC, 5},      {"0x", false, 0, 0},
      {"0xg", false, 0, 0},       {"0", true, 0, 1},              {"09", true, 0, 1},
      {"+42,", true, 42, 3},      {"-", false, 0, 0},             {"+", false, 0, 0},
      {"", false, 0, 0},          {"a1", false, 0, 0},            {"-.5", false, 0, 0},
      {"4294967297", true, 1, 10}, {"2147483648", true, INT32_MIN, 10},
      {"-2147483648", true, INT32_MIN, 11}, {"12 3", true, 12, 2}, {"0778", true, 63, 3},
  };
  for (const IntegerCase& c : cases) {
    const char* begin = c.text;
    const char* cursor = begin;
    int32_t value = 12345;
    bool ok = readInteger(&cursor, begin + std::strlen(begin), &value);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    // Checked for failures as well, where the expected 0 means that the cursor has not moved.
    EXPECT_EQ(size_t(cursor - begin), c.consumed) << c.text;
  }
}

TEST(ReadInteger, StopsAtTheEndWithoutATerminator) {
  const char text[3] = {'1', '2', '3'};  // the buffer ends after "12"
  const char* cursor = text;
  int32_t value = 0;
  // The 3 lies beyond the end pointer, so a reader that waits for a non-digit would give 123.
  ASSERT_TRUE(readInteger(&cursor, text + 2, &value));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(cursor, text + 2);
}

struct DoubleCase {
  const char* text;
  bool ok;
  double value;
  size_t consumed;
};

TEST(ReadDouble, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  // D and d mark an exponent just as E and e do, and a mark without digits fails the whole number
  // instead of reading "1". 20000000000000000000 is above 2^64 - 1, so the digits cannot simply be
  // gathered in a 64-bit integer, and an exponent of eleven digits still has to end in infinity.
  const DoubleCase cases[] = {
      {"1.5D3", true, 1500, 5},  {".5", true, 0.5, 2},        {"5.", true, 5, 2},
      {"1e", false, 0, 0},       {"1e+", false, 0, 0},        {"1ex", false, 0, 0},
      {"-2.5e-1", true, -0.25, 7}, {"+3", true, 3, 2},        {"1E2", true, 100, 3},
      {"7d0", true, 7, 3},       {".", false, 0, 0},          {".e1", false, 0, 0},
      {"-", false, 0, 0},        {"", false, 0, 0},           {"x", false, 0, 0},
      {"0e400", true, 0, 5},     {"-0e999999", true, -0.0, 9}, {"0.000e-900", true, 0, 10},
      {"1e400", true, inf, 5},   {"-1e400", true, -inf, 6},   {"1e-400", true, 0, 6},
      {"1e99999999999", true, inf, 13}, {"12.5 ", true, 12.5, 4}, {"3.25,4", true, 3.25, 4},
      {"100000000000000000000", true, 1e20, 21},
      {"20000000000000000000", true, 2e19, 20},
      {"99999999999999999999", true, 99999999999999999999.0, 20},
  };
  for (const DoubleCase& c : cases) {
    const char* begin = c.text;
    const char* cursor = begin;
    double value = 12345;
    bool ok = readDouble(&cursor, begin + std::strlen(begin), &value);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      // Zero with a huge exponent, as in "0e400", would become 0 * infinity, which is NaN, if it
      // were simply scaled.
      EXPECT_FALSE(std::isnan(value)) << c.text;
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
      // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
    EXPECT_EQ(size_t(cursor - begin), c.consumed) << c.text;
  }
}

TEST(ReadDouble, ManyDigitsKeepTheirMagnitude) {
  std::string integer = "1" + std::string(400, '0');  // 1e400 spelled out
  // Thirty zeros after the point put the first digit at 1e-31, and the 25 digits that follow are
  // more than a 64-bit integer holds.
  std::string fraction = "0." + std::string(30, '0') + "1234567890123456789012345";
  const char* cursor = integer.data();
  double value = 0;
  ASSERT_TRUE(readDouble(&cursor, integer.data() + integer.size(), &value));
  EXPECT_EQ(value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(cursor, integer.data() + integer.size());
  cursor = fraction.data();
  ASSERT_TRUE(readDouble(&cursor, fraction.data() + fraction.size(), &value));
  EXPECT_NEAR(value, 1.234567890123456789e-31, 1e-44);
}

TEST(ReadDouble, TextEndingInsideTheNumber) {
  const char text[] = "2.75e3";
  const struct {
    size_t length;
    bool ok;
    double value;
  } cuts[] = {{1, true, 2}, {2, true, 2}, {3, true, 2.7}, {4, true, 2.75}, {5, false, 0}, {6, true, 2750}};
  for (const auto& cut : cuts) {
    const char* cursor = text;
    double value = 0;
    // The rest of the text lies right behind the end pointer, so reading too far shows up as a
    // wrong value.
    EXPECT_EQ(readDouble(&cursor, text + cut.length, &value), cut.ok) << cut.length;
    if (cut.ok) {
      EXPECT_DOUBLE_EQ(value, cut.value) << cut.length;
    }
  }
}

template <class T>
std::u16string formatted(T value) {
  // The longest value, 2^64 - 1, has 20 digits, so 24 units are enough.
  char16_t buffer[24];
  char16_t* end = formatDecimal(value, buffer);
  // The length comes from the returned end pointer, so no terminator is needed.
  return std::u16string(buffer, end);
}

TEST(FormatDecimal, AllWidths) {
  // Zero still has to give one digit, and zeros inside or at the end of a number must not be lost.
  // 4294967296 is the first value that needs more than 32 bits.
  EXPECT_EQ(formatted(uint8_t(0)), u"0");
  EXPECT_EQ(formatted(uint8_t(7)), u"7");
  EXPECT_EQ(formatted(uint8_t(10)), u"10");
  EXPECT_EQ(formatted(uint8_t(255)), u"255");
  EXPECT_EQ(formatted(uint32_t(0)), u"0");
  EXPECT_EQ(formatted(uint32_t(1000000000u)), u"1000000000");
  EXPECT_EQ(formatted(uint32_t(4294967295u)), u"4294967295");
  EXPECT_EQ(formatted(uint32_t(90210)), u"90210");
  EXPECT_EQ(formatted(uint64_t(0)), u"0");
  EXPECT_EQ(formatted(uint64_t(18446744073709551615ull)), u"18446744073709551615");
  EXPECT_EQ(formatted(uint64_t(10000000000000000000ull)), u"10000000000000000000");
  EXPECT_EQ(formatted(uint64_t(4294967296ull)), u"4294967296");
}

TEST(LinearToSrgb8, EdgeValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values outside 0 to 1 are clamped, infinities included, and NaN gives 0. 0.5 encodes to about
  // 187.5 and gives 188.
  const struct {
    float v;
    uint8_t expected;
  } cases[] = {{0.0f, 0},   {0.5f, 188},  {1.0f, 255},   {2.0f, 255},  {1e30f, 255},
               {-0.5f, 0},  {-0.0f, 0},   {nan, 0},      {0.00390625f, 13}, {0.99999994f, 255},
               {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(linearToSrgb8(c.v), c.expected) << c.v;
}

// The exact curve scaled to 255 and left unrounded, so that the tests can measure how far a byte
// lies from it.
double srgb255(double v) { return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055); }

// The smallest float bits in [0, 1) whose encoding reaches `level` (a monotonic search).
uint32_t firstBitsReaching(double level) {
  // For floats from zero up, the order of the bit patterns is the order of the values, so the
  // search can run over the bits. 0x3F800000 is 1.0f: it is the open end, and is returned when no
  // float below it reaches the level.
  uint32_t low = 0, high = 0x3F800000u;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (srgb255(floatOf(mid)) >= level) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}
// Differs from firstBitsReaching only in the strict comparison: a float exactly on the level is
// passed over, which makes the result an open end.
uint32_t firstBitsAbove(double level) {
  uint32_t low = 0, high = 0x3F800000u;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (srgb255(floatOf(mid)) > level) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// Every float in [0, 1): |result − 255·sRGB(v)| ≤ 0.57. sRGB is monotonic, so the floats allowed
// to give n form one interval of bit patterns; those intervals are found once by bisection.
TEST(LinearToSrgb8, WithinBoundForEveryFloatBelowOne) {
  // Perfect rounding alone can be off by 0.5, so 0.57 leaves 0.07 for the approximation. For 0 the
  // interval starts at bits 0, and for 255 it ends at 1.0f, since the curve never reaches 255.57.
  uint32_t allowedFrom[256], allowedTo[256];  // [from, to) in float bits
  for (int n = 0; n < 256; ++n) {
    allowedFrom[n] = firstBitsReaching(n - 0.57);
    allowedTo[n] = firstBitsAbove(n + 0.57);
  }
  uint64_t outside = 0;
  uint32_t firstOutside = 0;
  // Over a billion floats: two comparisons with the stored interval replace a call to pow for each
  // of them.
  for (uint32_t bits = 0; bits < 0x3F800000u; ++bits) {
    uint8_t n = linearToSrgb8(floatOf(bits));
    if (bits < allowedFrom[n] || bits >= allowedTo[n]) {
      // Counts the misses and keeps the first, so that a broken conversion gives one message and
      // not millions.
      if (!outside++) firstOutside = bits;
    }
  }
  EXPECT_EQ(outside, 0u) << "first at bits " << std::hex << firstOutside;
}

TEST(LinearToSrgb8, DirectFormulaOnASample) {
  // About 107,000 floats measured straight against the formula, which does not rely on the
  // bisection above being right.
  for (uint32_t bits = 0; bits < 0x3F800000u; bits += 9973) {
    float v = floatOf(bits);
    ASSERT_LE(std::fabs(linearToSrgb8(v) - srgb255(v)), 0.57) << v;
  }
}

}  // namespace
