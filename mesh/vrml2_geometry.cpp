// The geometry nodes of a VRML 2.0 Shape and the Background node: their fields gathered with
// the VRML 2.0 defaults and handed to the builders.
#include "foundation/memory.h"
#include "mesh/background.h"
#include "mesh/corner_normals.h"
#include "mesh/face_set.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/parametric.h"
#include "mesh/primitives.h"
#include "mesh/vrml2_context.h"

namespace {

// Answers the elements of a field as an array of T. Elements that already lie at an aligned
// address are used in place; others are copied into the output arena, because C++ does not allow
// reading a T through a misaligned pointer. A null answer with a count of 0 is an empty field, a
// null answer with any other count a failed allocation.
template <class T>
const T* alignedElements(Vrml2Context* ctx, const VrmlFieldSlot* slot, uint64_t bytesPerElement, uint32_t* count) {
  *count = elementCount(slot);
  if (*count == 0) return nullptr;
  const uint8_t* elements = slotElements(*slot);
  if (reinterpret_cast<uintptr_t>(elements) % alignof(T) == 0) return reinterpret_cast<const T*>(elements);
  void* copy = allocateArray(ctx->out.arena, *count, bytesPerElement, ctx->out.sink);
  if (copy) byteCopy(copy, elements, *count * bytesPerElement);
  return static_cast<const T*>(copy);
}

// A node field that must hold a node of one type: any other type is reported (the answer is
// not consulted) and counts as NULL.
VrmlNode* nodeOfType(Vrml2Context* ctx, const VrmlFieldSlot* slot, VrmlNodeType type) {
  VrmlNode* node = nodeOf(slot);
  if (node && !isType(node, type)) {
    report(ctx->out.sink, meshcode::wrongNodeType);
    return nullptr;
  }
  return node;
}

// Element arrays of the fields a builder reads; false when memory ran out.
struct Elements {
  Vrml2Context* ctx;
  // Goes to false at the first failed read and is not set back by later ones, so a converter can
  // gather its fields in one run and test it once before it builds.
  bool ok = true;
  const float* floats(const VrmlFieldSlot* slot, uint32_t components, uint32_t* count) {
    const float* data = floatElements(ctx, slot, components, count);
    if (*count && !data) ok = false;
    return data;
  }
  const int32_t* ints(const VrmlFieldSlot* slot, uint32_t* count) {
    const int32_t* data = int32Elements(ctx, slot, count);
    if (*count && !data) ok = false;
    return data;
  }
};

// The callers pass `indexed` as a count above 0, so an index list that is present but empty counts
// as not indexed. Per vertex with 12 indices gives bindPerVertexIndexed, per face with none gives
// bindPerFace.
uint8_t bindingOf(bool perVertex, bool indexed) {
  if (perVertex) return indexed ? bindPerVertexIndexed : bindPerVertex;
  return indexed ? bindPerFaceIndexed : bindPerFace;
}

// Gathers the fields of an IndexedFaceSet into a FaceSetInput and leaves the building to
// buildFaceSetWithin; index values are not compared with the point count here. Without a
// Coordinate node the answer of the sink decides whether the load goes on with an empty mesh.
bool convertFaceSet(Vrml2Context* ctx, VrmlNode* set, bool lit, Mesh* mesh) {
  DiagnosticSink* sink = ctx->out.sink;
  VrmlNode* coord = nodeOfType(ctx, VRML_FIELD(set, IndexedFaceSet, "coord"), VrmlNodeType::Coordinate);
  if (!coord) return warn(sink, meshcode::faceSetWithoutCoord);
  Elements e{ctx};
  FaceSetInput in{};
  uint32_t count;
  in.points = e.floats(VRML_FIELD(coord, Coordinate, "point"), 3, &count);
  in.pointCount = count;
  in.coordIndex = e.ints(VRML_FIELD(set, IndexedFaceSet, "coordIndex"), &count);
  in.coordIndexCount = count;
  VrmlNode* normal = nodeOfType(ctx, VRML_FIELD(set, IndexedFaceSet, "normal"), VrmlNodeType::Normal);
  in.normals = e.floats(VRML_FIELD(normal, Normal, "vector"), 3, &count);
  in.normalCount = count;
  in.normalIndex = e.ints(VRML_FIELD(set, IndexedFaceSet, "normalIndex"), &count);
  in.normalIndexCount = count;
  in.normalBinding =
      bindingOf(boolOr(VRML_FIELD(set, IndexedFaceSet, "normalPerVertex"), true), in.normalIndexCount > 0);

  VrmlNode* color = nodeOfType(ctx, VRML_FIELD(set, IndexedFaceSet, "color"), VrmlNodeType::Color);
  uint32_t colourCount = 0;
  const float* colours = e.floats(VRML_FIELD(color, Color, "color"), 3, &colourCount);
  // Without a Color node the binding stays overall, and colorIndex and colorPerVertex are not even
  // read.
  in.colourBinding = bindOverall;
  if (color) {
    in.colourIndex = e.ints(VRML_FIELD(set, IndexedFaceSet, "colorIndex"), &count);
    in.colourIndexCount = count;
    in.colourBinding =
        bindingOf(boolOr(VRML_FIELD(set, IndexedFaceSet, "colorPerVertex"), true), in.colourIndexCount > 0);
  }
  VrmlNode* texCoord =
      nodeOfType(ctx, VRML_FIELD(set, IndexedFaceSet, "texCoord"), VrmlNodeType::TextureCoordinate);
  in.texCoords = e.floats(VRML_FIELD(texCoord, TextureCoordinate, "point"), 2, &count);
  in.texCoordCount = count;
  in.texCoordIndex = e.ints(VRML_FIELD(set, IndexedFaceSet, "texCoordIndex"), &count);
  in.texCoordIndexCount = count;
  // Texture coordinates have no per-face form, so only the presence of an index list decides.
  in.texCoordBinding = in.texCoordIndexCount > 0 ? bindPerVertexIndexed : bindPerVertex;
  if (!e.ok) return false;

  in.creaseAngle = floatOr(VRML_FIELD(set, IndexedFaceSet, "creaseAngle"), 0.0f);
  uint8_t ccw = boolOr(VRML_FIELD(set, IndexedFaceSet, "ccw"), true);
  uint8_t solid = boolOr(VRML_FIELD(set, IndexedFaceSet, "solid"), true);
  ArrayColorSource source = makeArrayColourSource(lit, colours, colourCount);
  // Lit, the Color node's colours take the place of the material's diffuse colour.
  mesh->vertexColours = lit && source.colourCount > 0 ? 1 : 0;
  // The number of vertices is not worked out here, as it is for the extrusion and the grid, so the
  // limit goes into the builder. The colour source is a local variable passed by address and ends
  // with this function.
  return buildFaceSetWithin(&in, mesh, &source.head, ccw, solid, identityTexCoordTransform, ctx->out.arena, sink,
                            vertexBudget(&ctx->out));
}

// Keeps an absent field (-1) apart from one that is given but empty (0), so that the checks can
// treat the two differently.
int64_t countOrAbsent(const VrmlFieldSlot* slot) { return given(slot) ? slot->count : -1; }

// The built indexed mesh becomes a triangle list whose made normals follow the crease angle;
// `numberFaces` writes the face of each triangle.
template <class NumberFaces>
bool creaseWithFaces(Vrml2Context* ctx, Mesh* mesh, float creaseAngle, uint64_t triangles, NumberFaces numberFaces) {
  uint32_t* faces = allocateOf<uint32_t>(ctx->out.arena, triangles ? triangles : 1, ctx->out.sink);
  if (!faces) return false;
  numberFaces(faces);
  const bool ok = creaseIndexedMesh(mesh, creaseAngle, !mesh->counterClockwise, faces, ctx->out.arena, ctx->out.sink);
  platformHeapFree(ctx->out.arena, faces);
  return ok;
}

// Gathers the fields, lets checkExtrusion judge them, tests the output size, builds and then
// creases. When the check returns true with `build` false, nothing is built for this node and the
// rest of the scene still goes on.
bool convertExtrusion(Vrml2Context* ctx, VrmlNode* node, Mesh* mesh) {
  Elements e{ctx};
  ExtrusionInput in{};
  uint32_t count;
  const VrmlFieldSlot* crossSection = VRML_FIELD(node, Extrusion, "crossSection");
  const VrmlFieldSlot* spine = VRML_FIELD(node, Extrusion, "spine");
  const VrmlFieldSlot* orientation = VRML_FIELD(node, Extrusion, "orientation");
  const VrmlFieldSlot* scale = VRML_FIELD(node, Extrusion, "scale");
  in.crossSection = e.floats(crossSection, 2, &count);
  in.crossSectionCount = countOrAbsent(crossSection);
  in.spine = e.floats(spine, 3, &count);
  in.spineCount = countOrAbsent(spine);
  in.orientation = e.floats(orientation, 4, &count);
  in.orientationCount = countOrAbsent(orientation);
  in.scale = e.floats(scale, 2, &count);
  in.scaleCount = countOrAbsent(scale);
  const VrmlFieldSlot* crease = VRML_FIELD(node, Extrusion, "creaseAngle");
  in.creaseAngleGiven = given(crease);
  in.creaseAngle = floatOr(crease, 0.0f);
  in.beginCap = boolOr(VRML_FIELD(node, Extrusion, "beginCap"), true);
  in.endCap = boolOr(VRML_FIELD(node, Extrusion, "endCap"), true);
  if (!e.ok) return false;
  mesh->solid = boolOr(VRML_FIELD(node, Extrusion, "solid"), true);
  mesh->counterClockwise = boolOr(VRML_FIELD(node, Extrusion, "ccw"), true);
  bool build = false;
  if (!checkExtrusion(&in, ctx->out.sink, &build)) return false;
  if (!build) return true;
  // The casts need real counts of at least 1, so they come after the check: an absent field's -1
  // would become the largest 64-bit number.
  uint64_t c = uint64_t(in.crossSectionCount), s = uint64_t(in.spineCount);
  uint64_t caps = c >= 3 ? uint64_t(in.beginCap) + uint64_t(in.endCap) : 0;
  // Each side quad gives two triangles and each cap c - 2, and a cap needs at least three points.
  // With 5 cross-section points, 4 spine points and both caps this is 2 * 4 * 3 + 2 * 3 = 30
  // triangles, so 90 corners are tested against the limits.
  uint64_t triangles = 2 * (c - 1) * (s - 1) + caps * (c >= 3 ? c - 2 : 0);
  // The made normals follow the crease angle, one vertex per corner.
  if (!meshOutputFits(&ctx->out, 3 * triangles, 3 * triangles) ||
      !buildExtrusion(mesh, in, ctx->out.arena, ctx->out.sink))
    return false;
  return creaseWithFaces(ctx, mesh, in.creaseAngle, triangles, [&](uint32_t* faces) { extrusionFaces(in, faces); });
}

// Takes the same steps as convertExtrusion, but colours and normals may also come from the file.
// The check gets the input by address, and the two bindings read after it are not set in this
// function, so neither may be used earlier.
bool convertElevationGrid(Vrml2Context* ctx, VrmlNode* node, bool lit, Mesh* mesh) {
  Elements e{ctx};
  ElevationGridInput in{};
  uint32_t count;
  in.xDimension = int32Or(VRML_FIELD(node, ElevationGrid, "xDimension"), 0);
  in.zDimension = int32Or(VRML_FIELD(node, ElevationGrid, "zDimension"), 0);
  in.xSpacing = floatOr(VRML_FIELD(node, ElevationGrid, "xSpacing"), 1.0f);
  in.zSpacing = floatOr(VRML_FIELD(node, ElevationGrid, "zSpacing"), 1.0f);
  in.heights = e.floats(VRML_FIELD(node, ElevationGrid, "height"), 1, &count);
  in.heightCount = count;
  VrmlNode* color = nodeOfType(ctx, VRML_FIELD(node, ElevationGrid, "color"), VrmlNodeType::Color);
  // A node can be present while its field is not, so the input carries both this flag and a count
  // that can be -1.
  in.hasColourNode = color != nullptr;
  in.colours = e.floats(VRML_FIELD(color, Color, "color"), 3, &count);
  in.colourCount = countOrAbsent(VRML_FIELD(color, Color, "color"));
  in.colourPerVertex = boolOr(VRML_FIELD(node, ElevationGrid, "colorPerVertex"), true);
  VrmlNode* normal = nodeOfType(ctx, VRML_FIELD(node, ElevationGrid, "normal"), VrmlNodeType::Normal);
  in.hasNormalNode = normal != nullptr;
  in.normals = e.floats(VRML_FIELD(normal, Normal, "vector"), 3, &count);
  in.normalCount = countOrAbsent(VRML_FIELD(normal, Normal, "vector"));
  in.normalPerVertex = boolOr(VRML_FIELD(node, ElevationGrid, "normalPerVertex"), true);
  VrmlNode* texCoord =
      nodeOfType(ctx, VRML_FIELD(node, ElevationGrid, "texCoord"), VrmlNodeType::TextureCoordinate);
  in.hasTexCoordNode = texCoord != nullptr;
  in.texCoords = e.floats(VRML_FIELD(texCoord, TextureCoordinate, "point"), 2, &count);
  in.texCoordCount = countOrAbsent(VRML_FIELD(texCoord, TextureCoordinate, "point"));
  const VrmlFieldSlot* crease = VRML_FIELD(node, ElevationGrid, "creaseAngle");
  in.creaseAngleGiven = given(crease);
  in.creaseAngle = floatOr(crease, 0.0f);
  in.lit = lit;
  if (!e.ok) return false;
  mesh->solid = boolOr(VRML_FIELD(node, ElevationGrid, "solid"), true);
  mesh->counterClockwise = boolOr(VRML_FIELD(node, ElevationGrid, "ccw"), true);
  bool build = false;
  if (!checkElevationGrid(&in, ctx->out.sink, &build)) return false;
  if (!build) return true;
  uint64_t points = uint64_t(in.xDimension) * uint64_t(in.zDimension);
  // The subtraction is done before the cast, so a dimension of 0 would give a huge factor; the
  // check has to come first. A grid of 3 by 4 points has 2 * 3 = 6 quads.
  uint64_t quads = uint64_t(in.xDimension - 1) * uint64_t(in.zDimension - 1);
  mesh->vertexColours = lit && in.colourBinding != bindOverall ? 1 : 0;
  // Made normals follow the crease angle, one vertex per corner; given ones keep the grid's copies.
  const bool made = in.normalBinding == 0;
  // For 3 by 4 points, made normals need 6 * 6 = 36 vertices, one per triangle corner, while given
  // ones are allowed four copies of each of the 12 points, 48 in all. The second total is 36 in
  // both cases.
  if (!meshOutputFits(&ctx->out, made ? 6 * quads : 4 * points, 6 * quads) ||
      !buildElevationGrid(mesh, in, ctx->out.arena, ctx->out.sink))
    return false;
  return !made ||
         creaseWithFaces(ctx, mesh, in.creaseAngle, 2 * quads, [&](uint32_t* faces) { elevationGridFaces(in, faces); });
}

}  // namespace

