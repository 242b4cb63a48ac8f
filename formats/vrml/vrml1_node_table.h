// The built-in VRML 1.0 node types (numbered by their row) and their fields in slot order,
// with the enumeration words the mesh conversion gives meaning to. Types 37-48 are extension
// nodes of other VRML 1.0 dialects; they parse like the standard ones.
#pragma once
#include <cstdint>
#include "formats/vrml/vrml1_scene.h"
#include "formats/vrml/vrml_values.h"

// The numeric value of each type is its row in vrmlV1NodeTable and its index in vrmlV1Descriptors,
// so all three must keep the same order. A type inserted in the middle of only one of them would
// silently give later nodes the fields of their neighbours.
enum class VrmlV1NodeType : uint8_t {
  Separator, IndexedFaceSet, Coordinate3, Normal, NormalBinding, ShapeHints, Material, Info,
  MatrixTransform, Transform, MaterialBinding, TextureCoordinate2, Translation, Texture2,
  Texture2Transform, Root, IndexedLineSet, Group, Rotation, Cube, Cylinder, TransformSeparator,
  Sphere, Scale, WWWInline, PointLight, DirectionalLight, PerspectiveCamera, Cone, Switch, LOD,
  WWWAnchor, SpotLight, AsciiText, PointSet, FontStyle, OrthographicCamera, BaseColor,
  TriangleStripSet, Callback, LevelOfDetail, DrawStyle, FaceSet, RotationXYZ,
  TextureCoordinateBinding, BackgroundColor, BackgroundImage, LightModel, Environment,
};
// Has to match the number of enumerators above; it sizes the node table and the descriptor array
// and bounds the type lookup.
inline constexpr uint32_t vrmlV1BuiltinTypeCount = 49;
// The first number behind the built-in rows, so it has to grow together with the count above.
inline constexpr uint8_t vrmlV1CustomNode = 49;

// One field of a node. Its position in the node's array is its slot number, and its type decides
// how the parser reads the value.
struct VrmlV1FieldRow {
  const char* name;
  VrmlV1FieldType type;
};
// One node type as files spell it. With a fieldCount of 0 the fields pointer is null and must not
// be followed.
struct VrmlV1NodeRow {
  const char* name;
  const VrmlV1FieldRow* fields;
  uint8_t fieldCount;
};

