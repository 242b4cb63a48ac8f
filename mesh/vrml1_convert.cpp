/*
 * Converts a parsed VRML 1 scene to a MeshScene by a recursive walk. convertNode guards depth and
 * visits and convertNodeOfType picks the handler: property nodes change the top of the state or
 * transform stack, shapes read it to build a mesh, and scopes push and pop it. convertChildren
 * gathers what the children made and makeNode wraps it, so nodes come into being from the leaves
 * up; listPreOrder numbers and lists them afterwards. False from a step ends the whole conversion,
 * which is why failing paths leave the stacks, depth and visibility as they are.
 */
#include "mesh/vrml1_convert.h"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include "formats/vrml/vrml1_node_table.h"
#include "formats/vrml/vrml1_parser.h"
#include "formats/vrml/vrml1_scene.h"
#include "foundation/numeric.h"
#include "mesh/face_set.h"
#include "mesh/mesh_build.h"
#include "mesh/primitives.h"
#include "mesh/scene_builder.h"
#include "mesh/vrml1_mesh_codes.h"
#include "mesh/vrml_inline.h"

namespace {
using T = VrmlV1NodeType;
namespace code = vrml1_mesh_code;

// The entries of each stack; the walk's own depth limit keeps pushes below it, and every push
// checks it again.
inline constexpr uint32_t stackEntries = 128;
// Outside the range of child indices, and equal to the whichChild value that switchChoice reports
// and passes on.
inline constexpr int32_t allChildrenVisible = -3;

// The property state; internal to the walk, so laid out in natural alignment.
struct Vrml1State {
  // The list pointers lead to the parser's arrays, to copies in the output arena or to the
  // constants below; pushing a state copies the pointers, not the lists.
  const float* coordinates;
  uint32_t coordinateCount;
  const float* normals;
  uint32_t normalCount;
  const float* texCoords;
  uint32_t texCoordCount;
  Vrml1MaterialSource material;
  uint8_t normalBinding;
  uint8_t materialBinding;
  uint32_t materialIndex;
  uint32_t textureIndex;
  uint8_t counterClockwise;
  uint8_t solid;
  float creaseAngle;  // of the last ShapeHints that gave one; 0 keeps made normals flat
};

// The top indices name the current entries, not the number in use: both start at 0 with entry 0
// filled by hand.
struct Context {
  SceneBuilder out;
  TexCoordTransform texTransform;  // not saved by separators
  Vrml1State states[stackEntries];
  AffineTransform transforms[stackEntries];
  uint32_t stateTop;
  uint32_t transformTop;
  TextSlice backgroundColour;  // the last Info named BackgroundColor, for the duplicate check
  bool haveBackgroundColour;
  uint32_t depth;
  // Kept apart from the node list, which stays empty until the walk is over.
  uint32_t nodesMade;
  // Counts nodes entered, including those that make nothing, so subtrees reused inside reused
  // subtrees have a bound on time: 20 levels that each use the one below twice already mean over a
  // million visits.
  uint64_t visits;
  uint64_t visitLimit;
  InlineLoader* inlines;  // the files WWWInline nodes name; null: they are left out
  TextSlice folder;       // of the file being converted, relative to the loaded file's
};

constexpr float originPoint[3] = {0, 0, 0};
constexpr float upNormal[3] = {0, 0, 1};

// Names the top at the moment of the call; a reference taken before a push goes on naming the
// outer entry.
Vrml1State& state(Context* c) { return c->states[c->stateTop]; }
AffineTransform& transform(Context* c) { return c->transforms[c->transformTop]; }
DiagnosticSink* sinkOf(Context* c) { return c->out.sink; }

// ---- field access ------------------------------------------------------------------------

const VrmlV1FieldSlot* slotOf(const VrmlV1Node* node, int index) {
  if (index < 0 || index >= node->fieldCount || !node->slots) return nullptr;
  return &node->slots[index];
}
// The integral_constant makes the compiler look up the field name, so no string search is left for
// run time.
#define V1_FIELD(node, Type, name) \
  slotOf(node, std::integral_constant<int, vrmlV1FieldSlot(VrmlV1NodeType::Type, name)>::value)

// Element count of a list: -1 when absent. A negative count ("~", or a value marked ignored)
// is an absent list, so that no complemented count is ever read as a length.
int64_t listCount(const VrmlV1FieldSlot* slot) { return v1Given(slot) ? slot->count : -1; }
// Merges absent and empty into 0. Where the two differ, as in applyMaterial, listCount must be
// used.
uint32_t entriesOf(const VrmlV1FieldSlot* slot) { return v1Given(slot) ? uint32_t(slot->count) : 0; }

float floatOr(const VrmlV1FieldSlot* slot, float otherwise) { return v1Given(slot) ? v1SlotFloat(*slot) : otherwise; }
// Leaves out untouched when the field is absent, so a caller can put its defaults there first, as
// applyTextureTransform does.
bool floatsOf(const VrmlV1FieldSlot* slot, float* out, int n) {
  if (!v1Given(slot)) return false;
  for (int i = 0; i < n; ++i) out[i] = v1SlotFloat(*slot, i);
  return true;
}
bool textOf(const VrmlV1FieldSlot* slot, TextSlice* out) {
  if (!v1Given(slot)) return false;
  *out = v1SlotText(*slot);
  return true;
}
MeshString meshStringOf(TextSlice text) { return MeshString{text.bytes, text.length}; }
bool isNamed(TextSlice name, const char* text) {
  uint64_t n = 0;
  while (text[n]) ++n;
  return name.length == n && byteCompare(name.bytes, text, n) == 0;
}

// The elements of a list of 4-byte components, aligned for the builders (the parser's arrays
// are heap blocks and so aligned; a copy covers any other case). Null when absent or empty.
template <class Element>
const Element* elementsOf(Context* c, const VrmlV1FieldSlot* slot, uint32_t componentsPerElement, bool* ok) {
  *ok = true;
  // Null with *ok true means no elements; only a failed copy clears *ok, so callers must test *ok
  // and not the pointer.
  uint32_t count = entriesOf(slot);
  if (!count) return nullptr;
  const uint8_t* data = v1SlotElements(*slot);
  if (reinterpret_cast<uintptr_t>(data) % alignof(Element) == 0) return reinterpret_cast<const Element*>(data);
  uint64_t values = uint64_t(count) * componentsPerElement;
  Element* copy = allocateOf<Element>(c->out.arena, values, sinkOf(c));
  if (!copy) {
    *ok = false;
    return nullptr;
  }
  byteCopy(copy, data, values * sizeof(Element));
  return copy;
}

// ---- stacks --------------------------------------------------------------------------------

bool pushState(Context* c) {
  // Tested before the write: the top index can reach 127, the last of 128 entries.
  if (c->stateTop + 1 >= stackEntries) return fail(sinkOf(c), code::nestingTooDeep);
  c->states[c->stateTop + 1] = c->states[c->stateTop];
  ++c->stateTop;
  return true;
}
bool pushTransform(Context* c) {
  if (c->transformTop + 1 >= stackEntries) return fail(sinkOf(c), code::nestingTooDeep);
  // Starts at identity, not at the outer transform: the scope's node later gets the outer one, so
  // copying it here would apply it twice.
  c->transforms[++c->transformTop] = identityTransform();
  return true;
}

// ---- transformations -----------------------------------------------------------------------

// R ← M·R, t ← m·R + t (with the old R): a child point p lands at (p·M + m)·R + t.
void applyAffine(Context* c, const AffineTransform& local) {
  AffineTransform& current = transform(c);
  // Must come before multiplyRows, which overwrites the rows read here. multiplyRows gets
  // current.rows as operand and as result, so it has to allow that overlap.
  Vec3 moved = transformPoint(current, Vec3{local.translation[0], local.translation[1], local.translation[2]});
  multiplyRows(local.rows, current.rows, current.rows);
  current.translation[0] = moved.x;
  current.translation[1] = moved.y;
  current.translation[2] = moved.z;
}

void applyTranslation(Context* c, const VrmlV1FieldSlot* slot) {
  float v[3];
  if (!floatsOf(slot, v, 3)) return;
  AffineTransform local = identityTransform();
  local.translation[0] = v[0], local.translation[1] = v[1], local.translation[2] = v[2];
  applyAffine(c, local);
}

void applyRotation(Context* c, const VrmlV1FieldSlot* slot) {
  float r[4];
  if (!floatsOf(slot, r, 4)) return;
  float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // A zero or non-finite length skips the division, since 0 / 0 would put NaN into the rows.
  if (length > 0 && std::isfinite(length)) r[0] /= length, r[1] /= length, r[2] /= length;
  AffineTransform local = identityTransform();
  rotationRows(r[0], r[1], r[2], r[3], local.rows);
  applyAffine(c, local);
}

void applyScale(Context* c, const VrmlV1FieldSlot* slot) {
  float s[3];
  if (!floatsOf(slot, s, 3)) return;
  AffineTransform& current = transform(c);
  // The same as applyAffine with a diagonal matrix: row i is multiplied by s[i], and the
  // translation stays because the local one is zero.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) current.rows[i][j] *= s[i];
}

void applyTransform(Context* c, const VrmlV1Node* node) {
  float translation[3], rotation[4], scale[3], scaleOrientation[4], center[3];
  bool t = floatsOf(V1_FIELD(node, Transform, "translation"), translation, 3);
  bool r = floatsOf(V1_FIELD(node, Transform, "rotation"), rotation, 4);
  bool s = floatsOf(V1_FIELD(node, Transform, "scaleFactor"), scale, 3);
  bool o = floatsOf(V1_FIELD(node, Transform, "scaleOrientation"), scaleOrientation, 4);
  bool m = floatsOf(V1_FIELD(node, Transform, "center"), center, 3);
  applyAffine(c, composeTransform(t ? translation : nullptr, r ? rotation : nullptr, s ? scale : nullptr,
                                  o ? scaleOrientation : nullptr, m ? center : nullptr));
}

bool applyMatrix(Context* c, const VrmlV1Node* node) {
  const VrmlV1FieldSlot* slot = V1_FIELD(node, MatrixTransform, "matrix");
  if (!v1Given(slot)) return true;
  float m[16];
  byteCopy(m, v1SlotMatrix(*slot), sizeof m);
  // Points are row vectors, so a plain affine matrix ends its rows in 0, 0, 0, 1. Anything else is
  // reported and, if the sink agrees, dropped by the copy below.
  if ((m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) && !warn(sinkOf(c), code::matrixLastColumn)) return false;
  AffineTransform local;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) local.rows[i][j] = m[4 * i + j];
  for (int j = 0; j < 3; ++j) local.translation[j] = m[12 + j];
  applyAffine(c, local);
  return true;
}

