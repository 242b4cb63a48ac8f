/*
 * Turns the parts of a loaded VRML, STL or 3DS model into vertices and triangle indices, written
 * through strided streams that act as moving cursors. partCountOf bounds the part number that the
 * other functions use unchecked, partInfoOf gives the vertex and triangle counts to allocate for,
 * and fillPart picks the writer for the model's kind. A writer that succeeds moves baseVertex past
 * its vertices, so parts filled one after another can share one pair of buffers. For 3DS meshes
 * the fill and runsOf3dsMesh take their face order from the same function, which keeps the
 * reported material runs in step with the written triangles.
 */
#include "render/vertex_streams.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "formats/3ds/model3ds.h"
#include "formats/3ds/model3ds_parts.h"
#include "formats/images/image_model.h"
#include "formats/stl/stl_model.h"
#include "foundation/memory.h"
#include "mesh/corner_normals.h"
#include "mesh/mesh_scene.h"
#include "render/gpu_types.h"

namespace {

// The stride counts bytes, not elements, so a stream can step over the other fields of an
// interleaved vertex.
template <class T>
void advance(T*& pointer, int64_t stride) {
  pointer = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + stride);
}

// Writes one vertex through the non-null streams and advances them.
struct VertexWrite {
  // Borrowed pointers, read only during writeVertex. Position and normal must be set whenever
  // their streams are, since they are copied without a null check.
  const float* position = nullptr;
  const float* normal = nullptr;
  uint32_t ambient = 0, diffuse = 0, specular = 0, emissive = 0;
  // When false the target keeps its old specular value, but the cursor still moves so the next
  // vertex stays aligned with the other streams.
  bool writeSpecular = false;
  const float* texCoord = nullptr;  // null: not written
};

void writeVertex(VertexStreams* s, const VertexWrite& w) {
  if (s->position) std::memcpy(s->position, w.position, 12), advance(s->position, s->positionStride);
  if (s->normal) std::memcpy(s->normal, w.normal, 12), advance(s->normal, s->normalStride);
  if (s->ambient) std::memcpy(s->ambient, &w.ambient, 4), advance(s->ambient, s->ambientStride);
  if (s->diffuse) std::memcpy(s->diffuse, &w.diffuse, 4), advance(s->diffuse, s->diffuseStride);
  if (s->specular) {
    if (w.writeSpecular) std::memcpy(s->specular, &w.specular, 4);
    advance(s->specular, s->specularStride);
  }
  if (s->emissive) std::memcpy(s->emissive, &w.emissive, 4), advance(s->emissive, s->emissiveStride);
  if (s->texCoord) {
    if (w.texCoord) std::memcpy(s->texCoord, w.texCoord, 8);
    advance(s->texCoord, s->texCoordStride);
  }
}

// Takes indices relative to the current part and adds baseVertex: with baseVertex 30, triangle 0,
// 1, 2 is stored as 30, 31, 32.
void writeTriangle(VertexStreams* s, uint32_t a, uint32_t b, uint32_t c) {
  if (!s->index) return;
  const uint32_t t[3] = {a + s->baseVertex, b + s->baseVertex, c + s->baseVertex};
  std::memcpy(s->index, t, 12);
  s->index += 3;
}

// The faces of a 3DS mesh run by run: grouped by the material they take, the runs in the order of
// their first face, each run's faces in file order. The arrays are on the process heap.
struct FaceOrder3ds {
  uint32_t runCount = 0;
  int32_t* runMaterial = nullptr;  // per run, −1 for the default material
  uint32_t* runFaces = nullptr;    // per run
  // Faces with materials 2, 5, 2, 5, 5 give runMaterial {2, 5}, runFaces {2, 3} and order {0, 2,
  // 1, 3, 4}.
  uint32_t* order = nullptr;       // every face number, run by run
};

// Accepts a partly allocated order and leaves it empty, so a second call does nothing.
void freeFaceOrder(FaceOrder3ds* o) {
  for (void* block : {static_cast<void*>(o->runMaterial), static_cast<void*>(o->runFaces), static_cast<void*>(o->order)})
    if (block) processFree(block);
  *o = FaceOrder3ds{};
}