namespace vrml1_rows {
// Each row list becomes a constant array named after its node, which V1_NODE later finds by that
// name. Renaming a field changes which files parse, and makes vrmlV1FieldSlot answer -1 for the
// old name.
#define V1_ROW(name) inline constexpr VrmlV1FieldRow name[] =
// All five fields are enumerations, kept as words when read; like every field here they need a
// row, since an unknown field name ends the parse.
V1_ROW(Separator){{"renderCulling", V1SFEnum}, {"renderCaching", V1SFEnum}, {"boundingBoxCaching", V1SFEnum}, {"directVizCaching", V1SFEnum}, {"pickCulling", V1SFEnum}};
V1_ROW(IndexedFaceSet){{"coordIndex", V1MFLong}, {"materialIndex", V1MFLong}, {"normalIndex", V1MFLong}, {"textureCoordIndex", V1MFLong}};
V1_ROW(Coordinate3){{"point", V1MFVec3f}};
V1_ROW(Normal){{"vector", V1MFVec3f}};
// The single "value" field sits in slot 0, as it does in MaterialBinding and
// TextureCoordinateBinding.
V1_ROW(NormalBinding){{"value", V1SFEnum}};
V1_ROW(ShapeHints){{"vertexOrdering", V1SFEnum}, {"shapeType", V1SFEnum}, {"faceType", V1SFEnum}, {"creaseAngle", V1SFFloat}};
// Every field is a multiple-value type, colours and numbers alike, so a node can carry a whole
// list of materials.
V1_ROW(Material){{"ambientColor", V1MFColor}, {"diffuseColor", V1MFColor}, {"specularColor", V1MFColor}, {"emissiveColor", V1MFColor}, {"shininess", V1MFFloat}, {"transparency", V1MFFloat}};
V1_ROW(Info){{"string", V1SFString}};
V1_ROW(MatrixTransform){{"matrix", V1SFMatrix}};
V1_ROW(Transform){{"translation", V1SFVec3f}, {"rotation", V1SFRotation}, {"scaleFactor", V1SFVec3f}, {"scaleOrientation", V1SFRotation}, {"center", V1SFVec3f}};
V1_ROW(MaterialBinding){{"value", V1SFEnum}};
V1_ROW(TextureCoordinate2){{"point", V1MFVec2f}};
V1_ROW(Translation){{"translation", V1SFVec3f}};
V1_ROW(Texture2){{"filename", V1SFString}, {"image", V1SFImage}, {"wrapS", V1SFEnum}, {"wrapT", V1SFEnum}};
// Shares three field names with Transform but not their types: here the rotation is one number and
// the vectors have two components. A type therefore belongs to a node's field, not to a field
// name.
V1_ROW(Texture2Transform){{"translation", V1SFVec2f}, {"rotation", V1SFFloat}, {"scaleFactor", V1SFVec2f}, {"center", V1SFVec2f}};
// The same names, types and slots as IndexedFaceSet.
V1_ROW(IndexedLineSet){{"coordIndex", V1MFLong}, {"materialIndex", V1MFLong}, {"normalIndex", V1MFLong}, {"textureCoordIndex", V1MFLong}};
V1_ROW(Rotation){{"rotation", V1SFRotation}};
V1_ROW(Cube){{"width", V1SFFloat}, {"height", V1SFFloat}, {"depth", V1SFFloat}};
V1_ROW(Cylinder){{"parts", V1SFBitMask}, {"radius", V1SFFloat}, {"height", V1SFFloat}};
V1_ROW(Sphere){{"radius", V1SFFloat}};
V1_ROW(Scale){{"scaleFactor", V1SFVec3f}};
V1_ROW(WWWInline){{"name", V1SFString}, {"bboxSize", V1SFVec3f}, {"bboxCenter", V1SFVec3f}};
V1_ROW(PointLight){{"on", V1SFBool}, {"intensity", V1SFFloat}, {"color", V1SFColor}, {"location", V1SFVec3f}};
// Differs from PointLight only in slot 3, which holds a direction in place of a location.
V1_ROW(DirectionalLight){{"on", V1SFBool}, {"intensity", V1SFFloat}, {"color", V1SFColor}, {"direction", V1SFVec3f}};
V1_ROW(PerspectiveCamera){{"position", V1SFVec3f}, {"orientation", V1SFRotation}, {"focalDistance", V1SFFloat}, {"heightAngle", V1SFFloat}, {"aspectRatio", V1SFFloat}, {"nearDistance", V1SFFloat}, {"farDistance", V1SFFloat}};
V1_ROW(Cone){{"parts", V1SFBitMask}, {"bottomRadius", V1SFFloat}, {"height", V1SFFloat}};
V1_ROW(Switch){{"whichChild", V1SFLong}};
V1_ROW(LOD){{"range", V1MFFloat}, {"center", V1SFVec3f}};
V1_ROW(WWWAnchor){{"name", V1SFString}, {"description", V1SFString}, {"map", V1SFEnum}, {"renderCulling", V1SFEnum}};
V1_ROW(SpotLight){{"on", V1SFBool}, {"intensity", V1SFFloat}, {"color", V1SFColor}, {"location", V1SFVec3f}, {"direction", V1SFVec3f}, {"dropOffRate", V1SFFloat}, {"cutOffAngle", V1SFFloat}};
// This "string" holds several strings, whereas the field of the same name in Info holds one.
V1_ROW(AsciiText){{"string", V1MFString}, {"spacing", V1SFFloat}, {"justification", V1SFEnum}, {"width", V1MFFloat}};
V1_ROW(PointSet){{"startIndex", V1SFLong}, {"numPoints", V1SFLong}};
V1_ROW(FontStyle){{"size", V1SFFloat}, {"family", V1SFEnum}, {"style", V1SFBitMask}};
// Matches PerspectiveCamera slot for slot except for slot 3, which is a height and not an angle.
V1_ROW(OrthographicCamera){{"position", V1SFVec3f}, {"orientation", V1SFRotation}, {"focalDistance", V1SFFloat}, {"height", V1SFFloat}, {"aspectRatio", V1SFFloat}, {"nearDistance", V1SFFloat}, {"farDistance", V1SFFloat}};
V1_ROW(BaseColor){{"rgb", V1MFColor}};
V1_ROW(TriangleStripSet){{"numVertices", V1MFLong}};
V1_ROW(LevelOfDetail){{"screenArea", V1MFFloat}};
V1_ROW(DrawStyle){{"style", V1SFEnum}, {"pointSize", V1SFFloat}, {"lineWidth", V1SFFloat}, {"linePattern", V1SFLong}, {"linePatternScaleFactor", V1SFLong}};
V1_ROW(FaceSet){{"numVertices", V1MFLong}};
// The axis is typed as a string, not as a vector.
V1_ROW(RotationXYZ){{"axis", V1SFString}, {"angle", V1SFFloat}};
V1_ROW(TextureCoordinateBinding){{"value", V1SFEnum}};
V1_ROW(BackgroundColor){{"rgb", V1SFColor}, {"string", V1SFString}};
V1_ROW(BackgroundImage){{"string", V1SFString}};
V1_ROW(LightModel){{"model", V1SFString}};
// Attenuation is typed as a colour, so it is read the way the two real colours are.
V1_ROW(Environment){{"ambientIntensity", V1SFFloat}, {"ambientColor", V1SFColor}, {"attenuation", V1SFColor}, {"fogType", V1SFEnum}, {"fogColor", V1SFColor}, {"fogVisibility", V1SFFloat}};
#undef V1_ROW
}  // namespace vrml1_rows