void applyTextureTransform(Context* c, const VrmlV1Node* node) {
  float translation[2] = {0, 0}, scale[2] = {1, 1}, center[2] = {0, 0};
  floatsOf(V1_FIELD(node, Texture2Transform, "translation"), translation, 2);
  floatsOf(V1_FIELD(node, Texture2Transform, "scaleFactor"), scale, 2);
  floatsOf(V1_FIELD(node, Texture2Transform, "center"), center, 2);
  CosSin cs = binarySinCos(binaryAngleOfRadians(floatOr(V1_FIELD(node, Texture2Transform, "rotation"), 0)));
  TexCoordTransform& x = c->texTransform;
  x.a[0] = scale[0] * cs.cosine, x.a[1] = scale[0] * cs.sine;
  x.b[0] = -scale[1] * cs.sine, x.b[1] = scale[1] * cs.cosine;
  // The center is a fixed point before the translation is added. With scale 2, center 0.5 and no
  // rotation, c is -0.5, and a coordinate of 0.5 maps to 0.5 * 2 - 0.5 = 0.5. The new transform
  // replaces the old one instead of being combined with it.
  for (int k = 0; k < 2; ++k) x.c[k] = -center[0] * x.a[k] + -center[1] * x.b[k] + center[k] + translation[k];
}