// A stable counting sort: one pass numbers the runs and counts their faces, a second drops each
// face number into its run's range. Returns false with an empty order when an allocation fails.
bool orderFaces3ds(const Model3ds& model, uint32_t part, FaceOrder3ds* out) {
  *out = FaceOrder3ds{};
  const uint32_t faces = model.meshes[part].faceCount, limit = runLimit3ds(model, part);
  // At least one element is requested, so a mesh without faces does not depend on how a zero-size
  // allocation behaves.
  int32_t* material = static_cast<int32_t*>(processAllocate(uint64_t(faces ? faces : 1) * 4));
  // One slot more than there are materials: material −1 uses slot 0 and material m slot m + 1.
  uint32_t* runOf = static_cast<uint32_t*>(processAllocate((uint64_t(model.materialCount) + 1) * 4));
  uint32_t* next = static_cast<uint32_t*>(processAllocate(uint64_t(limit) * 4));
  out->runMaterial = static_cast<int32_t*>(processAllocate(uint64_t(limit) * 4));
  out->runFaces = static_cast<uint32_t*>(processAllocate(uint64_t(limit) * 4));
  out->order = static_cast<uint32_t*>(processAllocate(uint64_t(faces ? faces : 1) * 4));
  const bool ok = material && runOf && next && out->runMaterial && out->runFaces && out->order;
  if (ok) {
    model3dsFaceMaterials(model, part, material);
    for (uint64_t m = 0; m <= model.materialCount; ++m) runOf[m] = 0xFFFFFFFFu;
    for (uint32_t f = 0; f < faces; ++f) {
      // A reference into the table, so the number assigned below is what later faces of the same
      // material find.
      uint32_t& run = runOf[material[f] + 1];
      if (run == 0xFFFFFFFFu) {
        run = out->runCount++;
        out->runMaterial[run] = material[f];
        out->runFaces[run] = 0;
      }
      ++out->runFaces[run];
    }
    // Running sum of the run lengths: {2, 3} gives the starts {0, 2}.
    for (uint32_t r = 0, start = 0; r < out->runCount; start += out->runFaces[r++]) next[r] = start;
    // Each start now serves as its run's write cursor; going through the faces in ascending order
    // keeps file order within a run.
    for (uint32_t f = 0; f < faces; ++f) out->order[next[runOf[material[f] + 1]]++] = f;
  }
  for (void* block : {static_cast<void*>(material), static_cast<void*>(runOf), static_cast<void*>(next)})
    if (block) processFree(block);
  if (!ok) freeFaceOrder(out);
  return ok;
}

Vec3 vertex3ds(const float* vertices, uint16_t index) {
  const float* p = vertices + 3 * uint64_t(index);
  return {p[0], p[1], p[2]};
}

}  // namespace

// All streams share one stride because the fields lie interleaved in GpuVertex. With baseVertex 0,
// the indices count from v itself. Null indices give vertices without triangles.
VertexStreams streamsInto(GpuVertex* v, uint32_t* indices) {
  VertexStreams s{};
  const int64_t stride = sizeof(GpuVertex);
  s.position = v->position, s.positionStride = stride;
  s.normal = v->normal, s.normalStride = stride;
  s.ambient = &v->ambient, s.ambientStride = stride;
  s.diffuse = &v->diffuse, s.diffuseStride = stride;
  s.specular = &v->specular, s.specularStride = stride;
  s.emissive = &v->emissive, s.emissiveStride = stride;
  s.texCoord = v->texCoord, s.texCoordStride = stride;
  s.index = indices;
  s.baseVertex = 0;
  return s;
}

