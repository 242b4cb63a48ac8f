/*
 * Turns a loaded model into flat arrays ready for upload. buildSceneGeometry counts vertices and
 * triangles, fills one shared vertex array and one shared index array part by part, cuts each part
 * into draw runs, then places the parts with a list of nodes. VRML models get their nodes from a
 * walk of the scene tree, which also collects billboards, followed by the backgrounds; other kinds
 * get a root node and one node per part. Instance rows and bounds come last because they read the
 * finished world matrices. Lasting tables go into the arena, upload arrays into the process heap
 * until freeSceneUploadArrays.
 */
#include "render/scene_geometry.h"

#include <cstring>

#include "formats/3ds/model3ds.h"
#include "formats/3ds/model3ds_parts.h"
#include "formats/stl/stl_model.h"
#include "mesh/mesh_scene.h"
#include "mesh/scene_builder.h"
#include "render/materials.h"
#include "render/vertex_streams.h"

namespace {

// Rows 0 to 2 hold the linear part and row 3 the translation. The fourth column (0, 0, 0, 1) is
// implied, which is why matrices here are 12 floats.
constexpr float identity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
// An STL file that takes Z as up, or says nothing (the load then warns that it assumes Z up), is
// turned as a VRML scene with the Z-up flag is: Z becomes Y, Y becomes −Z.
constexpr float zUpToYUp[4][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}};

// Tests for "not Y", so an up axis the file leaves open counts as Z. With no STL data the answer
// is false and the nodes keep the identity matrix.
bool stlTakesZUp(const ModelRecord* model) {
  return (model->kind == model_kind::asciiStl || model->kind == model_kind::binaryStl) && model->stl &&
         model->stl->metadata.upAxis != stl_up::y;
}
constexpr float infinity = __builtin_huge_valf();

bool isVrml(const ModelRecord* m) { return m->kind == model_kind::vrml1 || m->kind == model_kind::vrml2; }

// 48 bytes are the 4 × 3 floats.
void copyMatrix(const float from[4][3], float to[4][3]) { std::memcpy(to, from, 48); }

// The VRML node tree: world matrices and billboard entries. Nodes are in pre-order, so a
// subtree occupies consecutive indices; children lists give the structure. No recursion: the
// base matrices are handed from each node to its children in index order.
bool walkVrmlNodes(const MeshScene* scene, SceneGeometry* g, Arena arena, DiagnosticSink* sink) {
  const uint32_t n = scene->nodeCount;
  uint32_t* subtree = allocateOf<uint32_t>(arena, n, sink);
  float (*base)[4][3] = static_cast<float (*)[4][3]>(allocateArray(arena, n, 48, sink));
  if (n && (!subtree || !base)) return false;
  // Subtree sizes are summed from the last node to the first, so a child's size is final before
  // its parent adds it. With node 0 holding 1 and 3, and node 1 holding 2, the sizes become 4, 2,
  // 1, 1.
  for (uint32_t i = n; i-- > 0;) {
    const MeshNode* node = scene->nodes[i];
    uint32_t size = 1;
    for (uint32_t c = 0, count = childCount(node); c < count; ++c) {
      // A child counts only if its index lies after its parent's and inside the array. Both passes
      // depend on that order: here the child's entry must already be set, and below its base must
      // not have been used yet.
      const uint32_t k = childAt(node, c)->index;
      if (k > i && k < n) size += subtree[k];
    }
    subtree[i] = size;
  }
  // A node that no parent lists keeps this identity base, so its own transform places it directly
  // in the scene.
  for (uint32_t i = 0; i < n; ++i) copyMatrix(identity, base[i]);
  g->billboardCount = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const MeshNode* node = scene->nodes[i];
    NodeInstance& out = g->nodes[i];
    const uint32_t mode = node->billboardMode;
    float local[4][3];
    std::memcpy(local, node->transform, 48);
    float childBase[4][3];
    if (mode == 0) {
      // Row-vector order: the node's own transform is applied first, then whatever its ancestors
      // handed down.
      multiplyAffine(local, base[i], out.world);
      copyMatrix(out.world, childBase);
    } else {
      // A billboard node stores the frame it stands in, without its own transform, and its
      // children start again from identity. Matrices below it are therefore relative to the
      // nearest billboard above, and the turn towards the viewer has to be applied over
      // subtreeSize nodes from nodeIndex. Because nodes are visited in pre-order, an outer
      // billboard's entry precedes that of one nested in it.
      BillboardEntry& b = g->billboards[g->billboardCount++];
      b.mode = mode;
      // For mode 2 the first row of the node's transform carries the axis rather than a placement.
      for (int k = 0; k < 3; ++k) b.axis[k] = mode == 2 ? local[0][k] : 0.0f;
      b.nodeIndex = i;
      b.subtreeSize = subtree[i];
      copyMatrix(base[i], out.world);
      copyMatrix(identity, childBase);
    }
    // A node that is not a shape, or whose mesh index is out of range, becomes noPart, so later
    // code can index the parts without checking again.
    out.partIndex = node->kind == meshNodeShape && node->meshIndex < scene->meshCount ? node->meshIndex : noPart;
    for (uint32_t c = 0, count = childCount(node); c < count; ++c) {
      const uint32_t k = childAt(node, c)->index;
      if (k > i && k < n) copyMatrix(childBase, base[k]);
    }
  }
  platformHeapFree(arena, subtree);
  platformHeapFree(arena, base);
  return true;
}