// ---- properties ----------------------------------------------------------------------------

bool applyBinding(Context* c, const VrmlV1FieldSlot* slot, uint8_t* binding) {
  if (!v1Given(slot)) {
    *binding = bindDefault;
    return true;
  }
  int value = lookupVrmlV1Word(v1SlotText(*slot), vrmlV1BindingWords);
  // Unlike the words of ShapeHints and Texture2, an unknown binding stops the conversion. The
  // position in vrmlV1BindingWords is used as the binding code, so the two orders must agree.
  if (value < 0) return fail(sinkOf(c), code::badBinding);
  *binding = uint8_t(value);
  return true;
}

bool applyShapeHints(Context* c, const VrmlV1Node* node) {
  TextSlice word;
  if (textOf(V1_FIELD(node, ShapeHints, "vertexOrdering"), &word)) {
    int value = lookupVrmlV1Word(word, vrmlV1VertexOrderingWords);
    if (value < 0 && !warn(sinkOf(c), code::badVertexOrdering)) return false;
    // Only word 2 means clockwise; an unknown word that the sink lets pass counts as
    // counter-clockwise, and below as not solid.
    state(c).counterClockwise = value == 2 ? 0 : 1;
  }
  if (textOf(V1_FIELD(node, ShapeHints, "shapeType"), &word)) {
    int value = lookupVrmlV1Word(word, vrmlV1ShapeTypeWords);
    if (value < 0 && !warn(sinkOf(c), code::badShapeType)) return false;
    state(c).solid = value == 0 ? 1 : 0;
  }
  // Like the other hints, only a written angle changes the state.
  if (v1Given(V1_FIELD(node, ShapeHints, "creaseAngle")))
    state(c).creaseAngle = floatOr(V1_FIELD(node, ShapeHints, "creaseAngle"), 0.0f);
  return true;
}

// A point, normal or texture coordinate list of the state; `absent` (one element, or none)
// stands in when the field is not given.
bool setList(Context* c, const VrmlV1FieldSlot* slot, uint32_t components, const float* absent,
             const float** elements, uint32_t* count) {
  if (!v1Given(slot)) {
    *elements = absent;
    *count = absent ? 1 : 0;
    return true;
  }
  bool ok;
  *elements = elementsOf<float>(c, slot, components, &ok);
  *count = *elements ? uint32_t(slot->count) : 0;
  return ok;
}

struct ListRule {
  float single;  // the record's value when the list has many entries
  float absent[3];
  int components;
};
// ambient, diffuse, specular, emissive, shininess, transparency
constexpr ListRule materialRules[6] = {
    {1, {0.2f, 0.2f, 0.2f}, 3}, {1, {0.8f, 0.8f, 0.8f}, 3}, {1, {0, 0, 0}, 3},
    {1, {0, 0, 0}, 3},          {1, {0.2f, 0, 0}, 1},       {0, {0, 0, 0}, 1},
};

// Each field is handled by its count: -1 (absent) takes the rule's default, 0 gives zeros, 1 goes
// into the record, and more go to the state's source, where vrml1MaterialColourFunction picks one
// for a part. For the colours of a lit material, record and source split the work: the side that
// does not hold the values holds a neutral 1.
bool applyMaterial(Context* c, const VrmlV1Node* node) {
  float values[6][3];
  int64_t counts[6];
  Vrml1MaterialSource& source = state(c).material;
  for (uint32_t k = 0; k < 6; ++k) {
    // Field k must be slot k of the node table, in the order of materialRules.
    const VrmlV1FieldSlot* slot = slotOf(node, int(k));
    const ListRule& rule = materialRules[k];
    counts[k] = listCount(slot);
    // Clears what an earlier Material node left, since a new one replaces it as a whole.
    source.counts[k] = 0;
    source.lists[k] = nullptr;
    for (int i = 0; i < 3; ++i) values[k][i] = rule.absent[i];
    if (counts[k] == 0) {
      values[k][0] = values[k][1] = values[k][2] = 0;
    } else if (counts[k] == 1) {
      byteCopy(values[k], v1SlotElements(*slot), 4 * rule.components);
    } else if (counts[k] > 1) {
      bool ok;
      const float* list = elementsOf<float>(c, slot, rule.components, &ok);
      if (!ok) return false;
      values[k][0] = values[k][1] = values[k][2] = rule.single;
      source.counts[k] = uint32_t(counts[k]);
      source.lists[k] = list;
    }
  }
  MeshMaterial material{};
  material.kind = meshMaterialGiven;
  // Ambient, diffuse and specular must be written as empty lists; leaving them out gives -1 and
  // keeps the material lit. Emissive may be absent, because -1 also differs from 0.
  bool emissiveOnly = counts[vrml1Ambient] == 0 && counts[vrml1Diffuse] == 0 && counts[vrml1Specular] == 0 &&
                      counts[vrml1Emissive] != 0;
  if (emissiveOnly) {
    material.kind = meshMaterialUnlit;
    // A shininess list could still be set from the loop above; without it the colour function
    // falls back to its starting value.
    for (uint32_t k : {vrml1Ambient, vrml1Diffuse, vrml1Specular, vrml1Shininess}) {
      source.counts[k] = 0;
      source.lists[k] = nullptr;
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      material.ambient[i] = values[vrml1Ambient][i];
      material.diffuse[i] = values[vrml1Diffuse][i];
      material.specular[i] = values[vrml1Specular][i];
    }
    material.shininess = values[vrml1Shininess][0];
  }
  for (int i = 0; i < 3; ++i) material.emissive[i] = values[vrml1Emissive][i];
  material.transparency = values[vrml1Transparency][0];
  uint32_t index = appendMaterial(&c->out, material);
  if (index == meshNoIndex) return false;
  // Inside an unchosen Switch child the record is still appended, but later shapes keep the
  // material index they had.
  if (c->out.visible) state(c).materialIndex = index;
  return true;
}

