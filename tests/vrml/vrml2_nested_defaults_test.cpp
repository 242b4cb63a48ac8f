// Prototypes defined inside a prototype body whose interface defaults refer (IS) to the
// outer prototype's fields: answered by each outer instance's values where the inner one is
// instanced in the outer body, refused where it is instanced in another prototype's body.
#include <gtest/gtest.h>
#include "formats/vrml/vrml2_node_table.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
constexpr int sphereRadius = vrmlFieldSlot(VrmlNodeType::Sphere, "radius");
constexpr int groupChildren = vrmlFieldSlot(VrmlNodeType::Group, "children");

TEST(Vrml2NestedDefaults, InnerInstanceInTheOuterBodyTakesTheOuterValue) {
  Vrml2Parse parse(vrml2("PROTO Outer [ field SFFloat r 1 ] {\n"
                         "  PROTO Inner [ field SFFloat radius IS r ] { Sphere { radius IS radius } }\n"
                         "  Inner {}\n"
                         "}\n"
                         "Outer { r 2 } Outer {}"));
  ASSERT_TRUE(parse.ok()) << parse.codes();
  ASSERT_EQ(parse.scene.rootCount, 2u);
  const float expected[2] = {2, 1};
  for (int i = 0; i < 2; ++i) {
    VrmlNode* sphere = parse.scene.roots[i];
    ASSERT_EQ(sphere->type, uint8_t(VrmlNodeType::Sphere));
    EXPECT_EQ(slotFloat(sphere->slots[sphereRadius]), expected[i]);
  }
}

struct RefusedCase {
  const char* name;
  const char* text;
};

// The sibling has fewer interface fields than the outer prototype, and fields of other
// types at the referred index, so that its values could never stand in for the outer ones.
const RefusedCase refusedCases[] = {
    {"DefaultIsOuterField",
     "PROTO P [ field SFFloat a 1 field SFFloat b 2 field SFFloat c 3 field MFNode kids [] ] {\n"
     "  PROTO Q [ field MFNode k IS kids ] { Group { children IS k } }\n"
     "  PROTO R [ field SFFloat x 0 ] { Q {} }\n"
     "  R {}\n"
     "}\n"
     "P {}"},
    {"DefaultNodeHoldsOuterReference",
     "PROTO P [ field SFFloat a 1 field SFFloat r 2 ] {\n"
     "  PROTO Q [ field SFNode n Sphere { radius IS r } ] { Shape { geometry IS n } }\n"
     "  PROTO R [ field MFNode x [] ] { Q {} }\n"
     "  R {}\n"
     "}\n"
     "P {}"},
};

TEST(Vrml2NestedDefaults, InnerInstanceInASiblingBodyFails) {
  for (const RefusedCase& c : refusedCases) {
    Vrml2Parse parse(vrml2(c.text));
    EXPECT_TRUE(parse.parsed) << c.name;
    EXPECT_FALSE(parse.expanded) << c.name;
    EXPECT_EQ(parse.codes(), "800008AD@0") << c.name;
  }
}

// An inner instance that stands in the outer body, directly or in a sibling's default value
// read there, is built with the outer instance's values.
TEST(Vrml2NestedDefaults, InnerInstanceWrittenInTheOuterBodyWorks) {
  const char* const texts[] = {
      "PROTO P [ field MFNode kids [] ] {\n"
      "  PROTO Q [ field MFNode k IS kids ] { Group { children IS k } }\n"
      "  Q {}\n"
      "}\n"
      "P { kids [ Sphere { radius 4 } ] }",
      "PROTO P [ field MFNode kids [] ] {\n"
      "  PROTO Q [ field MFNode k IS kids ] { Group { children IS k } }\n"
      "  PROTO R [ field SFFloat x 0 field MFNode n [ Q {} ] ] { Transform { children IS n } }\n"
      "  R {}\n"
      "}\n"
      "P { kids [ Sphere { radius 4 } ] }",
  };
  for (const char* t : texts) {
    Vrml2Parse parse(vrml2(t));
    ASSERT_TRUE(parse.ok()) << parse.codes();
    ASSERT_EQ(parse.scene.rootCount, 1u);
    VrmlNode* group = parse.scene.roots[0];
    while (group->type != uint8_t(VrmlNodeType::Group) && group->slots[0].count == 1)
      group = slotNodeElement(group->slots[0], 0);  // Transform and Group hold their children first
    ASSERT_EQ(group->type, uint8_t(VrmlNodeType::Group));
    const VrmlFieldSlot& children = group->slots[groupChildren];
    ASSERT_EQ(+children.count, 1);
    VrmlNode* sphere = slotNodeElement(children, 0);
    ASSERT_EQ(sphere->type, uint8_t(VrmlNodeType::Sphere));
    EXPECT_EQ(slotFloat(sphere->slots[sphereRadius]), 4.0f);
  }
}
}  // namespace