bool buildBackgrounds(const MeshScene* scene, SceneGeometry* g, Arena arena, DiagnosticSink* sink) {
  const uint32_t count = scene->backgroundCount;
  g->backgroundCount = 0;
  g->backgroundPartCount = 0;
  if (count == 0) return true;
  uint64_t listTotal = 0;
  // At most eight meshes of a background are used. The sum is only an upper bound for the
  // allocation, since invalid mesh indices are dropped further down.
  for (uint32_t i = 0; i < count; ++i) listTotal += scene->backgrounds[i].meshCount > 8 ? 8 : scene->backgrounds[i].meshCount;
  g->backgrounds = allocateOf<BackgroundEntry>(arena, count, sink);
  g->backgroundParts = allocateOf<uint32_t>(arena, listTotal ? listTotal : 1, sink);
  if (!g->backgrounds || !g->backgroundParts) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const MeshBackground& from = scene->backgrounds[i];
    BackgroundEntry& to = g->backgrounds[i];
    // The file's colours are display colours; the render target clears in linear light.
    for (int k = 0; k < 3; ++k) to.colour[k] = from.uniformSky ? srgbToLinear(from.skyColor[k]) : 0.0f;
    to.colour[3] = from.uniformSky ? 1.0f : 0.0f;
    to.firstListIndex = g->backgroundPartCount;
    const uint32_t listed = from.meshCount > 8 ? 8 : from.meshCount;
    // Valid indices are packed together: a list of 2, 99, 5 in a scene with 10 meshes is stored as
    // 2, 5 with a listCount of 2. The next background's list starts right behind it.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < listed; ++k)
      if (from.meshes[k] < scene->meshCount) g->backgroundParts[g->backgroundPartCount + kept++] = from.meshes[k];
    to.listCount = kept;
    g->backgroundPartCount += kept;
  }
  g->backgroundCount = count;
  return true;
}

}  // namespace

void multiplyAffine(const float a[4][3], const float b[4][3], float out[4][3]) {
  // The product is built in a local array, so out may be the same matrix as a or b.
  float r[4][3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
      // Only the translation row picks up b's translation, because the implied fourth column is 1
      // there and 0 in the other rows. A move by (1, 0, 0) followed by a scale of 2 and a move by
      // (0, 5, 0) gives row 3 = (2, 5, 0).
      if (i == 3) sum += b[3][j];
      r[i][j] = sum;
    }
  std::memcpy(out, r, 48);
}