bool applyTexture(Context* c, const VrmlV1Node* node) {
  MeshTexture texture{};
  texture.kind = meshTextureImageFile;
  texture.repeatS = texture.repeatT = 1;
  TextSlice text;
  if (textOf(V1_FIELD(node, Texture2, "filename"), &text)) {
    // A texture of an included file is found next to that file.
    if (!textureNameFromFolder(c->folder, text, c->out.arena, sinkOf(c), &text)) return false;
    texture.url = meshStringOf(text);
  }
  if (textOf(V1_FIELD(node, Texture2, "wrapS"), &text)) {
    int value = lookupVrmlV1Word(text, vrmlV1WrapWords);
    if (value < 0 && !warn(sinkOf(c), code::badWrapS)) return false;
    // Only word 1 turns repetition off; an unknown word that the sink lets pass keeps it on.
    texture.repeatS = value == 1 ? 0 : 1;
  }
  if (textOf(V1_FIELD(node, Texture2, "wrapT"), &text)) {
    int value = lookupVrmlV1Word(text, vrmlV1WrapWords);
    if (value < 0 && !warn(sinkOf(c), code::badWrapT)) return false;
    texture.repeatT = value == 1 ? 0 : 1;
  }
  uint32_t index = appendTexture(&c->out, texture);
  if (index == meshNoIndex) return false;
  if (c->out.visible) state(c).textureIndex = index;
  return true;
}

// ---- shapes --------------------------------------------------------------------------------

uint8_t faceBinding(uint8_t binding) {
  // In a face set a part is a face. The primitives take the per-part codes unchanged.
  if (binding == bindPerPart) return bindPerFace;
  if (binding == bindPerPartIndexed) return bindPerFaceIndexed;
  return binding;
}

// Reported and applied only when the sink agrees.
bool correctBinding(Context* c, uint8_t* binding, DiagnosticCode why, uint8_t to) {
  if (!warn(sinkOf(c), why)) return false;
  *binding = to;
  return true;
}

bool buildIndexedFaceSet(Context* c, const VrmlV1Node* node, Mesh* mesh) {
  const Vrml1State& s = state(c);
  FaceSetInput in{};
  bool ok1, ok2, ok3, ok4;
  const VrmlV1FieldSlot* coordIndex = V1_FIELD(node, IndexedFaceSet, "coordIndex");
  const VrmlV1FieldSlot* normalIndex = V1_FIELD(node, IndexedFaceSet, "normalIndex");
  const VrmlV1FieldSlot* materialIndex = V1_FIELD(node, IndexedFaceSet, "materialIndex");
  const VrmlV1FieldSlot* texCoordIndex = V1_FIELD(node, IndexedFaceSet, "textureCoordIndex");
  in.coordIndex = elementsOf<int32_t>(c, coordIndex, 1, &ok1);
  in.normalIndex = elementsOf<int32_t>(c, normalIndex, 1, &ok2);
  in.colourIndex = elementsOf<int32_t>(c, materialIndex, 1, &ok3);
  in.texCoordIndex = elementsOf<int32_t>(c, texCoordIndex, 1, &ok4);
  if (!ok1 || !ok2 || !ok3 || !ok4) return false;
  in.coordIndexCount = in.coordIndex ? entriesOf(coordIndex) : 0;
  in.normalIndexCount = in.normalIndex ? entriesOf(normalIndex) : 0;
  in.colourIndexCount = in.colourIndex ? entriesOf(materialIndex) : 0;
  in.texCoordIndexCount = in.texCoordIndex ? entriesOf(texCoordIndex) : 0;
  in.points = s.coordinates;
  in.pointCount = s.coordinates ? s.coordinateCount : 0;
  in.normals = s.normals;
  in.normalCount = s.normals ? s.normalCount : 0;
  in.texCoords = s.texCoords;
  in.texCoordCount = s.texCoords ? s.texCoordCount : 0;
  // A list written in the file counts even when it is empty ("[ ]"): the binding is indexed,
  // and the builder then finds too few indices.
  in.texCoordBinding = v1Given(texCoordIndex) ? bindPerVertexIndexed : bindPerVertex;
  in.normalBinding = faceBinding(s.normalBinding);
  in.colourBinding = faceBinding(s.materialBinding);
  // Colours resolve their default here; a default normal binding is passed on for the face set
  // builder to settle.
  if (in.colourBinding == bindDefault) in.colourBinding = bindOverall;
  in.creaseAngle = s.creaseAngle;

  // Index lists that contradict their binding: the lists win.
  uint8_t& normals = in.normalBinding;
  // As many normal indices as coordinate indices, end markers included, means one per corner. Two
  // quads have 10 coordIndex entries but need only 2 normals per face, so 10 normal indices point
  // to per vertex.
  if (normals == bindPerFace && in.normalIndexCount && in.normalIndexCount == in.coordIndexCount) {
    if (!correctBinding(c, &normals, code::normalsSeemPerVertexIndexed, bindPerVertexIndexed)) return false;
  } else if ((normals == bindPerFaceIndexed || normals == bindPerVertexIndexed) && !v1Given(normalIndex)) {
    // The test is v1Given, not the count, so a list written as empty keeps its indexed binding.
    if (!correctBinding(c, &normals, code::normalsSeemPerVertex, bindPerVertex)) return false;
  }
  uint8_t& colours = in.colourBinding;
  if (colours == bindPerFace && in.colourIndexCount && in.colourIndexCount == in.coordIndexCount) {
    if (!correctBinding(c, &colours, code::materialsSeemPerVertexIndexed, bindPerVertexIndexed)) return false;
  } else if ((colours == bindPerFaceIndexed || colours == bindPerVertexIndexed) && !v1Given(materialIndex)) {
    if (!correctBinding(c, &colours, code::materialsSeemPerVertex, bindPerVertex)) return false;
  }
  // The vertices still free in the scene are handed over as this mesh's budget, before
  // countMeshOutput adds it to the totals.
  return buildFaceSetWithin(&in, mesh, &s.material.head, s.counterClockwise, s.solid, c->texTransform,
                            c->out.arena, sinkOf(c), vertexBudget(&c->out));
}