uint32_t stlAttributeColour(uint16_t attribute, uint8_t colourMode, uint8_t convention) {
  // Opaque white, the same diffuse value the 3DS meshes get.
  if (colourMode == 0 || convention == 0) return 0xFFFFFFFFu;
  // Three 5-bit fields; bit 15 is ignored. Attribute 0x7C00 fills only the high field, which is
  // blue under conventions 1 and 2 and red under the other non-zero ones.
  const uint32_t low = attribute & 0x1F, middle = attribute >> 5 & 0x1F, high = attribute >> 10 & 0x1F;
  const bool redLow = convention == 1 || convention == 2;
  const uint32_t red = widen5(redLow ? low : high), green = widen5(middle), blue = widen5(redLow ? high : low);
  return red | green << 8 | blue << 16 | 0xFF000000u;
}

// Gives every triangle three vertices of its own. Ambient and emissive are written as 0, while
// specular and texture coordinates are left untouched.
bool fillStlSolid(const StlSolid* solid, uint8_t convention, VertexStreams* s) {
  const uint32_t count = solid->triangleCount;
  const StlTriangle* triangles = solid->triangles;
  const uint8_t colourMode = solid->colourMode, hasNormals = solid->hasNormals;
  for (uint32_t t = 0; t < count; ++t) {
    StlTriangle tri;
    std::memcpy(&tri, &triangles[t], sizeof tri);  // binary records lie unaligned in the file
    float normal[3];
    if (hasNormals) {
      // A normal from the file is passed on as it is, without being normalised.
      std::memcpy(normal, tri.normal, 12);
    } else {
      const float* p = tri.corners[0];
      const float* q = tri.corners[1];
      const float* r = tri.corners[2];
      const float u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      const float v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      // Cross product of the two edges from the first corner. Corners (0,0,0), (2,0,0), (0,2,0)
      // give (0,0,4), which the scaling below turns into (0,0,1).
      normal[0] = u[1] * v[2] - u[2] * v[1];
      normal[1] = u[2] * v[0] - u[0] * v[2];
      normal[2] = u[0] * v[1] - u[1] * v[0];
      const float lengthSquared = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
      // A triangle without area keeps its zero normal instead of dividing by zero.
      if (lengthSquared > 0.0f) {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        for (float& c : normal) c *= inverse;
      }
    }
    VertexWrite w;
    w.normal = normal;
    w.diffuse = stlAttributeColour(tri.attribute, colourMode, convention);
    for (int corner = 0; corner < 3; ++corner) {
      w.position = tri.corners[corner];
      writeVertex(s, w);
    }
    writeTriangle(s, 3 * t, 3 * t + 1, 3 * t + 2);
  }
  s->baseVertex += 3 * count;
  return true;
}

