// Field type names of both dialects are found only when the word is exactly the name; words
// with zero bytes or extra characters after a name are not names (and are compared no further
// than the name's own end).
#include <gtest/gtest.h>
#include <string>
#include "formats/vrml/vrml_values.h"

namespace {
struct NameCase {
  std::string word;
  int vrml2;  // expected lookupVrmlFieldType, -1: not a name
  int vrml1;  // expected lookupVrmlV1FieldType
};

const NameCase nameCases[] = {
    {"SFFloat", SFFloat, V1SFFloat},
    {"SFVec3f", SFVec3f, V1SFVec3f},
    {"SFLong", -1, V1SFLong},
    {"SFInt32", SFInt32, -1},
    {std::string("SFFloat\0", 8), -1, -1},
    {std::string("SFFloat\0\0`\xb0\0\x05", 12), -1, -1},
    {std::string("SFLong\0teeth", 12), -1, -1},
    {"SFFloats", -1, -1},
    {"SFFloa", -1, -1},
    {"", -1, -1},
};

TEST(VrmlFieldTypeNames, OnlyExactWordsAreNames) {
  for (const NameCase& c : nameCases) {
    // An exact-size copy, so that a comparison past the word's end trips the sanitizer.
    std::string copy = c.word;
    EXPECT_EQ(lookupVrmlFieldType(copy.data(), copy.size()), c.vrml2) << copy.size();
    EXPECT_EQ(lookupVrmlV1FieldType(copy.data(), copy.size()), c.vrml1) << copy.size();
  }
}
}  // namespace