struct PartWord {
  const char* word;
  uint32_t bits;
};
// ALL must stay last, since partsOf takes the last entry's bits when the field is absent.
constexpr PartWord cylinderParts[] = {{"TOP", cylinderTop}, {"BOTTOM", cylinderBottom}, {"SIDES", cylinderSide},
                                      {"ALL", cylinderTop | cylinderBottom | cylinderSide}};
constexpr PartWord coneParts[] = {{"BOTTOM", coneBottom}, {"SIDES", coneSide}, {"ALL", coneBottom | coneSide}};

// The bits of a parts mask; absent means all parts, an unknown word adds none.
template <size_t N>
bool partsOf(Context* c, const VrmlV1FieldSlot* slot, const PartWord (&words)[N], DiagnosticCode unknown,
             uint32_t* parts) {
  if (!v1Given(slot)) {
    *parts = words[N - 1].bits;
    return true;
  }
  *parts = 0;
  // SIDES with TOP gives 4 | 1 = 5, while a list written as empty leaves 0, no parts at all.
  for (uint32_t i = 0; i < uint32_t(slot->count); ++i) {
    TextSlice word = v1SlotWord(*slot, i);
    bool known = false;
    for (const PartWord& part : words)
      if (isNamed(word, part.word)) *parts |= part.bits, known = true;
    if (!known && !warn(sinkOf(c), unknown)) return false;
  }
  return true;
}

bool buildGeometry(Context* c, const VrmlV1Node* node, Mesh* mesh) {
  const Vrml1State& s = state(c);
  const ColorSource* colours = &s.material.head;
  Arena arena = c->out.arena;
  DiagnosticSink* sink = sinkOf(c);
  uint32_t parts;
  switch (T(node->type)) {
    case T::IndexedFaceSet:
      return buildIndexedFaceSet(c, node, mesh);
    case T::Cube:
      // The solid and ordering hints of the state are not passed to the primitives, whose builders
      // set their own. Missing sizes fall back to an extent of 2 along each axis; cylinder and
      // cone heights are halved because their builders expect the half height.
      return buildBox(mesh, floatOr(V1_FIELD(node, Cube, "width"), 2), floatOr(V1_FIELD(node, Cube, "height"), 2),
                      floatOr(V1_FIELD(node, Cube, "depth"), 2), s.materialBinding, colours, arena, sink);
    case T::Sphere:
      return buildSphere(mesh, floatOr(V1_FIELD(node, Sphere, "radius"), 1), colours, arena, sink);
    case T::Cylinder:
      if (!partsOf(c, V1_FIELD(node, Cylinder, "parts"), cylinderParts, code::badCylinderParts, &parts)) return false;
      return buildCylinder(mesh, floatOr(V1_FIELD(node, Cylinder, "radius"), 1),
                           floatOr(V1_FIELD(node, Cylinder, "height"), 2) / 2, parts, s.materialBinding, colours,
                           arena, sink);
    case T::Cone:
      if (!partsOf(c, V1_FIELD(node, Cone, "parts"), coneParts, code::badConeParts, &parts)) return false;
      return buildCone(mesh, floatOr(V1_FIELD(node, Cone, "bottomRadius"), 1),
                       floatOr(V1_FIELD(node, Cone, "height"), 2) / 2, parts, s.materialBinding, colours, arena,
                       sink);
    default:
      return true;
  }
}

// ---- the walk ------------------------------------------------------------------------------

bool convertChildren(Context* c, const VrmlV1Node* node, bool force, int64_t chosen, MeshNode** made);

bool convertShape(Context* c, const VrmlV1Node* node, MeshNode** made) {
  MeshNode* shape;
  // Forced, because a shape needs a node even without children or a name. The children come before
  // the reads of transform and state, so a property among them affects this shape.
  if (!convertChildren(c, node, true, allChildrenVisible, &shape)) return false;
  shape->kind = meshNodeShape;
  setNodeTransform(shape, transform(c));
  const Vrml1State& s = state(c);
  Mesh mesh = emptyMesh();
  mesh.textureIndex = s.textureIndex;
  mesh.materialIndex = s.materialIndex;
  mesh.solid = s.solid;
  mesh.counterClockwise = s.counterClockwise;
  // Appending the unfilled record reserves the index; the build works on the local copy, which
  // replaces it afterwards. That copy must come before countMeshOutput, which reads the counts
  // through the index.
  uint32_t index = appendMesh(&c->out, mesh);
  if (index == meshNoIndex) return false;
  shape->meshIndex = index;
  if (!buildGeometry(c, node, &mesh)) return false;
  byteCopy(meshAt(&c->out, index), &mesh, sizeof mesh);
  *made = shape;
  return countMeshOutput(&c->out, index);
}