// Writes to the streams only after all the allocations and normals have succeeded, so a failure
// leaves the cursors and baseVertex where they were. A mesh without faces or arrays counts as
// success and writes nothing.
bool fill3dsMesh(const Model3ds* model, uint32_t part, VertexStreams* s, DiagnosticSink* sink) {
  const Mesh3ds* mesh = &model->meshes[part];
  const uint32_t faces = mesh->faceCount, vertices = mesh->vertexCount;
  if (faces == 0 || !mesh->faces || !mesh->vertices) return true;
  const Heap heap = platformProcessHeap();
  const float* positions = mesh->vertices;
  const uint16_t* f = mesh->faces;
  FaceOrder3ds order;
  Vec3* faceNormals = allocateOf<Vec3>(heap, faces, sink);
  Vec3* cornerNormals = nullptr;
  bool ok = faceNormals && orderFaces3ds(*model, part, &order);
  // orderFaces3ds gets no sink, so its failure is reported here; it is not run at all when
  // faceNormals could not be allocated.
  if (faceNormals && !ok) fail(sink, diag::outOfMemory);
  if (ok) {
    for (uint32_t i = 0; i < faces; ++i) {
      const Vec3 a = vertex3ds(positions, f[3 * i]), b = vertex3ds(positions, f[3 * i + 1]);
      // Stored by file face number, not by position in the run order; the corner normals follow
      // the same rule.
      faceNormals[i] = unitOrZero(cross(b - a, vertex3ds(positions, f[3 * i + 2]) - a));
    }
  }
  if (ok && mesh->smoothingGroups) {
    // Corners at one position share the normals of the faces there that have a group in common.
    const uint32_t corners = 3 * faces;
    uint32_t* keys = allocateOf<uint32_t>(heap, vertices, sink);
    uint32_t* cornerKeys = allocateOf<uint32_t>(heap, corners, sink);
    cornerNormals = allocateOf<Vec3>(heap, corners, sink);
    ok = keys && cornerKeys && cornerNormals && samePositionKeys(positions, 12, vertices, keys, heap, sink);
    if (ok) {
      // Carries the vertex keys over to corners, so separate vertices at one position are treated
      // as one when normals are shared.
      for (uint32_t c = 0; c < corners; ++c) cornerKeys[c] = keys[f[c]];
      const CornerNormalInput shared = {corners, cornerKeys, vertices, nullptr, faceNormals, mesh->smoothingGroups, 0};
      ok = sharedCornerNormals(shared, cornerNormals, heap, sink);
    }
    for (void* block : {static_cast<void*>(keys), static_cast<void*>(cornerKeys)})
      if (block) platformHeapFree(heap, block);
  }
  if (ok) {
    const float* uv = mesh->textureCoordinates;
    for (uint32_t i = 0; i < faces; ++i) {
      // i is the output position and face the number in the file. With order {0, 2, 1, 3, 4}, i =
      // 1 reads corners 6 to 8 and writes vertices 3 to 5.
      const uint32_t face = order.order[i];
      for (uint32_t k = 0; k < 3; ++k) {
        const uint16_t v = f[3 * face + k];
        // Without smoothing groups all three corners take the face's own normal, which gives flat
        // shading.
        const Vec3 n = cornerNormals ? cornerNormals[3 * face + k] : faceNormals[face];
        const float normal[3] = {n.x, n.y, n.z};
        VertexWrite w;
        w.position = positions + 3 * uint64_t(v);
        w.normal = normal;
        w.diffuse = 0xFFFFFFFFu;
        w.texCoord = uv ? uv + 2 * uint64_t(v) : nullptr;
        writeVertex(s, w);
      }
      writeTriangle(s, 3 * i, 3 * i + 1, 3 * i + 2);
    }
    s->baseVertex += 3 * faces;
  }
  freeFaceOrder(&order);
  for (void* block : {static_cast<void*>(faceNormals), static_cast<void*>(cornerNormals)})
    if (block) platformHeapFree(heap, block);
  return ok;
}

// Upper bound for the runs of a part, and the size the caller's runs array needs. With 4
// materials, 500 faces give 5 (the default material counts too) and 3 faces give 3. A mesh without
// faces still needs room for its one empty run.
uint32_t runLimit3ds(const Model3ds& model, uint32_t part) {
  const uint32_t faces = model.meshes[part].faceCount;
  const uint64_t materials = uint64_t(model.materialCount) + 1;
  return faces == 0 ? 1 : uint32_t(faces < materials ? faces : materials);
}

// Returns the number of runs written, or 0 when memory runs out; a mesh with nothing to draw gives
// one run of zero triangles, so 0 is unambiguous.
uint32_t runsOf3dsMesh(const Model3ds& model, uint32_t part, PartRun* runs) {
  const Mesh3ds& mesh = model.meshes[part];
  if (mesh.faceCount == 0 || !mesh.faces || !mesh.vertices) {
    const int32_t material = model3dsPartMaterial(model, part);
    const uint32_t index = material < 0 ? 0xFFFFFFFFu : uint32_t(material);
    runs[0] = PartRun{0, index, index};
    return 1;
  }
  FaceOrder3ds order;
  if (!orderFaces3ds(model, part, &order)) return 0;
  for (uint32_t r = 0; r < order.runCount; ++r) {
    const uint32_t index = order.runMaterial[r] < 0 ? 0xFFFFFFFFu : uint32_t(order.runMaterial[r]);
    runs[r] = PartRun{order.runFaces[r], index, index};  // a 3DS material is also its texture
  }
  const uint32_t count = order.runCount;
  freeFaceOrder(&order);
  return count;
}

