// SFInt32 and MFInt32 values are what the integer reader gives for the whole token, whatever
// path the value reader takes: generated tokens of signs, digits, leading zeros and other
// bytes, alone and in lists.
#include <gtest/gtest.h>
#include <random>
#include "foundation/numeric.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// The integer reader's answer for a whole token: false when it fails or stops early.
bool integerOf(const std::string& token, int32_t* value) {
  const char* p = token.data();
  const char* end = p + token.size();
  return readInteger(&p, end, value) && p == end;
}

std::string generatedToken(std::mt19937& random) {
  static const char* const signs[] = {"", "", "", "-", "+"};
  std::string token = signs[random() % 5];
  size_t digits = 1 + random() % 11;
  if (random() % 6 == 0) token += '0';
  for (size_t i = 0; i < digits; ++i) token += char('0' + random() % 10);
  switch (random() % 12) {
    case 0: token += 'x'; break;
    case 1: token.insert(token.size() / 2, "."); break;
    case 2: token = "0x" + token.substr(token.find_first_of("0123456789")); break;
    case 3: token += "e1"; break;
    default: break;
  }
  return token;
}
}  // namespace

TEST(IntegerTokens, SingleValuesAreTheIntegerReadersAnswer) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string token = generatedToken(random);
    int32_t expected = 0;
    bool valid = integerOf(token, &expected);
    Vrml2Parse parse(vrml2("Switch {\nwhichChoice " + token + " }\n"), false);
    ASSERT_EQ(parse.parsed, valid) << token;
    if (!valid) {
      EXPECT_EQ(parse.codes(), "800008A1@3") << token;
      continue;
    }
    EXPECT_EQ(slotInt32(parse.scene.roots[0]->slots[1]), expected) << token;
  }
}

TEST(IntegerTokens, ListsAreTheIntegerReadersAnswers) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<int32_t> expected;
    std::string list;
    for (int i = 0; i < 40; ++i) {
      std::string token;
      int32_t value;
      do token = generatedToken(random);
      while (!integerOf(token, &value));
      expected.push_back(value);
      list += (i % 3 ? "," : " ") + token;
    }
    Vrml2Parse parse(vrml2("IndexedFaceSet { coordIndex [" + list + " ] }"), false);
    ASSERT_TRUE(parse.parsed) << list << " " << parse.codes();
    const VrmlFieldSlot& slot = parse.scene.roots[0]->slots[1];
    int32_t count = slot.count;
    ASSERT_EQ(count, 40);
    std::vector<int32_t> found(40);
    memcpy(found.data(), slotElements(slot), 40 * sizeof(int32_t));
    EXPECT_EQ(found, expected) << list;
  }
}