// Dividing a row by its squared length gives the inverse transpose as long as the three rows are
// perpendicular, which keeps normals upright under uneven scale. A row (2, 0, 0) has squared
// length 4 and becomes (0.5, 0, 0). The results are not unit length.
void instanceRowsOf(const float world[4][3], InstanceRows* out) {
  std::memcpy(out->object, world, 48);
  for (int i = 0; i < 3; ++i) {
    const float lengthSquared = world[i][0] * world[i][0] + world[i][1] * world[i][1] + world[i][2] * world[i][2];
    // A row scaled to zero keeps a zero normal row instead of 0/0.
    const float inverse = lengthSquared > 0.0f ? 1.0f / lengthSquared : 0.0f;
    for (int j = 0; j < 3; ++j) out->normal[i][j] = world[i][j] * inverse;
  }
}

// The part index is not checked here; callers must keep it below the part count.
uint32_t partTextureIndex(const ModelRecord* model, uint32_t part) {
  if (isVrml(model)) return model->scene->meshes[part].textureIndex;
  if (model->kind == model_kind::model3ds) {
    const int32_t m = model3dsPartMaterial(*model->model3ds, part);
    return m < 0 ? noTextureOrMaterial : uint32_t(m);
  }
  return noTextureOrMaterial;
}

uint32_t partMaterialIndex(const ModelRecord* model, uint32_t part) {
  if (isVrml(model)) return model->scene->meshes[part].materialIndex;
  // A 3DS part uses one number for both texture and material: the index of its 3DS material.
  if (model->kind == model_kind::model3ds) return partTextureIndex(model, part);
  // A binary STL has a single material, index 0, and only when at least one byte of its default
  // colour is non-zero.
  if (model->kind == model_kind::binaryStl) {
    const uint8_t* c = model->stl->metadata.defaultColour;
    return (c[0] | c[1] | c[2] | c[3]) ? 0 : noTextureOrMaterial;
  }
  return noTextureOrMaterial;
}

// An upper bound used to size arrays before the real runs are known. Kinds other than 3DS always
// have exactly one run.
uint32_t partRunLimit(const ModelRecord* model, uint32_t part) {
  return model->kind == model_kind::model3ds ? runLimit3ds(*model->model3ds, part) : 1;
}

uint32_t partRunsOf(const ModelRecord* model, uint32_t part, PartRun* runs) {
  if (model->kind == model_kind::model3ds) return runsOf3dsMesh(*model->model3ds, part, runs);
  runs[0] = PartRun{uint32_t(partInfoOf(model, part).triangleCount), partTextureIndex(model, part),
                    partMaterialIndex(model, part)};
  return 1;
}

bool partHasVertexColours(const ModelRecord* model, uint32_t part) {
  return isVrml(model) && model->scene->meshes[part].vertexColours != 0;
}

// Outside VRML the extra node is a root at index 0 that draws nothing. A VRML model without a
// scene has 0 nodes, which also keeps initialNodeVisibility from touching the missing scene.
uint32_t sceneNodeCountOf(const ModelRecord* model) {
  if (isVrml(model)) return model->scene ? model->scene->nodeCount : 0;
  return partCountOf(model) + 1;
}

void initialNodeVisibility(const ModelRecord* model, uint8_t* visibility) {
  const uint32_t n = sceneNodeCountOf(model);
  for (uint32_t i = 0; i < n; ++i) visibility[i] = isVrml(model) ? model->scene->nodes[i]->visible : 1;
}