bool anyGiven(const VrmlV1Node* node, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (v1Given(slotOf(node, i))) return true;
  return false;
}

// Separator, WWWAnchor and TransformSeparator: a scope of their own.
bool convertScope(Context* c, const VrmlV1Node* node, bool saveState, bool extensionFields, MeshNode** made) {
  if (saveState && !pushState(c)) return false;
  if (!pushTransform(c)) return false;
  if (extensionFields && !warn(sinkOf(c), code::openInventorExtension)) return false;
  if (!convertChildren(c, node, false, allChildrenVisible, made)) return false;
  // The pop comes before setNodeTransform: the scope's node gets the outer transform gathered so
  // far, while the inner one has already gone to the nodes inside.
  --c->transformTop;
  // A TransformSeparator keeps the state changes made inside it and undoes only the transform.
  if (saveState) --c->stateTop;
  if (*made) setNodeTransform(*made, transform(c));
  return true;
}

MeshNode* makeNode(Context* c, const VrmlV1Node* node, uint8_t visible, GrowArray children, TextSlice title,
                   TextSlice info);

// A WWWInline: a group labelled with its URL. The file it names, when it can be read, is read
// like the children of a Separator: it sees the state here, and what it changes stays inside.
bool convertInline(Context* c, const VrmlV1Node* node, MeshNode** made) {
  TextSlice url;
  if (!c->inlines || !textOf(V1_FIELD(node, WWWInline, "name"), &url) || url.length == 0) return true;
  InlineFile* file;
  if (!beginInline(c->inlines, url, &file)) return false;
  const VrmlV1Node* root = nullptr;
  bool ok = true;
  if (file && !file->scene) {  // parsed once; every later WWWInline of it shares the nodes
    VrmlV1Scene* scene = allocateOf<VrmlV1Scene>(c->inlines->parseArena, 1, sinkOf(c));
    ok = scene && parseVrml1(scene, file->text, file->text + file->size, c->inlines->parseArena, sinkOf(c));
    if (ok) file->scene = scene;
  }
  if (file && ok) root = static_cast<const VrmlV1Scene*>(file->scene)->root;
  ok = ok && pushState(c) && pushTransform(c);
  if (ok) {
    // Texture names inside the included file are resolved from its own folder; the outer folder is
    // put back even on failure.
    TextSlice folder = c->folder;
    if (file) c->folder = file->folder;
    // Without a readable file or a root, a childless node labelled with the URL stands in.
    ok = root ? convertChildren(c, root, true, allChildrenVisible, made)
              : (*made = makeNode(c, node, c->out.visible, GrowArray{}, url, TextSlice{})) != nullptr;
    c->folder = folder;
  }
  // Pairs with beginInline on the failing path too, so it must stay ahead of the return.
  if (file) endInline(c->inlines, file);
  if (!ok) return false;
  // Reached only when both pushes succeeded, so the two pops match.
  --c->transformTop;
  --c->stateTop;
  // *made is not null by now: the forced convertChildren makes a node or fails. The DEF name of
  // the WWWInline then replaces the name taken from the included root.
  setNodeTransform(*made, transform(c));
  (*made)->name = meshStringOf(node->defName);
  (*made)->title = meshStringOf(url);
  return true;
}

int64_t switchChoice(Context* c, const VrmlV1Node* node, bool* ok) {
  *ok = true;
  const VrmlV1FieldSlot* slot = V1_FIELD(node, Switch, "whichChild");
  if (!v1Given(slot)) return -1;
  int64_t choice = v1SlotLong(*slot);
  if (choice == allChildrenVisible) {
    *ok = warn(sinkOf(c), code::switchMinusThree);
    return choice;
  }
  // Other negative values, such as -2, pass through and match no child index, so nothing is shown.
  if (choice != -1 && choice >= int64_t(node->childCount)) {
    *ok = warn(sinkOf(c), code::badSwitchChoice);
    return -1;
  }
  return choice;
}

// Walks the children, then reports the extension.
bool convertExtension(Context* c, const VrmlV1Node* node, DiagnosticCode extension, MeshNode** made) {
  if (!convertChildren(c, node, false, allChildrenVisible, made)) return false;
  return warn(sinkOf(c), extension);
}

