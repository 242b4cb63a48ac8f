// The VRML 1.0 node types as files name them: number, name and fields in slot order with
// their types, the name tables behind the descriptors, and the words of every enumeration.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "formats/vrml/vrml1_node_table.h"
#include "formats/vrml/vrml_values.h"

namespace {
// One expected row, spelled out here so that the tables under test are compared with something
// other than themselves. `number` is at once the index into vrmlV1NodeTable and vrmlV1Descriptors
// and the result of the name lookup.
struct NodeType {
  uint32_t number;
  const char* name;
  const char* fields;  // "name Type, name Type, ..." in slot order
};
// The order of the fields matters as much as their names: the position in the list is the slot
// number the parser stores a value under. For Cylinder, "parts" is slot 0, "radius" 1 and "height"
// 2. An empty string means a type without fields, such as Group. A new built-in type needs a row
// here, or the count check in the first test fails.
constexpr NodeType nodeTypes[] = {
    {0, "Separator", "renderCulling SFEnum, renderCaching SFEnum, boundingBoxCaching SFEnum, directVizCaching SFEnum, pickCulling SFEnum"},
    {1, "IndexedFaceSet", "coordIndex MFLong, materialIndex MFLong, normalIndex MFLong, textureCoordIndex MFLong"},
    {2, "Coordinate3", "point MFVec3f"},
    {3, "Normal", "vector MFVec3f"},
    {4, "NormalBinding", "value SFEnum"},
    {5, "ShapeHints", "vertexOrdering SFEnum, shapeType SFEnum, faceType SFEnum, creaseAngle SFFloat"},
    {6, "Material", "ambientColor MFColor, diffuseColor MFColor, specularColor MFColor, emissiveColor MFColor, shininess MFFloat, transparency MFFloat"},
    {7, "Info", "string SFString"},
    {8, "MatrixTransform", "matrix SFMatrix"},
    {9, "Transform", "translation SFVec3f, rotation SFRotation, scaleFactor SFVec3f, scaleOrientation SFRotation, center SFVec3f"},
    {10, "MaterialBinding", "value SFEnum"},
    {11, "TextureCoordinate2", "point MFVec2f"},
    {12, "Translation", "translation SFVec3f"},
    {13, "Texture2", "filename SFString, image SFImage, wrapS SFEnum, wrapT SFEnum"},
    {14, "Texture2Transform", "translation SFVec2f, rotation SFFloat, scaleFactor SFVec2f, center SFVec2f"},
    {15, "__root__", ""},
    {16, "IndexedLineSet", "coordIndex MFLong, materialIndex MFLong, normalIndex MFLong, textureCoordIndex MFLong"},
    {17, "Group", ""},
    {18, "Rotation", "rotation SFRotation"},
    {19, "Cube", "width SFFloat, height SFFloat, depth SFFloat"},
    {20, "Cylinder", "parts SFBitMask, radius SFFloat, height SFFloat"},
    {21, "TransformSeparator", ""},
    {22, "Sphere", "radius SFFloat"},
    {23, "Scale", "scaleFactor SFVec3f"},
    {24, "WWWInline", "name SFString, bboxSize SFVec3f, bboxCenter SFVec3f"},
    {25, "PointLight", "on SFBool, intensity SFFloat, color SFColor, location SFVec3f"},
    {26, "DirectionalLight", "on SFBool, intensity SFFloat, color SFColor, direction SFVec3f"},
    {27, "PerspectiveCamera", "position SFVec3f, orientation SFRotation, focalDistance SFFloat, heightAngle SFFloat, aspectRatio SFFloat, nearDistance SFFloat, farDistance SFFloat"},
    {28, "Cone", "parts SFBitMask, bottomRadius SFFloat, height SFFloat"},
    {29, "Switch", "whichChild SFLong"},
    {30, "LOD", "range MFFloat, center SFVec3f"},
    {31, "WWWAnchor", "name SFString, description SFString, map SFEnum, renderCulling SFEnum"},
    {32, "SpotLight", "on SFBool, intensity SFFloat, color SFColor, location SFVec3f, direction SFVec3f, dropOffRate SFFloat, cutOffAngle SFFloat"},
    {33, "AsciiText", "string MFString, spacing SFFloat, justification SFEnum, width MFFloat"},
    {34, "PointSet", "startIndex SFLong, numPoints SFLong"},
    {35, "FontStyle", "size SFFloat, family SFEnum, style SFBitMask"},
    {36, "OrthographicCamera", "position SFVec3f, orientation SFRotation, focalDistance SFFloat, height SFFloat, aspectRatio SFFloat, nearDistance SFFloat, farDistance SFFloat"},
    {37, "BaseColor", "rgb MFColor"},
    {38, "TriangleStripSet", "numVertices MFLong"},
    {39, "Callback", ""},
    {40, "LevelOfDetail", "screenArea MFFloat"},
    {41, "DrawStyle", "style SFEnum, pointSize SFFloat, lineWidth SFFloat, linePattern SFLong, linePatternScaleFactor SFLong"},
    {42, "FaceSet", "numVertices MFLong"},
    {43, "RotationXYZ", "axis SFString, angle SFFloat"},
    {44, "TextureCoordinateBinding", "value SFEnum"},
    {45, "BackgroundColor", "rgb SFColor, string SFString"},
    {46, "BackgroundImage", "string SFString"},
    {47, "LightModel", "model SFString"},
    {48, "Environment", "ambientIntensity SFFloat, ambientColor SFColor, attenuation SFColor, fogType SFEnum, fogColor SFColor, fogVisibility SFFloat"},
};

struct Field {
  std::string name, type;
};
// Reads blank-separated pairs, so the comma arrives stuck to the type and is cut off there:
// "radius SFFloat, height SFFloat" is read as "radius", "SFFloat,", "height", "SFFloat". An empty
// list gives no fields.
std::vector<Field> fieldsOf(const char* list) {
  std::vector<Field> fields;
  std::istringstream in(list);
  std::string name, type;
  while (in >> name >> type) {
    if (!type.empty() && type.back() == ',') type.pop_back();
    fields.push_back({name, type});
  }
  return fields;
}
}  // namespace