bool buildSceneGeometry(const ModelRecord* model, Arena arena, SceneGeometry* g, DiagnosticSink* sink) {
  // Clearing first makes the pointers null, so freeSceneUploadArrays can run at whatever point the
  // build fails.
  std::memset(g, 0, sizeof *g);
  const uint32_t parts = partCountOf(model);
  // The sums are 64-bit so that the limit check below sees the true totals. The most triangles
  // that pass are 1,431,655,765, whose indices number exactly 0xFFFFFFFF.
  uint64_t vertexTotal = 0, triangleTotal = 0;
  for (uint32_t p = 0; p < parts; ++p) {
    const PartInfo info = partInfoOf(model, p);
    vertexTotal += info.vertexCount;
    triangleTotal += info.triangleCount;
  }
  // Index values and counts are 32-bit on the GPU.
  if (vertexTotal > 0xFFFFFFFFull || triangleTotal * 3 > 0xFFFFFFFFull) return fail(sink, diag::outOfMemory);
  const Heap heap = platformProcessHeap();
  g->partCount = parts;
  // Asking for at least one element leaves a null pointer with one meaning, failure, even for a
  // model without parts.
  g->parts = allocateOf<PartRange>(arena, parts ? parts : 1, sink);
  if (!g->parts) return false;
  uint64_t runRoom = 0;
  for (uint32_t p = 0; p < parts; ++p) runRoom += partRunLimit(model, p);
  g->runs = allocateOf<DrawRun>(arena, runRoom ? runRoom : 1, sink);
  // Scratch space reused for each part in turn; room for the runs of the whole model is more than
  // enough for one part.
  PartRun* partRuns = allocateOf<PartRun>(heap, runRoom ? runRoom : 1, sink);
  if (!g->runs || !partRuns) {
    if (partRuns) platformHeapFree(heap, partRuns);
    return false;
  }
  // Valid only while partRuns is allocated. Tables already placed in the arena are left to the
  // arena's owner.
  auto failed = [&] {
    platformHeapFree(heap, partRuns);
    freeSceneUploadArrays(g);
    return false;
  };
  if (vertexTotal) {
    g->vertices = static_cast<GpuVertex*>(platformHeapAllocZeroed(heap, vertexTotal * sizeof(GpuVertex)));
    if (!g->vertices) return fail(sink, diag::outOfMemory), failed();
  }
  if (triangleTotal) {
    g->indices = allocateOf<uint32_t>(heap, triangleTotal * 3, sink);
    if (!g->indices) return failed();
  }
  g->vertexCount = uint32_t(vertexTotal);
  g->indexCount = uint32_t(triangleTotal * 3);
  // The same streams object goes to fillPart for each part, so parts must be filled in index order
  // for the ranges computed from written to match the data.
  VertexStreams streams = g->vertices ? streamsInto(g->vertices, g->indices) : VertexStreams{};
  uint64_t written = 0;
  for (uint32_t p = 0; p < parts; ++p) {
    const PartInfo info = partInfoOf(model, p);
    PartRange& range = g->parts[p];
    range.firstIndex = uint32_t(written);
    if (info.triangleCount && !fillPart(model, p, &streams, sink)) return failed();
    range.triangleCount = uint32_t(info.triangleCount);
    range.twoSided = info.twoSided;
    range.textureIndex = partTextureIndex(model, p);
    range.materialIndex = partMaterialIndex(model, p);
    // The runs cover the part's triangles in the order the fill wrote them.
    const uint32_t runs = partRunsOf(model, p, partRuns);
    if (runs == 0) return fail(sink, diag::outOfMemory), failed();
    range.firstRun = g->runCount;
    range.runCount = runs;
    uint64_t first = written;
    // The last run takes whatever is left, so the runs add up to the part's triangle count. With
    // 10 triangles and runs reported as 4, 3 and 5, the last is drawn with 3.
    for (uint32_t r = 0; r < runs; ++r) {
      const uint32_t triangles = r + 1 == runs ? uint32_t(written + 3 * info.triangleCount - first) / 3
                                               : partRuns[r].triangleCount;
      g->runs[g->runCount++] = DrawRun{p, uint32_t(first), triangles, partRuns[r].textureIndex,
                                       partRuns[r].materialIndex, uint8_t(partHasVertexColours(model, p) ? 1 : 0)};
      first += 3 * uint64_t(triangles);
    }
    written += 3 * info.triangleCount;
  }
  // From here on the failed lambda must not be called, as it would free partRuns a second time;
  // later failures free only the upload arrays.
  platformHeapFree(heap, partRuns);

  const bool vrml = isVrml(model);
  const uint32_t nodes = sceneNodeCountOf(model);
  g->nodeCount = nodes;
  g->nodes = allocateOf<NodeInstance>(arena, nodes ? nodes : 1, sink);
  g->billboards = allocateOf<BillboardEntry>(arena, nodes ? nodes : 1, sink);
  if (nodes) g->instances = allocateOf<InstanceRows>(heap, nodes, sink);
  if (!g->nodes || !g->billboards || (nodes && !g->instances)) return freeSceneUploadArrays(g), false;
  if (vrml) {
    if (!walkVrmlNodes(model->scene, g, arena, sink) || !buildBackgrounds(model->scene, g, arena, sink))
      return freeSceneUploadArrays(g), false;
  } else {
    // There is no hierarchy to accumulate here, so the root and the part nodes carry the same
    // matrix. Node i draws part i − 1.
    const float(*world)[3] = stlTakesZUp(model) ? zUpToYUp : identity;
    for (uint32_t i = 0; i < nodes; ++i) {
      g->nodes[i].partIndex = i == 0 ? noPart : i - 1;
      copyMatrix(world, g->nodes[i].world);
    }
  }
  for (uint32_t i = 0; i < nodes; ++i) instanceRowsOf(g->nodes[i].world, &g->instances[i]);
  // The array was sized for one billboard per node and is now cut to the entries used, or dropped
  // if there are none. If the reallocation returns null, the larger array stays in place.
  if (g->billboardCount == 0) {
    platformHeapFree(arena, g->billboards);
    g->billboards = nullptr;
  } else if (void* shrunk = platformHeapRealloc(arena, g->billboards, uint64_t(g->billboardCount) * sizeof(BillboardEntry))) {
    g->billboards = static_cast<BillboardEntry*>(shrunk);
  }

  // The bounds start inverted, so a scene that draws no triangles ends with boundsMin above
  // boundsMax, which a reader can test for.
  for (int k = 0; k < 3; ++k) g->boundsMin[k] = infinity, g->boundsMax[k] = -infinity;
  for (uint32_t i = 0; i < nodes; ++i) {
    const NodeInstance& node = g->nodes[i];
    if (node.partIndex == noPart) continue;
    const PartRange& range = g->parts[node.partIndex];
    for (uint64_t j = 0; j < uint64_t(range.triangleCount) * 3; ++j) {
      // Index values address the shared vertex array directly, not the part's own vertices. Going
      // through the indices also leaves vertices used by no triangle out of the bounds.
      const uint32_t v = g->indices[range.firstIndex + j];
      if (v >= g->vertexCount) continue;
      const float* p = g->vertices[v].position;
      for (int k = 0; k < 3; ++k) {
        const float w = p[0] * node.world[0][k] + p[1] * node.world[1][k] + p[2] * node.world[2][k] + node.world[3][k];
        if (w < g->boundsMin[k]) g->boundsMin[k] = w;
        if (w > g->boundsMax[k]) g->boundsMax[k] = w;
      }
    }
  }
  return true;
}

// Pointers are reset, so a second call does nothing. The vertex and index counts are kept for use
// after the arrays are gone.
void freeSceneUploadArrays(SceneGeometry* g) {
  const Heap heap = platformProcessHeap();
  if (g->vertices) platformHeapFree(heap, g->vertices);
  if (g->indices) platformHeapFree(heap, g->indices);
  if (g->instances) platformHeapFree(heap, g->instances);
  g->vertices = nullptr;
  g->indices = nullptr;
  g->instances = nullptr;
}
