// The built-in VRML 2.0 node types: every type's number, name and fields (name and type in
// slot order) as the rows below list them, and the parser reading each field with its type.
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "formats/vrml/vrml2_node_table.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// One expected node type, written out as literals so that a change in the table under test cannot
// change the expectation with it.
struct Row {
  // Index into vrmlNodeTable, and also the type number that name lookup and parsed nodes must
  // give.
  int number;
  const char* type;
  // The position in this list is the slot number: for Group, children is slot 0, while for Anchor
  // it is slot 2. Reordering the names therefore changes what the tests expect.
  const char* fields;  // "name: Type, name: Type, ..."
};

// Must hold exactly one row for each built-in type, since the row count is compared with
// vrmlBuiltinNodeTypeCount. The tests go by the number in the row and not by its place in this
// array. Type names must be spelled as in typeNames, because the samples are found through them.
const Row rows[] = {
    {0, "Transform", "children: MFNode, translation: SFVec3f, rotation: SFRotation, scale: SFVec3f, center: SFVec3f, scaleOrientation: SFRotation, addChildren: MFNode, removeChildren: MFNode, bboxCenter: SFVec3f, bboxSize: SFVec3f"},
    {1, "Shape", "geometry: SFNode, appearance: SFNode"},
    {2, "Material", "diffuseColor: SFColor, transparency: SFFloat, ambientIntensity: SFFloat, shininess: SFFloat, specularColor: SFColor, emissiveColor: SFColor"},
    {3, "Appearance", "material: SFNode, texture: SFNode, textureTransform: SFNode"},
    {4, "IndexedFaceSet", "coord: SFNode, coordIndex: MFInt32, solid: SFBool, creaseAngle: SFFloat, normalIndex: MFInt32, color: SFNode, normal: SFNode, ccw: SFBool, texCoord: SFNode, colorIndex: MFInt32, colorPerVertex: SFBool, convex: SFBool, normalPerVertex: SFBool, texCoordIndex: MFInt32, set_colorIndex: MFInt32, set_coordIndex: MFInt32, set_normalIndex: MFInt32, set_texCoordIndex: MFInt32"},
    {5, "Coordinate", "point: MFVec3f"},
    {6, "Box", "size: SFVec3f"},
    {7, "NavigationInfo", "headlight: SFBool, speed: SFFloat, avatarSize: MFFloat, type: MFString, visibilityLimit: SFFloat, set_bind: SFBool, isBound: SFBool"},
    {8, "Normal", "vector: MFVec3f"},
    {9, "Group", "children: MFNode, addChildren: MFNode, removeChildren: MFNode, bboxCenter: SFVec3f, bboxSize: SFVec3f"},
    {10, "OrientationInterpolator", "key: MFFloat, keyValue: MFRotation, set_fraction: SFFloat, value_changed: SFRotation"},
    {11, "PositionInterpolator", "key: MFFloat, keyValue: MFVec3f, set_fraction: SFFloat, value_changed: SFVec3f"},
    {12, "Viewpoint", "position: SFVec3f, description: SFString, fieldOfView: SFFloat, orientation: SFRotation, jump: SFBool, set_bind: SFBool, bindTime: SFTime, isBound: SFBool"},
    {13, "Script", "url: MFString, directOutput: SFBool, mustEvaluate: SFBool"},
    {14, "TouchSensor", "enabled: SFBool, hitNormal_changed: SFVec3f, hitPoint_changed: SFVec3f, hitTexCoord_changed: SFVec2f, isActive: SFBool, isOver: SFBool, touchTime: SFTime"},
    {15, "Sphere", "radius: SFFloat"},
    {16, "TimeSensor", "cycleInterval: SFTime, enabled: SFBool, loop: SFBool, startTime: SFTime, stopTime: SFTime, cycleTime: SFTime, fraction_changed: SFFloat, isActive: SFBool, time: SFTime"},
    {17, "ImageTexture", "url: MFString, repeatS: SFBool, repeatT: SFBool"},
    {18, "LOD", "level: MFNode, center: SFVec3f, range: MFFloat"},
    {19, "Cylinder", "bottom: SFBool, height: SFFloat, radius: SFFloat, side: SFBool, top: SFBool"},
    {20, "Inline", "url: MFString, bboxCenter: SFVec3f, bboxSize: SFVec3f"},
    {21, "Cone", "bottomRadius: SFFloat, height: SFFloat, side: SFBool, bottom: SFBool"},
    {22, "Text", "string: MFString, fontStyle: SFNode, length: MFFloat, maxExtent: SFFloat"},
    {23, "WorldInfo", "info: MFString, title: SFString"},
    {24, "ProximitySensor", "center: SFVec3f, size: SFVec3f, enabled: SFBool, isActive: SFBool, position_changed: SFVec3f, orientation_changed: SFRotation, enterTime: SFTime, exitTime: SFTime"},
    {25, "Anchor", "addChildren: MFNode, removeChildren: MFNode, children: MFNode, description: SFString, parameter: MFString, url: MFString, bboxCenter: SFVec3f, bboxSize: SFVec3f"},
    {26, "Switch", "choice: MFNode, whichChoice: SFInt32"},
    {27, "FontStyle", "family: MFString, horizontal: SFBool, justify: MFString, language: SFString, leftToRight: SFBool, size: SFFloat, spacing: SFFloat, style: SFString, topToBottom: SFBool"},
    {28, "Extrusion", "set_crossSection: MFVec2f, set_orientation: MFRotation, set_scale: MFVec2f, set_spine: MFVec3f, beginCap: SFBool, ccw: SFBool, convex: SFBool, creaseAngle: SFFloat, crossSection: MFVec2f, endCap: SFBool, orientation: MFRotation, scale: MFVec2f, solid: SFBool, spine: MFVec3f"},
    {29, "Background", "set_bind: SFBool, groundAngle: MFFloat, groundColor: MFColor, backUrl: MFString, bottomUrl: MFString, frontUrl: MFString, leftUrl: MFString, rightUrl: MFString, topUrl: MFString, skyAngle: MFFloat, skyColor: MFColor, isBound: SFBool"},
    {30, "PointLight", "ambientIntensity: SFFloat, attenuation: SFVec3f, color: SFColor, intensity: SFFloat, location: SFVec3f, on: SFBool, radius: SFFloat"},
    {31, "TextureCoordinate", "point: MFVec2f"},
    {32, "Color", "color: MFColor"},
    {33, "DirectionalLight", "ambientIntensity: SFFloat, color: SFColor, direction: SFVec3f, intensity: SFFloat, on: SFBool"},
    {34, "Billboard", "addChildren: MFNode, removeChildren: MFNode, axisOfRotation: SFVec3f, children: MFNode, bboxCenter: SFVec3f, bboxSize: SFVec3f"},
    {35, "SphereSensor", "autoOffset: SFBool, enabled: SFBool, offset: SFRotation, isActive: SFBool, rotation_changed: SFRotation, trackPoint_changed: SFVec3f"},
    {36, "ElevationGrid", "set_height: MFFloat, color: SFNode, normal: SFNode, texCoord: SFNode, height: MFFloat, ccw: SFBool, colorPerVertex: SFBool, creaseAngle: SFFloat, normalPerVertex: SFBool, solid: SFBool, xDimension: SFInt32, xSpacing: SFFloat, zDimension: SFInt32, zSpacing: SFFloat"},
    {37, "PlaneSensor", "autoOffset: SFBool, enabled: SFBool, maxPosition: SFVec2f, minPosition: SFVec2f, offset: SFVec3f, isActive: SFBool, trackPoint_changed: SFVec3f, translation_changed: SFVec3f"},
    {38, "TextureTransform", "center: SFVec2f, rotation: SFFloat, scale: SFVec2f, translation: SFVec2f"},
    {39, "CoordinateInterpolator", "set_fraction: SFFloat, key: MFFloat, keyValue: MFVec3f, value_changed: MFVec3f"},
    {40, "SpotLight", "ambientIntensity: SFFloat, attenuation: SFVec3f, beamWidth: SFFloat, color: SFColor, cutOffAngle: SFFloat, direction: SFVec3f, intensity: SFFloat, location: SFVec3f, on: SFBool, radius: SFFloat"},
    {41, "CylinderSensor", "autoOffset: SFBool, diskAngle: SFFloat, enabled: SFBool, maxAngle: SFFloat, minAngle: SFFloat, offset: SFFloat, isActive: SFBool, rotation_changed: SFRotation, trackPoint_changed: SFVec3f"},
    {42, "PixelTexture", "image: SFImage, repeatS: SFBool, repeatT: SFBool"},
    {43, "ColorInterpolator", "set_fraction: SFFloat, key: MFFloat, keyValue: MFColor, value_changed: SFColor"},
    {44, "Fog", "color: SFColor, fogType: SFString, visibilityRange: SFFloat, set_bind: SFBool, isBound: SFBool"},
    {45, "IndexedLineSet", "set_colorIndex: MFInt32, set_coordIndex: MFInt32, color: SFNode, coord: SFNode, colorIndex: MFInt32, colorPerVertex: SFBool, coordIndex: MFInt32"},
    {46, "VisibilitySensor", "center: SFVec3f, enabled: SFBool, size: SFVec3f, enterTime: SFTime, exitTime: SFTime, isActive: SFBool"},
    {47, "Collision", "addChildren: MFNode, removeChildren: MFNode, children: MFNode, collide: SFBool, bboxCenter: SFVec3f, bboxSize: SFVec3f, proxy: SFNode, collideTime: SFTime"},
    {48, "Sound", "direction: SFVec3f, intensity: SFFloat, location: SFVec3f, maxBack: SFFloat, maxFront: SFFloat, minBack: SFFloat, minFront: SFFloat, priority: SFFloat, source: SFNode, spatialize: SFBool"},
    {49, "AudioClip", "description: SFString, loop: SFBool, pitch: SFFloat, startTime: SFTime, stopTime: SFTime, url: MFString, duration_changed: SFTime, isActive: SFBool"},
    {50, "MovieTexture", "loop: SFBool, speed: SFFloat, startTime: SFTime, stopTime: SFTime, url: MFString, repeatS: SFBool, repeatT: SFBool, duration_changed: SFFloat, isActive: SFBool"},
    {51, "NormalInterpolator", "set_fraction: SFFloat, key: MFFloat, keyValue: MFVec3f, value_changed: MFVec3f"},
    {52, "PointSet", "color: SFNode, coord: SFNode"},
    {53, "ScalarInterpolator", "set_fraction: SFFloat, key: MFFloat, keyValue: MFFloat, value_changed: SFFloat"},
};