// Uses one identifier both as the spelling in files and as the name of the row array, so the two
// cannot differ. The field count comes from the array size and must fit in 8 bits.
#define V1_NODE(name) {#name, vrml1_rows::name, sizeof(vrml1_rows::name) / sizeof(VrmlV1FieldRow)}
// Takes the name as a string because there is no row array to refer to, and because the root's
// spelling differs from its enumerator.
#define V1_BARE(name) {name, nullptr, 0}
// Too many rows fail to compile, but too few would leave entries with null names at the end, so
// the count has to be changed together with the rows.
inline constexpr VrmlV1NodeRow vrmlV1NodeTable[vrmlV1BuiltinTypeCount] = {
    V1_NODE(Separator), V1_NODE(IndexedFaceSet), V1_NODE(Coordinate3), V1_NODE(Normal), V1_NODE(NormalBinding),
    V1_NODE(ShapeHints), V1_NODE(Material), V1_NODE(Info), V1_NODE(MatrixTransform), V1_NODE(Transform),
    V1_NODE(MaterialBinding), V1_NODE(TextureCoordinate2), V1_NODE(Translation), V1_NODE(Texture2),
    V1_NODE(Texture2Transform), V1_BARE("__root__"), V1_NODE(IndexedLineSet), V1_BARE("Group"), V1_NODE(Rotation),
    V1_NODE(Cube), V1_NODE(Cylinder), V1_BARE("TransformSeparator"), V1_NODE(Sphere), V1_NODE(Scale),
    V1_NODE(WWWInline), V1_NODE(PointLight), V1_NODE(DirectionalLight), V1_NODE(PerspectiveCamera), V1_NODE(Cone),
    V1_NODE(Switch), V1_NODE(LOD), V1_NODE(WWWAnchor), V1_NODE(SpotLight), V1_NODE(AsciiText), V1_NODE(PointSet),
    V1_NODE(FontStyle), V1_NODE(OrthographicCamera), V1_NODE(BaseColor), V1_NODE(TriangleStripSet),
    V1_BARE("Callback"), V1_NODE(LevelOfDetail), V1_NODE(DrawStyle), V1_NODE(FaceSet), V1_NODE(RotationXYZ),
    V1_NODE(TextureCoordinateBinding), V1_NODE(BackgroundColor), V1_NODE(BackgroundImage), V1_NODE(LightModel),
    V1_NODE(Environment),
};
#undef V1_NODE
#undef V1_BARE

// The slot of a field of a built-in type, resolved at compile time; -1 when there is none.
constexpr int vrmlV1FieldSlot(VrmlV1NodeType type, const char* field) {
  // The type must be a built-in one, as custom nodes have no row here. For Material,
  // "transparency" gives slot 5.
  const VrmlV1NodeRow& row = vrmlV1NodeTable[uint8_t(type)];
  for (int i = 0; i < row.fieldCount; ++i)
    if (sameVrmlName(row.fields[i].name, field)) return i;
  return -1;
}

// The descriptors of the built-in types (padded name tables built from the rows above).
extern const VrmlV1NodeDescriptor vrmlV1Descriptors[vrmlV1BuiltinTypeCount];

// The row number of a node type name (exact, case-sensitive), or vrmlV1CustomNode.
uint8_t lookupVrmlV1NodeType(const char* bytes, uint64_t length);
// The field index of a name in a descriptor's name table, or -1.
int lookupVrmlV1Field(const VrmlV1NodeDescriptor* descriptor, const char* bytes, uint64_t length);
// Bytes of a padded name table for names of these lengths (the four closing zeros included).
inline constexpr uint64_t paddedNameBytes(uint64_t length) { return (length / 4 + 1) * 4; }

// Enumeration words in value order, for the mesh conversion; -1 when the word is not listed.
inline constexpr const char* vrmlV1BindingWords[] = {"DEFAULT",  "OVERALL",          "PER_PART",   "PER_PART_INDEXED",
                                                     "PER_FACE", "PER_FACE_INDEXED", "PER_VERTEX", "PER_VERTEX_INDEXED"};
// The position is the value handed out: "CLOCKWISE" gives 2. Reordering the words changes what the
// conversion receives.
inline constexpr const char* vrmlV1VertexOrderingWords[] = {"COUNTERCLOCKWISE", "UNKNOWN_ORDERING", "CLOCKWISE"};
inline constexpr const char* vrmlV1ShapeTypeWords[] = {"SOLID", "UNKNOWN_SHAPE_TYPE"};
// "REPEAT" gives 0 and "CLAMP" gives 1.
inline constexpr const char* vrmlV1WrapWords[] = {"REPEAT", "CLAMP"};
int lookupVrmlV1Word(TextSlice word, const char* const* words, uint32_t wordCount);
// Takes the word count from the array itself, so it cannot disagree with the list; for
// vrmlV1WrapWords N is 2.
template <uint32_t N>
inline int lookupVrmlV1Word(TextSlice word, const char* const (&words)[N]) {
  // Three arguments select the plain function above, so this does not call itself.
  return lookupVrmlV1Word(word, words, N);
}