// Scopes, switches, shapes and extensions return from their case. Property nodes and Group break
// out and share the walk of children at the end, so a property is in force for its own children
// and, without a push, for the siblings after it.
bool convertNodeOfType(Context* c, const VrmlV1Node* node, MeshNode** made) {
  Vrml1State& s = state(c);
  bool ok = true;
  switch (T(node->type)) {
    case T::Separator:
      // Slots 1 to 4 are the fields treated as extensions here; writing any of them brings the
      // report.
      return convertScope(c, node, true, anyGiven(node, 1, 4), made);
    case T::WWWAnchor:
      return convertScope(c, node, true, v1Given(V1_FIELD(node, WWWAnchor, "renderCulling")), made);
    case T::TransformSeparator:
      return convertScope(c, node, false, false, made);
    case T::WWWInline:
      return convertInline(c, node, made);
    case T::Group:
      break;
    case T::Switch: {
      int64_t choice = switchChoice(c, node, &ok);
      if (!ok) return false;
      return convertChildren(c, node, false, choice, made);
    }
    case T::LOD:
    case T::LevelOfDetail:
      // Child 0 is shown; the other levels are converted but hidden.
      return convertChildren(c, node, false, 0, made);
    case T::Coordinate3:
      ok = setList(c, V1_FIELD(node, Coordinate3, "point"), 3, originPoint, &s.coordinates, &s.coordinateCount);
      break;
    case T::Normal:
      ok = setList(c, V1_FIELD(node, Normal, "vector"), 3, upNormal, &s.normals, &s.normalCount);
      break;
    case T::TextureCoordinate2:
      ok = setList(c, V1_FIELD(node, TextureCoordinate2, "point"), 2, nullptr, &s.texCoords, &s.texCoordCount);
      break;
    case T::NormalBinding:
      ok = applyBinding(c, V1_FIELD(node, NormalBinding, "value"), &s.normalBinding);
      break;
    case T::MaterialBinding:
      ok = applyBinding(c, V1_FIELD(node, MaterialBinding, "value"), &s.materialBinding);
      break;
    case T::ShapeHints:
      ok = applyShapeHints(c, node);
      break;
    case T::Material:
      ok = applyMaterial(c, node);
      break;
    case T::Texture2:
      ok = applyTexture(c, node);
      break;
    case T::Texture2Transform:
      applyTextureTransform(c, node);
      break;
    case T::Transform:
      applyTransform(c, node);
      break;
    case T::MatrixTransform:
      ok = applyMatrix(c, node);
      break;
    case T::Rotation:
      applyRotation(c, V1_FIELD(node, Rotation, "rotation"));
      break;
    case T::Translation:
      applyTranslation(c, V1_FIELD(node, Translation, "translation"));
      break;
    case T::Scale:
      applyScale(c, V1_FIELD(node, Scale, "scaleFactor"));
      break;
    case T::IndexedFaceSet:
    case T::Cube:
    case T::Sphere:
    case T::Cylinder:
    case T::Cone:
      return convertShape(c, node, made);
    case T::BaseColor:
    case T::TriangleStripSet:
    case T::Callback:
    case T::DrawStyle:
    case T::FaceSet:
    case T::RotationXYZ:
    case T::TextureCoordinateBinding:
    case T::Environment:
      // The node's own effect is dropped; only its children are converted.
      return convertExtension(c, node, code::openInventorExtension, made);
    case T::BackgroundColor:
    case T::BackgroundImage:
      return convertExtension(c, node, code::live3dExtension, made);
    case T::LightModel:
      return convertExtension(c, node, code::vrwebExtension, made);
    default:
      return true;  // no handler: nothing is made and the children are not walked
  }
  if (!ok) return false;
  return convertChildren(c, node, false, allChildrenVisible, made);
}

bool convertNode(Context* c, const VrmlV1Node* node, MeshNode** made) {
  if (++c->visits > c->visitLimit) return fail(sinkOf(c), code::tooManyNodes);
  // USE grafts a subtree wherever it is used, so a path can be longer than any the parser let
  // through; the walk holds paths to the parser's limit.
  if (++c->depth >= vrmlV1NestingLimit) return fail(sinkOf(c), code::nestingTooDeep);
  bool ok = convertNodeOfType(c, node, made);
  --c->depth;
  return ok;
}

MeshNode* makeNode(Context* c, const VrmlV1Node* node, uint8_t visible, GrowArray children, TextSlice title,
                   TextSlice info) {
  if (c->nodesMade >= c->out.nodeLimit) {
    fail(sinkOf(c), code::tooManyNodes);
    return nullptr;
  }
  MeshNode* made = allocateOf<MeshNode>(c->out.arena, 1, sinkOf(c));
  if (!made) return nullptr;
  *made = MeshNode{};
  made->kind = meshNodeGroup;
  made->visible = visible;
  made->meshIndex = meshNoIndex;
  made->billboardMode = billboardNone;
  made->transform[0] = made->transform[4] = made->transform[8] = 1.0f;
  made->children = children;
  made->name = meshStringOf(node->defName);
  made->title = meshStringOf(title);
  made->info = meshStringOf(info);
  // The children were made before their parent existed, so their parent links are set here. The
  // array is taken over, and the index waits for listPreOrder.
  for (uint32_t i = 0; i < childCount(made); ++i) childAt(made, i)->parent = made;
  ++c->nodesMade;
  return made;
}

bool convertChildren(Context* c, const VrmlV1Node* node, bool force, int64_t chosen, MeshNode** made) {
  *made = nullptr;
  uint8_t own = c->out.visible;
  GrowArray children{};
  TextSlice title{}, info{}, background{};
  bool haveBackground = false;
  for (uint32_t i = 0; i < node->childCount; ++i) {
    const VrmlV1Node* child = v1ChildAt(node, i);
    // Custom nodes are skipped but keep their place in the count, so chosen is an index into the
    // full child list.
    if (child->type == vrmlV1CustomNode) continue;
    // A hidden child is walked like a shown one and its nodes are kept with visible 0. Since own
    // is 0 below a hidden ancestor, nothing inside it can become visible again.
    c->out.visible = chosen == allChildrenVisible || chosen == int64_t(i) ? own : 0;
    MeshNode* childNode = nullptr;
    if (!convertNode(c, child, &childNode)) return false;
    if (childNode && !growArrayAppend(&children, &childNode, 8, c->out.arena, sinkOf(c))) return false;
    TextSlice text;
    // Info makes no node of its own; its text labels the group around it. Of several with the same
    // role, the last one wins.
    if (child->type == uint8_t(T::Info) && textOf(V1_FIELD(child, Info, "string"), &text)) {
      if (isNamed(child->defName, "Title")) {
        title = text;
      } else if (isNamed(child->defName, "BackgroundColor")) {
        background = text;
        haveBackground = true;
      } else {
        info = text;
      }
    }
  }
  c->out.visible = own;
  if (haveBackground) {
    if (c->haveBackgroundColour && !warn(sinkOf(c), code::duplicateBackgroundColor)) return false;
    c->backgroundColour = background;
    c->haveBackgroundColour = true;
  }
  // A group that carries nothing is dropped unless forced, so a property node without children
  // leaves no empty node. A DEF name alone is enough to keep it.
  if (!force && !children.usedBytes && !node->defName.length && !title.bytes && !info.bytes) return true;
  *made = makeNode(c, node, own, children, title, info);
  return *made != nullptr;
}

