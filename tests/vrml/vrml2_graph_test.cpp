// Values stored by the VRML 2.0 parser, DEF/USE sharing, and the expanded graph.
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "formats/vrml/vrml2_node_table.h"
#include "formats/vrml/vrml_codes.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Parses small VRML 2.0 texts and inspects the resulting scene: stored values, DEF/USE sharing,
// prototype expansion, and the limits of the lexer and list reader. Most tests go from text
// through Vrml2Parse to the root nodes and then into their slots, while a few drive parseVrml2,
// the lexer or readList directly. These constants look up slot numbers by field name at compile
// time, so the tests follow the node table. In a slot, a count of -1 means unset, and an empty
// list has count 0.
constexpr int transformChildren = vrmlFieldSlot(VrmlNodeType::Transform, "children");
constexpr int transformTranslation = vrmlFieldSlot(VrmlNodeType::Transform, "translation");
constexpr int transformRotation = vrmlFieldSlot(VrmlNodeType::Transform, "rotation");
constexpr int groupChildren = vrmlFieldSlot(VrmlNodeType::Group, "children");
constexpr int materialDiffuse = vrmlFieldSlot(VrmlNodeType::Material, "diffuseColor");
constexpr int sphereRadius = vrmlFieldSlot(VrmlNodeType::Sphere, "radius");
constexpr int worldTitle = vrmlFieldSlot(VrmlNodeType::WorldInfo, "title");
constexpr int pointField = vrmlFieldSlot(VrmlNodeType::Coordinate, "point");
// Stops the build if a change to the node table's field order moves one of these four slots.
static_assert(transformChildren == 0 && groupChildren == 0 && sphereRadius == 0 && worldTitle == 1);

std::string text(const TextSlice& s) { return std::string(s.bytes, s.length); }

TEST(Vrml2Values, ColoursAreCheckedAndScaled) {
  // Each warned row gives exactly one report. 255 128 0 is scaled by about 1/255, so 128 becomes
  // 0.502. 300 lies above that range and 1.5 is barely above one, and both are stored as written.
  // A negative component replaces the whole colour with white.
  struct Row {
    const char* value;
    float r, g, b;
    bool warned;
  } rows[] = {{"255 128 0", 1.0f, 128.0f * 0.003921569f, 0.0f, true}, {"300 0 0", 300, 0, 0, true},
              {"1.5 0.2 0.2", 1.5f, 0.2f, 0.2f, true},          {"-0.1 0 0", 1, 1, 1, true},
              {"0.5 0.25 1", 0.5f, 0.25f, 1, false}};
  for (const Row& row : rows) {
    Vrml2Parse parse(vrml2(std::string("Material { diffuseColor ") + row.value + " }"));
    ASSERT_TRUE(parse.ok()) << row.value;
    const VrmlFieldSlot& slot = parse.scene.roots[0]->slots[materialDiffuse];
    // The unary plus makes a temporary from the field, because EXPECT_EQ binds its arguments to
    // references.
    EXPECT_EQ(+slot.count, 1);
    EXPECT_FLOAT_EQ(slotFloat(slot, 0), row.r) << row.value;
    EXPECT_FLOAT_EQ(slotFloat(slot, 1), row.g) << row.value;
    EXPECT_FLOAT_EQ(slotFloat(slot, 2), row.b) << row.value;
    EXPECT_EQ(parse.recorder.reports.size(), row.warned ? 1u : 0u) << row.value;
  }
}