// One field from a row's list, with the spaces around both parts removed.
struct Field {
  std::string name, type;
};

// Splits a row's list at commas and each item at its first colon, keeping the order so that the
// index in the result is the slot number. For example "key: MFFloat, keyValue: MFVec3f" gives key
// at 0 and keyValue at 1. An empty text gives an empty vector.
std::vector<Field> fieldsOf(const char* text) {
  std::vector<Field> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // Each item needs its colon. Without one, find returns npos, npos + 1 wraps to 0, and the
    // whole item would serve as both name and type.
    size_t colon = item.find(':');
    std::string name = item.substr(0, colon), type = item.substr(colon + 1);
    auto trim = [](std::string s) {
      // For " SFFloat" a is 1 and b is 7, so seven characters are kept. The part must hold
      // something other than spaces: for a blank one a is npos and substr throws.
      size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
      return s.substr(a, b - a + 1);
    };
    out.push_back({trim(name), trim(type)});
  }
  return out;
}

// Indexed by the numeric value of the field type, so the order here must follow the type
// enumeration. EveryRowAsListed compares these indexes with the types stored in the node table.
const char* const typeNames[vrmlFieldTypeCount] = {
    "SFVec3f", "SFRotation", "SFFloat", "SFColor", "SFInt32", "SFNode", "SFString", "SFVec2f", "SFBool", "SFTime",
    "SFImage", "MFVec3f", "MFRotation", "MFFloat", "MFColor", "MFInt32", "MFNode", "MFString", "MFVec2f"};