// The node list: a node, then its children in order, recursively.
bool listPreOrder(Context* c, MeshNode* node) {
  // Taken before the append, so the index equals the node's place. For a root with children A and
  // B, where A has one child, the root gets 0, A 1, A's child 2 and B 3.
  node->index = uint32_t(c->out.nodes.usedBytes / 8);
  if (!growArrayAppend(&c->out.nodes, &node, 8, c->out.arena, sinkOf(c))) return false;
  for (uint32_t i = 0; i < childCount(node); ++i)
    if (!listPreOrder(c, childAt(node, i))) return false;
  return true;
}
}  // namespace

// The visit limit, 4,194,304, is twice the node limit, which leaves room for nodes that make
// nothing.
Vrml1Limits defaultVrml1Limits() { return Vrml1Limits{maxSceneNodes, maxSceneVertices, uint64_t(1) << 22}; }

void vrml1MaterialColourFunction(const ColorSource* source, uint32_t materialNumber, uint32_t words[4]) {
  // The cast needs head to stay the first member of Vrml1MaterialSource.
  const Vrml1MaterialSource* m = reinterpret_cast<const Vrml1MaterialSource*>(source);
  float colours[4][3];
  float scalars[2] = {1.0f / 128, 0};
  for (uint32_t k = 0; k < 6; ++k) {
    uint32_t count = m->counts[k];
    const float* list = m->lists[k];
    uint32_t components = k < 4 ? 3 : 1;
    float* out = k < 4 ? colours[k] : &scalars[k - 4];
    // A list that is not there gives white, leaving the colour to the material record; the scalars
    // keep their starting values 1/128 and 0.
    if (!count || !list) {
      if (k < 4) out[0] = out[1] = out[2] = 1;
      continue;
    }
    // Every material number stays inside its list.
    const float* at = list + uint64_t(materialNumber < count ? materialNumber : count - 1) * components;
    // Material number 7 on a list of 3 reads entry 2, the last.
    for (uint32_t i = 0; i < components; ++i) out[i] = at[i];
  }
  // Ambient and diffuse are scaled by opacity, specular and emissive are not: transparency 0.25
  // turns a diffuse 0.8 into 0.6 with an alpha of 0.75.
  float opacity = 1 - scalars[1];
  if (opacity != 1)
    for (int i = 0; i < 3; ++i) colours[vrml1Ambient][i] *= opacity, colours[vrml1Diffuse][i] *= opacity;
  // Red is in the lowest byte and alpha in the highest, so red 255 with alpha 255 is 0xFF0000FF.
  auto word = [](const float* rgb, uint8_t alpha) {
    return uint32_t(colourByte(rgb[0])) | uint32_t(colourByte(rgb[1])) << 8 | uint32_t(colourByte(rgb[2])) << 16 |
           uint32_t(alpha) << 24;
  };
  words[0] = word(colours[vrml1Ambient], colourByte(opacity));
  words[1] = word(colours[vrml1Diffuse], colourByte(opacity));
  // The specular alpha carries shininess as a square root: 0.5 becomes sqrt(0.0625) = 0.25, and
  // the default 1/128 becomes 1/32.
  words[2] = word(colours[vrml1Specular], colourByte(std::sqrt(scalars[0] * 128 / 1024)));
  words[3] = word(colours[vrml1Emissive], 255);
}

bool convertVrml1Scene(const VrmlV1Scene* scene, Arena documentArena, MeshScene** result, DiagnosticSink* sink) {
  return convertVrml1Scene(scene, documentArena, result, sink, defaultVrml1Limits());
}

bool convertVrml1Scene(const VrmlV1Scene* scene, Arena documentArena, MeshScene** result, DiagnosticSink* sink,
                       const Vrml1Limits& limits, InlineLoader* inlines) {
  // The context with its fixed stacks (about 22 KB) lives on this call's stack.
  Context context;
  Context* c = &context;
  byteFill(c, 0, sizeof *c);
  sceneBuilderStart(&c->out, documentArena, sink);
  c->out.nodeLimit = limits.nodeLimit;
  c->out.vertexLimit = limits.vertexLimit;
  c->visitLimit = limits.visitLimit;
  c->inlines = inlines;
  c->texTransform = identityTexCoordTransform;
  c->transforms[0] = identityTransform();
  Vrml1State& first = c->states[0];
  // pushState copies the state whole, so setting the function once here is enough for the states
  // pushed later.
  first.material.head.colourFunction = vrml1MaterialColourFunction;
  first.normalBinding = bindDefault;
  first.materialBinding = bindDefault;
  first.materialIndex = 0;
  first.textureIndex = meshNoIndex;
  first.counterClockwise = 1;
  first.solid = 0;
  first.creaseAngle = 0.0f;

  MeshMaterial standard{};
  standard.kind = meshMaterialGiven;
  for (int i = 0; i < 3; ++i) standard.ambient[i] = 0.2f, standard.diffuse[i] = 0.8f;
  standard.shininess = 0.2f;
  // Must be the first append: the starting state already names material 0. The values match the
  // defaults in materialRules.
  if (appendMaterial(&c->out, standard) == meshNoIndex) return false;

  MeshNode* root = nullptr;
  // Forced, so even a scene without content gets a root node.
  if (!scene || !scene->root || !convertChildren(c, scene->root, true, allChildrenVisible, &root)) return false;
  root->parent = nullptr;
  if (!listPreOrder(c, root)) return false;
  // The caller's *result is written only after both this and the finish succeed.
  MeshScene* out = allocateOf<MeshScene>(documentArena, 1, sink);
  if (!out || !sceneBuilderFinish(&c->out, 0, out)) return false;
  *result = out;
  return true;
}