TEST(Vrml2Values, RotationsAreNormalised) {
  // The axis 3 0 4 has length 5 and becomes 0.6 0 0.8. A zero axis is replaced by 0 0 1 and keeps
  // its angle. 1.0004 is close enough to unit length to stay untouched. The angle 1e39 does not
  // fit a float and becomes 0, while its axis survives.
  struct Row {
    const char* value;
    float x, y, z, angle;
  } rows[] = {{"0 0 2 1", 0, 0, 1, 1}, {"0 0 0 1", 0, 0, 1, 1}, {"0 0 1.0004 0.5", 0, 0, 1.0004f, 0.5f},
              {"3 0 4 2", 0.6f, 0, 0.8f, 2}, {"0 1 0 1e39", 0, 1, 0, 0}};
  for (const Row& row : rows) {
    Vrml2Parse parse(vrml2(std::string("Transform { rotation ") + row.value + " }"));
    ASSERT_TRUE(parse.ok()) << row.value;
    const VrmlFieldSlot& slot = parse.scene.roots[0]->slots[transformRotation];
    EXPECT_FLOAT_EQ(slotFloat(slot, 0), row.x) << row.value;
    EXPECT_FLOAT_EQ(slotFloat(slot, 1), row.y) << row.value;
    EXPECT_FLOAT_EQ(slotFloat(slot, 2), row.z) << row.value;
    EXPECT_FLOAT_EQ(slotFloat(slot, 3), row.angle) << row.value;
  }
}

TEST(Vrml2Values, StringsKeepTheirBytes) {
  // Escapes are kept as written, so a\"b is stored with its backslash. A bare word is as good as a
  // quoted string, a string opened by a single quote may end at a double quote, and a line break
  // inside quotes is part of the value.
  struct Row {
    const char* value;
    const char* stored;
  } rows[] = {{"\"a\\\"b\"", "a\\\"b"}, {"plain", "plain"}, {"\"\"", ""}, {"'quoted\"", "quoted"},
              {"\"two\nlines\"", "two\nlines"}};
  for (const Row& row : rows) {
    Vrml2Parse parse(vrml2(std::string("WorldInfo { title ") + row.value + " }"));
    ASSERT_TRUE(parse.ok()) << row.value;
    EXPECT_EQ(text(slotString(parse.scene.roots[0]->slots[worldTitle])), row.stored);
  }
}

