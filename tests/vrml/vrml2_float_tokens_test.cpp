// SFFloat, SFTime and vector components are what the floating-point reader gives for the
// whole token, whatever path the value reader takes: generated tokens of signs, digits, full
// stops, exponents and other bytes, alone and in lists.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include "foundation/numeric.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Supplies the reference answer for the tests below, which put generated number tokens through
// both readDouble and the VRML 2.0 parser and demand equal results. A token counts as valid when
// readDouble accepts it and also uses it up: "1.5x" leaves the x behind and is refused. The
// generators have fixed seeds, so each run sees the same tokens.
bool doubleOf(const std::string& token, double* value) {
  const char* p = token.data();
  const char* end = p + token.size();
  return readDouble(&p, end, value) && p == end;
}

std::string generatedToken(std::mt19937& random) {
  static const char* const signs[] = {"", "", "", "-", "+"};
  std::string token = signs[random() % 5];
  size_t digits = random() % 10;
  // With three digits, a stop of 1 gives a token like "4.07" and a stop of 3 gives "407.". The
  // value digits + 1 is one the loop does not reach, so no full stop is written.
  size_t stop = random() % 3 ? random() % (digits + 1) : digits + 1;  // sometimes no full stop
  for (size_t i = 0; i <= digits; ++i) {
    if (i == stop) token += '.';
    if (i < digits) token += char('0' + random() % 10);
  }
  switch (random() % 14) {
    case 0: token += 'x'; break;
    // Exponents run from -40 to 39, past both ends of the normal float range: 99e37 is finite as a
    // double but infinite once rounded to float.
    case 1: token += "e" + std::to_string(int(random() % 80) - 40); break;
    case 2: token += "E+3"; break;
    case 3: token += ".."; break;
    case 4: token = "." ; break;
    case 5: token += "e"; break;
    default: break;
  }
  return token;
}
}  // namespace

TEST(FloatTokens, SingleValuesAreTheFloatingPointReadersAnswer) {
  std::mt19937 random(13);
  for (int round = 0; round < 4000; ++round) {
    std::string token = generatedToken(random);
    double expected = 0;
    bool valid = doubleOf(token, &expected);
    Vrml2Parse parse(vrml2("TimeSensor {\ncycleInterval " + token + " }\nSphere {\nradius " + token + " }\n"), false);
    ASSERT_EQ(parse.parsed, valid) << token;
    if (!valid) {
      EXPECT_EQ(parse.codes(), "800008A2@3") << token;
      continue;
    }
    EXPECT_EQ(slotTime(parse.scene.roots[0]->slots[0]), expected) << token;
    float radius = slotFloat(parse.scene.roots[1]->slots[0]), rounded = float(expected);
    EXPECT_EQ(memcmp(&radius, &rounded, 4), 0) << token << " " << radius;  // bits, so -0 and NaN count
  }
}

TEST(FloatTokens, ListsAreTheFloatingPointReadersAnswers) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::vector<float> expected;
    std::string list;
    for (int i = 0; i < 36; ++i) {
      std::string token;
      double value;
      do token = generatedToken(random);
      while (!doubleOf(token, &value) || !std::isfinite(float(value)));  // a vector past the float range is zeroed
      expected.push_back(float(value));
      // A comma precedes each group of three, as in ",a b c,d e f". The list therefore also starts
      // with a comma, which the parser must take as a blank.
      list += (i % 3 ? " " : ",") + token;
    }
    Vrml2Parse parse(vrml2("ScalarInterpolator { key [" + list + " ] }\nCoordinate { point [" + list + " ] }"), false);
    ASSERT_TRUE(parse.parsed) << list << " " << parse.codes();
    for (uint32_t root = 0; root < 2; ++root) {
      const VrmlFieldSlot& slot = parse.scene.roots[root]->slots[root == 0 ? 1 : 0];
      int32_t count = slot.count;
      // Twelve points of three floats fill the same 36 floats as the 36 keys, so one copy size
      // serves both roots. The assertion must come before the memcpy, which would otherwise read
      // past a shorter list.
      ASSERT_EQ(count, root == 0 ? 36 : 12);
      std::vector<float> found(36);
      memcpy(found.data(), slotElements(slot), 36 * sizeof(float));
      for (int i = 0; i < 36; ++i)
        EXPECT_EQ(memcmp(&found[i], &expected[i], 4), 0) << list << " element " << i << " " << found[i];
    }
  }
}