// A value of each type as a file writes it, and one the type's reader refuses (with its code).
struct Sample {
  // Written after the field name inside the node's braces, so a list type needs its own brackets
  // here.
  const char* good;
  // Counts whole elements, not numbers: "[ 1 2 3, 4 5 6 ]" is two vectors and gives 2. A single
  // value gives 1 whatever its number of components.
  int32_t elements;  // count of the slot after the good value
  const char* bad;
  // The code alone; the test adds the line number when it builds the expected text.
  uint32_t badCode;
};
// Runs parallel to typeNames, so entry i belongs to type i and both arrays must change together.
// Several bad values are lists that end inside an element: in "[ 1 2 ]" for MFVec3f the reader
// meets the bracket where the third float should be. Among the good ones, NULL counts as an
// element of a node list and the unquoted b as an element of a string list, which makes both
// counts 2.
const Sample samples[vrmlFieldTypeCount] = {
    {"1 2 3", 1, "1 2 x", 0x800008A2u},
    {"0 1 0 1.5", 1, "0 1 0 x", 0x800008A2u},
    {"0.5", 1, "TRUE", 0x800008A2u},
    {"0.1 0.2 0.3", 1, "0.1 x 0.3", 0x800008A2u},
    {"-7", 1, "1.5", 0x800008A1u},
    {"Group {}", 1, "TRUE", 0x8000089Cu},  // any other token is read as a ROUTE keyword
    {"\"text\"", 1, "[", 0x800008A3u},
    {"1 2", 1, "1 x", 0x800008A2u},
    {"TRUE", 1, "1", 0x800008A0u},
    {"2.5", 1, "x", 0x800008A2u},
    {"1 1 1 255", 1, "1 x", 0x800008A1u},
    {"[ 1 2 3, 4 5 6 ]", 2, "[ 1 2 ]", 0x800008A2u},
    {"[ 0 1 0 1 ]", 1, "[ 0 1 0 ]", 0x800008A2u},
    {"[ 1 2 ]", 2, "[ TRUE ]", 0x800008A2u},
    {"[ 1 0 0 ]", 1, "[ 1 0 ]", 0x800008A2u},
    {"[ 1 -1 ]", 2, "[ 1.5 ]", 0x800008A1u},
    {"[ Group {} NULL ]", 2, "[ TRUE ]", 0x8000089Cu},
    {"[ \"a\" b ]", 2, "[ { ]", 0x800008A3u},
    {"[ 1 2, 3 4 ]", 2, "[ 1 ]", 0x800008A2u},
};