TEST(Vrml1NodeTypes, NumbersNamesFieldsAndTypes) {
  // The rows run from 0 to 48, so the count must be 49. ASSERT, because the numbers below are used
  // as indexes into the tables under test.
  ASSERT_EQ(sizeof nodeTypes / sizeof nodeTypes[0], size_t(vrmlV1BuiltinTypeCount));
  for (const NodeType& expected : nodeTypes) {
    const VrmlV1NodeRow& row = vrmlV1NodeTable[expected.number];
    EXPECT_STREQ(row.name, expected.name);
    // The lookup takes a length with the name, as names in a file have no terminator.
    EXPECT_EQ(lookupVrmlV1NodeType(expected.name, std::string(expected.name).size()), expected.number);
    std::vector<Field> fields = fieldsOf(expected.fields);
    // Must hold before the loop, which indexes the row's fields by the expected count.
    ASSERT_EQ(row.fieldCount, fields.size()) << expected.name;
    const VrmlV1NodeDescriptor& descriptor = vrmlV1Descriptors[expected.number];
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_STREQ(row.fields[i].name, fields[i].name.c_str()) << expected.name;
      int type = lookupVrmlV1FieldType(fields[i].type.data(), fields[i].type.size());
      // A type name unknown to the lookup gives -1 and stops here, before it could be compared
      // with a descriptor's type.
      ASSERT_GE(type, 0) << fields[i].type;
      EXPECT_EQ(int(descriptor.types[i]), type) << expected.name << "." << fields[i].name;
      // Goes the other way, from the name to the slot, through the descriptor's packed name table.
      EXPECT_EQ(lookupVrmlV1Field(&descriptor, fields[i].name.data(), fields[i].name.size()), int(i));
    }
  }
  // Custom nodes take the first number after the built-in types.
  EXPECT_EQ(vrmlV1CustomNode, 49);
}

// Rebuilds each packed name table from the expected fields and compares it byte for byte, padding
// included.
TEST(Vrml1NodeTypes, NameTablesArePaddedToFourBytesAndEndInFourZeros) {
  for (const NodeType& expected : nodeTypes) {
    std::string bytes;
    for (const Field& field : fieldsOf(expected.fields)) {
      bytes += field.name;
      // "width" has 5 letters and gets 3 zeros, 8 bytes in all; "rotation" has 8 and gets 4, which
      // makes 12. A name is thus followed by at least one zero.
      bytes.append(4 - field.name.size() % 4, '\0');  // a multiple of four gets four
    }
    // Four zeros where the next name would begin end the table; for a type without fields they are
    // the whole table.
    bytes.append(4, '\0');
    const VrmlV1NodeDescriptor& descriptor = vrmlV1Descriptors[expected.number];
    // The length is given because the table has zeros inside, where a plain C string would stop.
    EXPECT_EQ(std::string(descriptor.names, bytes.size()), bytes) << expected.name;
  }
}

TEST(Vrml1NodeTypes, FieldTypeNamesAndEnumerationWords) {
  // A type's position in this list is its number, so the order is part of what is tested.
  const char* typeNames[] = {"SFLong",  "SFFloat", "SFString", "SFVec2f", "SFVec3f",  "SFColor",
                             "SFBool",  "SFRotation", "SFEnum", "SFMatrix", "SFImage", "MFLong",
                             "MFFloat", "MFString", "MFVec2f", "MFVec3f",  "MFColor",  "SFBitMask"};
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(lookupVrmlV1FieldType(typeNames[i], std::string(typeNames[i]).size()), i) << typeNames[i];
  // SFInt32 is the VRML 2.0 name for an integer and is not known here. "SFLon" shows that the
  // beginning of a name is not enough.
  EXPECT_EQ(lookupVrmlV1FieldType("SFInt32", 7), -1);
  EXPECT_EQ(lookupVrmlV1FieldType("SFLon", 5), -1);

  // Joins the words with single blanks, none before the first, so that one comparison covers both
  // spelling and order.
  auto words = [](const char* const* list, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + std::string(list[i]);
    return out;
  };
  // A word's place in its list is the value the lookup returns, so the order matters: DEFAULT is 0
  // and PER_VERTEX_INDEXED is 7.
  EXPECT_EQ(words(vrmlV1BindingWords, 8),
            "DEFAULT OVERALL PER_PART PER_PART_INDEXED PER_FACE PER_FACE_INDEXED PER_VERTEX PER_VERTEX_INDEXED");
  EXPECT_EQ(words(vrmlV1VertexOrderingWords, 3), "COUNTERCLOCKWISE UNKNOWN_ORDERING CLOCKWISE");
  EXPECT_EQ(words(vrmlV1ShapeTypeWords, 2), "SOLID UNKNOWN_SHAPE_TYPE");
  EXPECT_EQ(words(vrmlV1WrapWords, 2), "REPEAT CLAMP");
  EXPECT_EQ(lookupVrmlV1Word(TextSlice{"CLAMP", 5}, vrmlV1WrapWords), 1);
  // Only the whole word matches: one letter less or one more gives -1.
  EXPECT_EQ(lookupVrmlV1Word(TextSlice{"CLAM", 4}, vrmlV1WrapWords), -1);
  EXPECT_EQ(lookupVrmlV1Word(TextSlice{"CLAMPS", 6}, vrmlV1WrapWords), -1);
}