// The count is in elements and not in floats: a list of 3 points read with 3 components has the
// count 3 and spans 3 * 12 = 36 bytes.
const float* floatElements(Vrml2Context* ctx, const VrmlFieldSlot* slot, uint32_t componentsPerElement,
                           uint32_t* count) {
  return alignedElements<float>(ctx, slot, 4ull * componentsPerElement, count);
}

const int32_t* int32Elements(Vrml2Context* ctx, const VrmlFieldSlot* slot, uint32_t* count) {
  return alignedElements<int32_t>(ctx, slot, 4, count);
}

// Fills the mesh that convertShape appended and gave its texture and material. False stops the
// whole conversion, while a geometry type without a case leaves the mesh as it is and counts as
// success. `lit` goes only to the face set and the grid, whose colours can come from a Color node.
bool convertGeometry(Vrml2Context* ctx, VrmlNode* geometry, bool lit, uint32_t meshIndex) {
  Mesh* mesh = meshAt(&ctx->out, meshIndex);
  Arena arena = ctx->out.arena;
  DiagnosticSink* sink = ctx->out.sink;
  switch (VrmlNodeType(geometry->type)) {
    case VrmlNodeType::IndexedFaceSet:
      return convertFaceSet(ctx, geometry, lit, mesh);
    case VrmlNodeType::Box: {
      float size[3] = {2, 2, 2};
      readFloats(VRML_FIELD(geometry, Box, "size"), size, 3);
      // The box takes its full edge lengths, whereas the cylinder and the cone below take half
      // their height: the default height of 2 goes over as 1.
      return buildBox(mesh, size[0], size[1], size[2], bindOverall, &whiteColourSource, arena, sink);
    }
    case VrmlNodeType::Sphere:
      return buildSphere(mesh, floatOr(VRML_FIELD(geometry, Sphere, "radius"), 1.0f), &whiteColourSource, arena,
                         sink);
    case VrmlNodeType::Cylinder: {
      uint32_t parts = (boolOr(VRML_FIELD(geometry, Cylinder, "top"), true) ? cylinderTop : 0) |
                       (boolOr(VRML_FIELD(geometry, Cylinder, "bottom"), true) ? cylinderBottom : 0) |
                       (boolOr(VRML_FIELD(geometry, Cylinder, "side"), true) ? cylinderSide : 0);
      return buildCylinder(mesh, floatOr(VRML_FIELD(geometry, Cylinder, "radius"), 1.0f),
                           floatOr(VRML_FIELD(geometry, Cylinder, "height"), 2.0f) / 2, parts, bindOverall,
                           &whiteColourSource, arena, sink);
    }
    case VrmlNodeType::Cone: {
      uint32_t parts = (boolOr(VRML_FIELD(geometry, Cone, "side"), true) ? coneSide : 0) |
                       (boolOr(VRML_FIELD(geometry, Cone, "bottom"), true) ? coneBottom : 0);
      return buildCone(mesh, floatOr(VRML_FIELD(geometry, Cone, "bottomRadius"), 1.0f),
                       floatOr(VRML_FIELD(geometry, Cone, "height"), 2.0f) / 2, parts, bindOverall,
                       &whiteColourSource, arena, sink);
    }
    case VrmlNodeType::Extrusion:
      return convertExtrusion(ctx, geometry, mesh);
    case VrmlNodeType::ElevationGrid:
      return convertElevationGrid(ctx, geometry, lit, mesh);
    default:
      return true;  // Text, IndexedLineSet, PointSet, …: nothing is drawn
  }
}