// Turns a type name from a row into the index shared by typeNames and samples, by linear search.
// An unknown name gives -1, which equals no type in the node table, so a misspelt row shows up in
// EveryRowAsListed.
int typeNumber(const std::string& name) {
  for (uint32_t i = 0; i < vrmlFieldTypeCount; ++i)
    if (name == typeNames[i]) return int(i);
  return -1;
}

// Checks the table in both directions: number to name and fields through vrmlNodeTable, and name
// back to number or slot through the two lookup functions.
TEST(Vrml2NodeTable, EveryRowAsListed) {
  // Catches a type added to the table without a row here, which the loop below would not notice.
  ASSERT_EQ(sizeof rows / sizeof rows[0], size_t(vrmlBuiltinNodeTypeCount));
  for (const Row& row : rows) {
    // Stops the test before a row number past the end is used as an index.
    ASSERT_LT(row.number, int(vrmlBuiltinNodeTypeCount));
    const VrmlNodeDescription& d = vrmlNodeTable[row.number];
    EXPECT_STREQ(d.name, row.type);
    EXPECT_EQ(lookupVrmlNodeType(row.type, strlen(row.type)), row.number);
    std::vector<Field> fields = fieldsOf(row.fields);
    // Has to be an ASSERT, because the loop below indexes the table's fields by the row's count.
    ASSERT_EQ(d.fieldCount, fields.size()) << row.type;
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_STREQ(d.fields[i].name, fields[i].name.c_str()) << row.type << " slot " << i;
      EXPECT_EQ(int(d.fields[i].type), typeNumber(fields[i].type)) << row.type << "." << fields[i].name;
      // The way back: the name must lead to the slot it was listed in, so a lookup that finds
      // another slot fails even when the table itself is right.
      EXPECT_EQ(lookupVrmlField(uint8_t(row.number), fields[i].name.data(), fields[i].name.size()), int(i))
          << row.type << "." << fields[i].name;
    }
  }
}

// Near misses must give -1: another case, one letter too few or too many, a trailing space and the
// empty word.
TEST(Vrml2NodeTable, NamesMatchExactlyAndCaseSensitively) {
  for (const char* word : {"transform", "TRANSFORM", "Transfor", "Transforms", "Shape ", ""})
    EXPECT_EQ(lookupVrmlNodeType(word, strlen(word)), -1) << word;
  const std::string children = "children";
  EXPECT_EQ(lookupVrmlField(uint8_t(VrmlNodeType::Transform), "Children", 8), -1);
  // The same characters with length 7 spell "childre". The lookup has to respect the given length
  // and not read on to the end of the string, where it would find a match.
  EXPECT_EQ(lookupVrmlField(uint8_t(VrmlNodeType::Transform), children.data(), 7), -1);
  // The number that marks a prototype instance has no built-in fields, so even a common field name
  // is not found.
  EXPECT_EQ(lookupVrmlField(vrmlPrototypeInstance, children.data(), children.size()), -1);
}