TEST(Vrml2Values, ImagesHoldTheirPixels) {
  // Pixels may be hexadecimal or decimal, and each takes one 32-bit element whatever the number of
  // components.
  Vrml2Parse parse(vrml2("PixelTexture { image 2 1 3 0xFF0000 255 }"));
  ASSERT_TRUE(parse.ok());
  VrmlImage image = slotImage(parse.scene.roots[0]->slots[0]);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(+image.components, 3);
  ASSERT_NE(static_cast<uint32_t*>(image.pixels), nullptr);
  EXPECT_EQ(image.pixels[0], 0xFF0000u);
  EXPECT_EQ(image.pixels[1], 255u);
  // An image without pixels is valid here and has a null pixel pointer, whereas the VRML 1.0
  // reader refuses zero width.
  Vrml2Parse empty(vrml2("PixelTexture { image 0 0 0 }"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(static_cast<uint32_t*>(slotImage(empty.scene.roots[0]->slots[0]).pixels), nullptr);
}

TEST(Vrml2Values, ListsAcrossManyBatches) {
  std::string points;
  // Point i is (i, -i, 0.5), so a lost or shifted number shows up in the sampled elements. The
  // 3000 numbers need many token batches, and the list has to grow across them.
  for (int i = 0; i < 1000; ++i) points += std::to_string(i) + " " + std::to_string(-i) + " 0.5,\n";
  Vrml2Parse parse(vrml2("Coordinate { point [ " + points + "] }"));
  ASSERT_TRUE(parse.ok());
  const VrmlFieldSlot& slot = parse.scene.roots[0]->slots[pointField];
  ASSERT_EQ(+slot.count, 1000);
  // Steps of 111 from 0 end at 999, so the first and last points are both among the ten checked. A
  // point takes 12 bytes.
  for (int i = 0; i < 1000; i += 111) {
    EXPECT_EQ(loadPacked<float>(slotElements(slot) + 12 * i), float(i));
    EXPECT_EQ(loadPacked<float>(slotElements(slot) + 12 * i + 4), float(-i));
    EXPECT_EQ(loadPacked<float>(slotElements(slot) + 12 * i + 8), 0.5f);
  }
  Vrml2Parse empty(vrml2("Coordinate { point [ ] }"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(+empty.scene.roots[0]->slots[pointField].count, 0);
  // An empty list still has an element pointer, with a count of 0.
  EXPECT_NE(slotElements(empty.scene.roots[0]->slots[pointField]), nullptr);
}

TEST(Vrml2Graph, UnsetFieldsAndHeaders) {
  Vrml2Parse parse(vrml2("Transform { translation 1 2 3 }"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 1u);
  VrmlNode* node = parse.scene.roots[0];
  EXPECT_EQ(node->type, uint8_t(VrmlNodeType::Transform));
  EXPECT_EQ(node->fieldCount, 10);
  EXPECT_EQ(+node->consumerIndex, -1);
  EXPECT_EQ(static_cast<void*>(node->prototype), nullptr);
  EXPECT_EQ(static_cast<void*>(node->defRecord), nullptr);
  EXPECT_EQ(+node->slots[transformTranslation].count, 1);
  EXPECT_EQ(slotFloat(node->slots[transformTranslation], 2), 3.0f);
  // Slots exist for fields the text leaves out, and -1 marks them as unset.
  EXPECT_EQ(+node->slots[transformChildren].count, -1);
  EXPECT_EQ(parse.scene.zUp, 0);
  EXPECT_EQ(parse.scene.ambientInEmissive, 0);
}

TEST(Vrml2Graph, DefRebindsAndUseShares) {
  // USE takes the latest DEF before it: the first group gets the sphere of radius 1 twice, as the
  // same node, and the second group gets the sphere of radius 2. Rebinding the name must not alter
  // references already resolved.
  Vrml2Parse parse(vrml2("DEF a Sphere { radius 1 } Group { children [ USE a USE a ] }\n"
                         "DEF a Sphere { radius 2 } Group { children USE a }"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 4u);
  VrmlNode** roots = parse.scene.roots;
  const VrmlFieldSlot& both = roots[1]->slots[groupChildren];
  ASSERT_EQ(+both.count, 2);
  EXPECT_EQ(slotNodeElement(both, 0), roots[0]);
  EXPECT_EQ(slotNodeElement(both, 1), roots[0]);
  EXPECT_EQ(slotNodeElement(roots[3]->slots[groupChildren], 0), roots[2]);
  ASSERT_NE(static_cast<void*>(roots[0]->defRecord), nullptr);
  EXPECT_EQ(static_cast<void*>(roots[0]->defRecord), static_cast<void*>(roots[2]->defRecord));  // one record per name, rebound
  EXPECT_EQ(static_cast<VrmlNode*>(roots[0]->defRecord->node), roots[2]);
  EXPECT_EQ(std::string(roots[0]->defRecord->name, roots[0]->defRecord->nameLength), "a");
}

TEST(Vrml2Graph, ADefNameIsBoundBeforeItsBody) {
  // The Script uses its own name inside its body, which works because the name is bound when DEF
  // is read and not at the closing brace. In the second line that order lets the inner DEF a
  // replace the outer one.
  Vrml2Parse parse(vrml2("DEF S Script { field SFNode me USE S }\n"
                         "DEF a Group { children DEF a Sphere {} } Group { children USE a }"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 3u);
  VrmlNode** roots = parse.scene.roots;
  EXPECT_EQ(static_cast<VrmlNode*>(roots[0]->defRecord->node), roots[0]);
  // The DEF inside the body is the closest one before the last USE.
  VrmlNode* inner = slotNodeElement(roots[1]->slots[groupChildren], 0);
  EXPECT_EQ(inner->type, uint8_t(VrmlNodeType::Sphere));
  EXPECT_EQ(slotNodeElement(roots[2]->slots[groupChildren], 0), inner);
}

// A node that holds itself is a reference back up the path: the expanded graph keeps the node
// once and drops the back reference, so that nothing below walks in circles.
TEST(Vrml2Expansion, AReferenceToAnEnclosingNodeBecomesNull) {
  Vrml2Parse plain(vrml2("DEF G Group { children [ Shape {} USE G ] }"));
  ASSERT_TRUE(plain.ok());
  VrmlNode* group = plain.scene.roots[0];
  const VrmlFieldSlot& children = group->slots[groupChildren];
  ASSERT_EQ(+children.count, 2);
  EXPECT_EQ(slotNodeElement(children, 0)->type, uint8_t(VrmlNodeType::Shape));
  // The dropped reference keeps its place as a null element, so the count stays 2 and readers of a
  // node list must cope with null.
  EXPECT_EQ(slotNodeElement(children, 1), nullptr);

  // The same cycle inside a prototype body has to be cut in the copy made for each instance. The
  // first instance sets r to 2 and the second falls back to the default of 1.
  Vrml2Parse body(vrml2("PROTO P [ field SFFloat r 1 ] {\n"
                        " DEF G Group { children [ Shape { geometry Sphere { radius IS r } } USE G ] } }\n"
                        "P { r 2 } P {}"));
  ASSERT_TRUE(body.ok());
  ASSERT_EQ(body.scene.rootCount, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const VrmlFieldSlot& list = body.scene.roots[i]->slots[groupChildren];
    ASSERT_EQ(+list.count, 2);
    VrmlNode* sphere = slotNode(slotNodeElement(list, 0)->slots[vrmlFieldSlot(VrmlNodeType::Shape, "geometry")]);
    EXPECT_EQ(slotFloat(sphere->slots[sphereRadius]), i == 0 ? 2.0f : 1.0f);
    EXPECT_EQ(slotNodeElement(list, 1), nullptr);
  }
  // The body depends on r, so the two instances cannot share one expansion.
  EXPECT_NE(body.scene.roots[0], body.scene.roots[1]);
}

TEST(Vrml2Graph, NullAndRoutesLeaveNullElements) {
  // At the top level NULL adds no root. Inside a list, NULL and ROUTE each leave a null element,
  // so the group that follows them is element 2.
  Vrml2Parse parse(vrml2("NULL Group { children [ NULL ROUTE a.b TO c.d Group {} ] }"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 1u);
  const VrmlFieldSlot& children = parse.scene.roots[0]->slots[groupChildren];
  ASSERT_EQ(+children.count, 3);
  EXPECT_EQ(slotNodeElement(children, 0), nullptr);
  EXPECT_EQ(slotNodeElement(children, 1), nullptr);
  EXPECT_NE(slotNodeElement(children, 2), nullptr);
}

TEST(Vrml2Graph, LaterValueOfARepeatedFieldWins) {
  Vrml2Parse parse(vrml2("Transform { translation 1 2 3 translation 4 5 6 }"));
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(slotFloat(parse.scene.roots[0]->slots[transformTranslation], 0), 4.0f);
}

// Every node reachable from the roots once, with a visited set (shared nodes stay shared).
void collect(VrmlNode* node, std::set<VrmlNode*>* seen) {
  // insert reports false for a node already in the set, which ends the walk there. Without this
  // the doubled chains below would be walked along 2^60 paths.
  if (!node || !seen->insert(node).second) return;
  // The type indexes vrmlNodeTable below, so it is checked first. A failed assertion returns from
  // this call alone, and the callers carry on with their other children.
  ASSERT_LT(node->type, vrmlBuiltinNodeTypeCount);
  for (uint32_t i = 0; i < node->fieldCount; ++i) {
    const VrmlFieldSlot& slot = node->slots[i];
    // A slot reached from an expanded scene may no longer be marked as a reference.
    ASSERT_EQ(slot.isReference, 0);
    VrmlFieldType type = vrmlNodeTable[node->type].fields[i].type;
    // Unset (-1) and empty (0) slots have no nodes to follow.
    if (slot.count < 1) continue;
    if (type == SFNode) collect(slotNode(slot), seen);
    if (type == MFNode)
      for (int32_t k = 0; k < slot.count; ++k) collect(slotNodeElement(slot, uint32_t(k)), seen);
  }
}

TEST(Vrml2Expansion, InstancesGetTheirOwnValues) {
  // An instance is replaced by the node of its prototype's body, so the roots are Transforms. The
  // three radii are two given values and the default 7. The eventIn has no value, which must not
  // disturb the rest.
  Vrml2Parse parse(vrml2("PROTO Ball [ field SFFloat r 7 eventIn SFFloat unset ] {\n"
                         "  Transform { children Sphere { radius IS r } } }\n"
                         "DEF first Ball { r 2 } Ball { r 3 } Ball {}"));
  ASSERT_TRUE(parse.ok()) << parse.codes();
  ASSERT_EQ(parse.scene.rootCount, 3u);
  float radii[3];
  for (int i = 0; i < 3; ++i) {
    VrmlNode* transform = parse.scene.roots[i];
    ASSERT_EQ(transform->type, uint8_t(VrmlNodeType::Transform));
    VrmlNode* sphere = slotNodeElement(transform->slots[transformChildren], 0);
    ASSERT_EQ(sphere->type, uint8_t(VrmlNodeType::Sphere));
    radii[i] = slotFloat(sphere->slots[sphereRadius]);
  }
  EXPECT_EQ(radii[0], 2.0f);
  EXPECT_EQ(radii[1], 3.0f);
  EXPECT_EQ(radii[2], 7.0f);
  ASSERT_NE(static_cast<void*>(parse.scene.roots[0]->defRecord), nullptr);  // DEF on an instance names the result
  EXPECT_EQ(std::string(parse.scene.roots[0]->defRecord->name, 5), "first");
}

TEST(Vrml2Expansion, UnsetFieldWithoutDefaultStaysUnset) {
  // An eventIn has no default. When the instance gives no value either, IS leaves the radius unset
  // and does not store a zero.
  Vrml2Parse parse(vrml2("PROTO Ball [ eventIn SFFloat r ] { Sphere { radius IS r } } Ball {}"));
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(+parse.scene.roots[0]->slots[sphereRadius].count, -1);
}

TEST(Vrml2Expansion, NestedInstanceSeesTheOuterValue) {
  // The sphere is passed to In, but its "IS r" stands in the body of Out and must take its value
  // from the Out instance. Expanding In first, without that outer value, would lose the 2 and the
  // 3.
  Vrml2Parse parse(vrml2("PROTO In [ field MFNode n [] ] { Transform { children IS n } }\n"
                         "PROTO Out [ field SFFloat r 1 ] { In { n Sphere { radius IS r } } }\n"
                         "Out { r 2 } Out { r 3 } Out {}"));
  ASSERT_TRUE(parse.ok()) << parse.codes();
  ASSERT_EQ(parse.scene.rootCount, 3u);
  const float expected[3] = {2, 3, 1};
  for (int i = 0; i < 3; ++i) {
    const VrmlFieldSlot& children = parse.scene.roots[i]->slots[transformChildren];
    ASSERT_EQ(+children.count, 1);
    VrmlNode* sphere = slotNodeElement(children, 0);
    EXPECT_EQ(slotFloat(sphere->slots[sphereRadius]), expected[i]);
  }
  // The walk checks that no slot in the three results is still a reference and that node types are
  // built-in ones.
  std::set<VrmlNode*> seen;
  for (uint32_t i = 0; i < parse.scene.rootCount; ++i) collect(parse.scene.roots[i], &seen);
}

TEST(Vrml2Expansion, ExternInstancesLeaveNoRoots) {
  // An external prototype has no body to expand, so its two instances vanish from the roots and
  // leave no null entries there.
  Vrml2Parse parse(vrml2("EXTERNPROTO X [] \"x.wrl\" X {} Group {} X {}"));
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(parse.scene.rootCount, 1u);
  EXPECT_EQ(parse.scene.roots[0]->type, uint8_t(VrmlNodeType::Group));
}

TEST(Vrml2Expansion, SharedChainsStayLinear) {
  // Each DEF uses the previous one twice: 2^60 paths, 61 nodes.
  std::string chain = "DEF a0 Group {}\n";
  for (int i = 1; i <= 60; ++i)
    chain += "DEF a" + std::to_string(i) + " Group { children [ USE a" + std::to_string(i - 1) + " USE a" +
             std::to_string(i - 1) + " ] }\n";
  Vrml2Parse plain(vrml2(chain));
  ASSERT_TRUE(plain.ok()) << plain.codes();
  std::set<VrmlNode*> seen;
  // a60 is the 61st root. Reaching 61 distinct nodes from it shows that USE refers to the existing
  // node and does not copy it.
  collect(plain.scene.roots[60], &seen);
  EXPECT_EQ(seen.size(), 61u);

  // The same chain inside a prototype body that depends on the instance's value.
  std::string body = "DEF b0 Sphere { radius IS r }\n";
  for (int i = 1; i <= 60; ++i)
    body += "DEF b" + std::to_string(i) + " Group { children [ USE b" + std::to_string(i - 1) + " USE b" +
            std::to_string(i - 1) + " ] }\n";
  // All of b0 to b60 are children of an outer Group, which makes 62 nodes per instance. Copying
  // for an instance must keep the sharing inside the body; a copy per path would need about 2^60
  // spheres.
  Vrml2Parse proto(vrml2("PROTO P [ field SFFloat r 1 ] { Group { children [ " + body + " ] } }\nP { r 4 } P { r 5 }"));
  ASSERT_TRUE(proto.ok()) << proto.codes();
  ASSERT_EQ(proto.scene.rootCount, 2u);
  std::set<VrmlNode*> first, second;
  collect(proto.scene.roots[0], &first);
  collect(proto.scene.roots[1], &second);
  EXPECT_EQ(first.size(), 62u);
  EXPECT_EQ(second.size(), 62u);
  for (VrmlNode* node : first) EXPECT_EQ(second.count(node), 0u);  // each instance its own copy
}

TEST(Vrml2Expansion, IndependentBodiesAreShared) {
  // Nothing in the body refers to the field, so both instances may point to one and the same
  // expansion. Code that changes a node of the scene can thus affect several roots.
  Vrml2Parse parse(vrml2("PROTO P [ field SFFloat unused 1 ] { Group { children Box {} } } P {} P {}"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 2u);
  EXPECT_EQ(parse.scene.roots[0], parse.scene.roots[1]);
}

TEST(Vrml2Expansion, PrototypesMultiplyingEachOtherAreBounded) {
  std::string text = "PROTO P0 [ field SFFloat r 1 ] { Sphere { radius IS r } }\n";
  for (int i = 1; i <= 40; ++i)
    text += "PROTO P" + std::to_string(i) + " [ field SFFloat r 1 ] { Group { children [ P" + std::to_string(i - 1) +
            " { r IS r } P" + std::to_string(i - 1) + " { r IS r } ] } }\n";
  Vrml2Parse parse(vrml2(text + "P40 { r 2 }"));
  EXPECT_FALSE(parse.ok());
  EXPECT_EQ(parse.codes(), "80000005@0");
}

TEST(Vrml2Lexer, TokenAndGapLimits) {
  // Tokens and the gaps between them may be up to 65535 bytes long. The quotes count: 65533
  // characters plus two quotes just fit. In the last row the closing brace belongs to the comment,
  // so # plus 65534 characters plus } makes 65536. The reported line is the one where the token or
  // gap starts.
  struct Row {
    std::string body;
    bool ok;
    const char* reports;
  } rows[] = {
      {"WorldInfo { title \"" + std::string(65533, 'x') + "\" }", true, ""},
      {"WorldInfo {\n title \"" + std::string(65534, 'x') + "\" }", false, "80000898@3"},
      {"WorldInfo { title " + std::string(65535, 'x') + " }", true, ""},
      {"WorldInfo {\n title " + std::string(65536, 'x') + " }", false, "80000898@3"},
      {"Group {" + std::string(65535, ' ') + "}", true, ""},
      {"Group {\n" + std::string(65535, ' ') + "}", false, "80000899@2"},
      {"Group {#" + std::string(65534, 'c') + "}", false, "80000899@2"},
  };
  for (const Row& row : rows) {
    // The messages give the length of the body, since the body itself runs to 64 KB.
    Vrml2Parse parse(vrml2(row.body));
    EXPECT_EQ(parse.ok(), row.ok) << row.body.size();
    EXPECT_EQ(parse.codes(), row.reports) << row.body.size();
  }
}

TEST(Vrml2Lexer, CancelAtTheFirstBatchEndsQuietly) {
  ExactText source(vrml2("Group {}"));
  RecordingSink recorder;
  // Answering 0 to a progress call asks the parser to stop. It then returns false without a
  // report, so a false result alone does not mean that a diagnostic exists.
  recorder.progressAnswer = 0;
  Arena arena = arenaCreate();
  VrmlScene scene{};
  EXPECT_FALSE(parseVrml2(&scene, source.begin(), source.end(), arena, &recorder.sink));
  EXPECT_EQ(recorder.progress.size(), 1u);
  EXPECT_TRUE(recorder.reports.empty());
  arenaDestroy(arena);
}

TEST(Vrml2Lexer, ProgressOncePerBatch) {
  std::string numbers;
  for (int i = 0; i < 600; ++i) numbers += "1 ";
  Vrml2Parse parse(vrml2("ScalarInterpolator { key [ " + numbers + "] }"));
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(parse.recorder.progress.size(), 4u);  // 606 tokens: batches of 255, 255, 96, then the end
}

TEST(Vrml2Lexer, EveryCutOfAFileEndsCleanly) {
  // The text covers DEF, a USE of an enclosing node, nested lists, a prototype with an instance
  // and a ROUTE, so the cuts fall inside each of these constructs.
  const std::string full = vrml2(
      "#c\nDEF T Transform { translation 1 2 3 rotation 0 1 0 1.5 children [\n"
      " Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
      "  geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n"
      " USE T ] }\n"
      "PROTO P [ field SFString s \"x\" exposedField MFNode n [] ] { WorldInfo { title IS s } }\n"
      "P { s \"y\" } ROUTE T.a TO T.b\n");
  // "#VRML V2.0 utf8" and its line break take 16 bytes. Shorter cuts would damage the header, and
  // a wrong header fails without a report, as HeaderIsRequired shows.
  for (size_t n = 16; n <= full.size(); ++n) {
    Vrml2Parse parse(full.substr(0, n));
    if (!parse.ok()) {
      EXPECT_FALSE(parse.recorder.reports.empty()) << n;
    }
  }
}

TEST(Vrml2Lexer, HeaderIsRequired) {
  ExactText source("#VRML V1.0 ascii\n");
  Arena arena = arenaCreate();
  VrmlScene scene{};
  RecordingSink recorder;
  EXPECT_FALSE(parseVrml2(&scene, source.begin(), source.end(), arena, &recorder.sink));
  EXPECT_TRUE(recorder.reports.empty());
  arenaDestroy(arena);
}
}  // namespace

#include "formats/vrml/vrml2_parse_context.h"

namespace {
// The list reader refuses to grow past its limit (2^31 elements outside this test).
TEST(Vrml2Lexer, ListLimit) {
  for (int elements : {4, 5}) {
    // Four elements just reach the limit, and the fifth must fail the list with a single report.
    std::string list = "[";
    for (int i = 0; i < elements; ++i) list += " 1";
    ExactText source(vrml2(list + " ]"));
    RecordingSink recorder;
    Arena arena = arenaCreate();
    VrmlLexer lexer;
    const char* start = reinterpret_cast<const char*>(source.begin());
    // The lexer must be started before other use. Scanning begins 16 bytes in, after the header
    // line.
    lexerStart(&lexer, start, reinterpret_cast<const char*>(source.end()), start + 16, &recorder.sink);
    VrmlParseContext context{};
    context.arena = arena;
    context.sink = &recorder.sink;
    // Writes straight into the list's element slot, which readList is told to make 16 bytes wide.
    // That leaves room for the four bytes of an SFInt32.
    auto readOne = [](VrmlLexer* lx, VrmlParseContext* ctx, void* at, const void*) {
      return readSingleValue(lx, ctx, SFInt32, static_cast<uint8_t*>(at));
    };
    void* data;
    uint32_t count = 0;
    bool ok = readList(&lexer, &context, 16, readOne, nullptr, 4, &data, &count);
    EXPECT_EQ(ok, elements == 4);
    if (ok) {
      EXPECT_EQ(count, 4u);
    } else {
      ASSERT_EQ(recorder.reports.size(), 1u);
      EXPECT_EQ(recorder.reports[0].code, vrml_code::arrayTooLong);
    }
    arenaDestroy(arena);
  }
}
}  // namespace

namespace {
// After an error the lexer answers the end of the tokens again and again, without scanning.
TEST(Vrml2Lexer, EndIsStickyAfterAnError) {
  ExactText source(vrml2("Group { } \"open"));
  // The complete tokens before the unclosed string are still delivered in order; the lexer turns
  // to tokenEnd when they are used up.
  RecordingSink recorder;
  VrmlLexer lexer;
  const char* start = reinterpret_cast<const char*>(source.begin());
  lexerStart(&lexer, start, reinterpret_cast<const char*>(source.end()), start + 16, &recorder.sink);
  EXPECT_EQ(lexerKind(&lexer), tokenWord);
  lexerAdvance(&lexer);
  lexerAdvance(&lexer);
  EXPECT_EQ(lexerKind(&lexer), tokenCloseBrace);
  lexerAdvance(&lexer);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lexerKind(&lexer), tokenEnd);
    // Refilling after the end must not scan the bad string again. The single report and the single
    // progress call expected below would grow if it did.
    lexerRefill(&lexer);
    lexerAdvance(&lexer);
  }
  EXPECT_TRUE(lexer.stopped && lexer.failed);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].code, vrml_code::invalidStringLiteral);
  EXPECT_EQ(recorder.progress.size(), 1u);
}

TEST(Vrml2Graph, ManyDefsEachUsedOnce) {
  std::string text;
  const int n = 100000;
  // Comparing each new name with all earlier ones would take about 5 billion comparisons for
  // 100000 names, so name lookup has to scale better than that.
  for (int i = 0; i < n; ++i) text += "DEF n" + std::to_string(i) + " Group {}\n";
  text += "Group { children [";
  // Uses every 997th name, starting from the last: n99999, n99002 and so on down to n299. That
  // makes (100000 + 996) / 997 = 101 references.
  for (int i = n - 1; i >= 0; i -= 997) text += " USE n" + std::to_string(i);
  text += " ] }";
  Vrml2Parse parse(vrml2(text));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, uint32_t(n + 1));
  const VrmlFieldSlot& uses = parse.scene.roots[n]->slots[groupChildren];
  ASSERT_EQ(+uses.count, (n + 996) / 997);
  EXPECT_EQ(slotNodeElement(uses, 0), parse.scene.roots[n - 1]);
  EXPECT_EQ(slotNodeElement(uses, 1), parse.scene.roots[n - 1 - 997]);
}
}  // namespace

namespace {
TEST(Vrml2Expansion, FirstPrototypeOfANameWins) {
  // Prototypes follow the opposite rule to DEF names: the earlier definition stays. This also
  // holds for a PROTO A nested in the body of Outer, so its Cone is not used.
  Vrml2Parse parse(vrml2("PROTO A [] { Sphere {} } PROTO A [] { Box {} } A {}\n"
                         "PROTO Outer [] { PROTO A [] { Cone {} } A {} } Outer {}"));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, 2u);
  EXPECT_EQ(parse.scene.roots[0]->type, uint8_t(VrmlNodeType::Sphere));
  EXPECT_EQ(parse.scene.roots[1]->type, uint8_t(VrmlNodeType::Sphere));  // the file's A is seen first
}

TEST(Vrml2Expansion, ManyPrototypesAndInstances) {
  std::string text;
  const int n = 20000;
  // Each of the 20000 prototypes has one instance with its own radius. The limit that stops
  // runaway expansion must leave room for a large but linear file like this, and looking up
  // prototype names must stay cheap.
  for (int i = 0; i < n; ++i) text += "PROTO P" + std::to_string(i) + " [ field SFFloat r 1 ] { Sphere { radius IS r } }\n";
  for (int i = 0; i < n; ++i) text += "P" + std::to_string(i) + " { r " + std::to_string(i) + " }\n";
  Vrml2Parse parse(vrml2(text));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.scene.rootCount, uint32_t(n));
  EXPECT_EQ(slotFloat(parse.scene.roots[n - 1]->slots[sphereRadius]), float(n - 1));
}
}  // namespace