// Gathers the colours, the angles and the first URL of each of the six sides for
// convertBackgroundInput. The counts are written straight into the input, and a failed copy leaves
// a count without data, so e.ok must be tested before the input is used.
bool convertBackgroundNode(Vrml2Context* ctx, VrmlNode* node) {
  Elements e{ctx};
  BackgroundInput in{};
  in.name = defNameOf(node);
  in.skyColours = e.floats(VRML_FIELD(node, Background, "skyColor"), 3, &in.skyColourCount);
  in.skyAngles = e.floats(VRML_FIELD(node, Background, "skyAngle"), 1, &in.skyAngleCount);
  in.groundColours = e.floats(VRML_FIELD(node, Background, "groundColor"), 3, &in.groundColourCount);
  in.groundAngles = e.floats(VRML_FIELD(node, Background, "groundAngle"), 1, &in.groundAngleCount);
  if (!e.ok) return false;
  // The position in this array is the number of the side in hasUrl and urls, so the order must
  // agree with what convertBackgroundInput reads.
  const VrmlFieldSlot* urls[6] = {
      VRML_FIELD(node, Background, "backUrl"),  VRML_FIELD(node, Background, "bottomUrl"),
      VRML_FIELD(node, Background, "frontUrl"), VRML_FIELD(node, Background, "leftUrl"),
      VRML_FIELD(node, Background, "rightUrl"), VRML_FIELD(node, Background, "topUrl"),
  };
  for (int i = 0; i < 6; ++i) {
    in.hasUrl[i] = elementCount(urls[i]) > 0;
    if (in.hasUrl[i]) in.urls[i] = stringElement(urls[i], 0);
  }
  return convertBackgroundInput(&ctx->out, in);
}