// Each field of each type is read with its own type: a value of that type loads into the
// slot of that number with count 1 (SF) or the element count (MF); a value the type's reader
// refuses fails with the reader's error; a field of another row fails as not found.
TEST(Vrml2NodeTable, TheParserReadsEveryFieldWithItsType) {
  // Every field gets a file of its own with just that field set, for example "Sphere { radius 0.5
  // }", followed by a second file with the refused value.
  for (const Row& row : rows) {
    std::vector<Field> fields = fieldsOf(row.fields);
    for (size_t i = 0; i < fields.size(); ++i) {
      int type = typeNumber(fields[i].type);
      const Sample& sample = samples[type];
      std::string what = std::string(row.type) + "." + fields[i].name;
      Vrml2Parse good(vrml2(std::string(row.type) + " { " + fields[i].name + " " + sample.good + " }\n"), false);
      // The checks below read the root node, so a failed parse has to end the test here.
      ASSERT_TRUE(good.parsed) << what << " " << good.codes();
      EXPECT_EQ(good.codes(), "") << what;
      ASSERT_EQ(good.scene.rootCount, 1u) << what;
      const VrmlNode* node = good.scene.roots[0];
      EXPECT_EQ(node->type, uint8_t(row.number));
      ASSERT_EQ(node->fieldCount, fields.size());
      // Looks at all slots and not just the one written: a slot whose field was not given has
      // count -1, so a value stored in a wrong slot, or in two, fails. For Cone.height slot 1 must
      // show 1 and the other three -1.
      for (size_t j = 0; j < fields.size(); ++j) {
        int32_t expected = -1;
        if (j == i) expected = sample.elements;
        int32_t count = node->slots[j].count;  // a packed field: copied, not bound
        EXPECT_EQ(count, expected) << what << " slot " << j;
      }
      // SFTime keeps the double, SFFloat a float (MovieTexture.duration_changed is a float).
      if (type == SFTime) {
        // The slot holds the value as raw bytes, so it is copied out at the width of its type. The
        // samples 2.5 and 0.5 have exact binary forms, which lets the comparisons ask for
        // equality.
        double value;
        memcpy(&value, node->slots[i].value, 8);
        EXPECT_EQ(value, 2.5) << what;
      }
      if (type == SFFloat) {
        float value;
        memcpy(&value, node->slots[i].value, 4);
        EXPECT_EQ(value, 0.5f) << what;
      }
      Vrml2Parse bad(vrml2(std::string(row.type) + " { " + fields[i].name + " " + sample.bad + " }\n"), false);
      EXPECT_FALSE(bad.parsed) << what;
      char code[16];
      // Eight hexadecimal digits, "@2" and the terminating zero take 11 bytes, which fit in the
      // buffer. A refused float gives "800008A2@2".
      snprintf(code, sizeof code, "%08X@2", sample.badCode);
      // Comparing the full text also requires that the refused value produces this one code and no
      // further messages.
      EXPECT_EQ(bad.codes(), code) << what << " " << sample.bad;
    }
  }
}

// The names tried are real fields of some types, so this shows that lookup is bound to the node's
// own type. Sphere lists none of the four and is tried with all of them; ImageTexture lists url
// and is tried with the other three.
TEST(Vrml2NodeTable, NoTypeTakesAFieldOutsideItsRow) {
  // "key" belongs to the interpolators only; "url" to the nodes that list it.
  for (const Row& row : rows) {
    std::vector<Field> fields = fieldsOf(row.fields);
    for (const char* name : {"key", "url", "children", "duration_changed"}) {
      bool listed = false;
      for (const Field& f : fields) listed |= f.name == name;
      // A type that does have the field is skipped here; TheParserReadsEveryFieldWithItsType
      // covers it.
      if (listed) continue;
      Vrml2Parse parse(vrml2(std::string(row.type) + " {\n" + name + " 1 }\n"), false);
      EXPECT_FALSE(parse.parsed) << row.type << "." << name;
      EXPECT_EQ(parse.codes(), "800008AA@3") << row.type << "." << name;
    }
  }
}
}  // namespace