// Keeps the mesh's shared vertices and its index list, unlike the STL and 3DS writers.
bool fillVrmlMesh(const Mesh* mesh, VertexStreams* s) {
  const uint32_t vertexCount = mesh->vertexCount;
  const MeshVertex* vertices = mesh->vertices;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    MeshVertex m;
    std::memcpy(&m, &vertices[i], sizeof m);
    VertexWrite w;
    w.position = m.position;
    w.normal = m.normal;
    w.ambient = m.ambient, w.diffuse = m.diffuse, w.emissive = m.emissive;
    w.specular = m.specular, w.writeSpecular = true;
    w.texCoord = m.texCoord;
    writeVertex(s, w);
  }
  // Exchanging the last two corners reverses a clockwise triangle, so the output is
  // counter-clockwise throughout.
  const bool swap = mesh->counterClockwise == 0;
  const uint32_t* indices = mesh->indexCount ? mesh->indices : nullptr;
  // Without usable indices each three consecutive vertices form a triangle. A remainder is
  // dropped: 8 indices give 2 triangles.
  const uint32_t triangles = indices ? mesh->indexCount / 3 : vertexCount / 3;
  for (uint32_t t = 0; t < triangles; ++t) {
    uint32_t a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
    if (indices) a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (swap) writeTriangle(s, a, c, b);
    else writeTriangle(s, a, b, c);
  }
  // Advances by the vertices written, including those no triangle uses.
  s->baseVertex += vertexCount;
  return true;
}

uint32_t partCountOf(const ModelRecord* model) {
  switch (model->kind) {
    case model_kind::vrml1:
    case model_kind::vrml2: return model->scene ? model->scene->meshCount : 0;
    case model_kind::asciiStl:
    case model_kind::binaryStl: return model->stl ? model->stl->mesh.solidCount : 0;
    case model_kind::model3ds: return model->model3ds ? model->model3ds->meshCount : 0;
    default: return 0;
  }
}

// The counts must agree with what fillPart writes, because they size its target. The part must be
// below partCountOf, which also rules out the null model pointers.
PartInfo partInfoOf(const ModelRecord* model, uint32_t part) {
  PartInfo info{};
  switch (model->kind) {
    case model_kind::vrml1:
    case model_kind::vrml2: {
      const Mesh& m = model->scene->meshes[part];
      info.vertexCount = m.vertexCount;
      // The same test for usable indices as in fillVrmlMesh; the two must change together.
      info.triangleCount = m.indexCount && m.indices ? m.indexCount / 3 : m.vertexCount / 3;
      info.twoSided = m.solid ? 0 : 1;
      break;
    }
    case model_kind::asciiStl:
    case model_kind::binaryStl: {
      const StlSolid& solid = model->stl->mesh.solids[part];
      info.triangleCount = solid.triangleCount;
      info.vertexCount = 3 * info.triangleCount;
      break;
    }
    case model_kind::model3ds: {
      // Every face has three vertices of its own, for its own normals.
      const Mesh3ds& mesh = model->model3ds->meshes[part];
      const PartInfo3ds p = model3dsPartInfo(*model->model3ds, part);
      // Zero when an array is absent, matching the early return of fill3dsMesh.
      info.triangleCount = mesh.faces && mesh.vertices ? p.triangleCount : 0;
      info.vertexCount = 3 * info.triangleCount;
      info.twoSided = p.twoSided;
      break;
    }
    default: break;
  }
  return info;
}

// False for an unknown kind or a failed 3DS fill; the VRML and STL writers allocate nothing and
// return true.
bool fillPart(const ModelRecord* model, uint32_t part, VertexStreams* streams, DiagnosticSink* sink) {
  switch (model->kind) {
    case model_kind::vrml1:
    case model_kind::vrml2: return fillVrmlMesh(&model->scene->meshes[part], streams);
    case model_kind::asciiStl:
      return fillStlSolid(&model->stl->mesh.solids[part], stl_colour::unknown, streams);
    case model_kind::binaryStl:
      return fillStlSolid(&model->stl->mesh.solids[part], model->stl->metadata.colourConvention, streams);
    case model_kind::model3ds: return fill3dsMesh(model->model3ds, part, streams, sink);
    default: return false;
  }
}
