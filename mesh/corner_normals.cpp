#include "mesh/corner_normals.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include "foundation/numeric.h"
#include "mesh/mesh_codes.h"

// A corner in its position's group: its face and that face's normal, then the shared normal.
struct GatheredCorner {
  uint32_t face;
  Vec3 normal;
};

namespace {

uint32_t coordinateBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits == 0x80000000u ? 0u : bits;  // −0 is 0
}

// Up to this many faces at one position are joined pair by pair. Beyond it the faces are first
// sorted into classes of equal normal (and smoothing mask); a position with more than this many
// classes keeps every face normal, so that no file can ask for a quadratic amount of work.
constexpr uint32_t pairwiseLimit = 64;


inline Vec3 finished(Vec3 sum, Vec3 own) {
  const Vec3 unit = unitOrZero(sum);
  return unit.x == 0.0f && unit.y == 0.0f && unit.z == 0.0f ? own : unit;
}

inline bool sameVector(Vec3 a, Vec3 b) {
  return coordinateBits(a.x) == coordinateBits(b.x) && coordinateBits(a.y) == coordinateBits(b.y) &&
         coordinateBits(a.z) == coordinateBits(b.z);
}

// The shared normals of one position's corners at[0 .. m), written over their face normals.
// Join(a, b) says whether two gathered faces share their normals; Tag(face) what besides the
// normal decides it. A face's corners are next to each other (its triangles are consecutive and
// the corners were gathered in order), so each face counts once.
template <class Join, class Tag>
void shareWithinGroup(GatheredCorner* at, uint32_t m, Join join, Tag tag) {
  GatheredCorner face[pairwiseLimit];
  Vec3 sum[pairwiseLimit];
  uint32_t d = 0;
  for (uint32_t i = 0; i < m && d <= pairwiseLimit; ++i) {
    if (d && face[d - 1].face == at[i].face) continue;
    if (d < pairwiseLimit) face[d] = at[i];
    ++d;
  }
  if (d == 1) return;  // one face: its own normal
  if (d <= pairwiseLimit) {
    // Without branches: whether two faces join is as likely as not on a rough surface.
    for (uint32_t i = 0; i < d; ++i) sum[i] = face[i].normal;
    for (uint32_t i = 0; i < d; ++i) {
      Vec3 own = sum[i];
      for (uint32_t j = i + 1; j < d; ++j) {
        const float w = join(face[i], face[j]) ? 1.0f : 0.0f;
        own = own + w * face[j].normal;
        sum[j] = sum[j] + w * face[i].normal;
      }
      sum[i] = own;
    }
    for (uint32_t i = 0, slot = 0; i < m; ++i) {
      if (at[i].face != face[slot].face) ++slot;
      at[i].normal = finished(sum[slot], face[slot].normal);
    }
    return;
  }
  // Many faces: classes of equal normal and tag (face[] holds a representative of each).
  uint32_t classes = 0, count[pairwiseLimit];
  for (uint32_t i = 0; i < m; ++i) {
    if (i && at[i].face == at[i - 1].face) continue;
    uint32_t a = 0;
    while (a < classes && !(tag(face[a].face) == tag(at[i].face) && sameVector(face[a].normal, at[i].normal))) ++a;
    if (a == classes) {
      if (classes == pairwiseLimit) return;  // every face keeps its normal here
      face[classes] = at[i], count[classes++] = 0;
    }
    ++count[a];
  }
  for (uint32_t a = 0; a < classes; ++a) {
    sum[a] = Vec3{0, 0, 0};
    for (uint32_t b = 0; b < classes; ++b)
      if (a == b || join(face[a], face[b])) sum[a] = sum[a] + float(count[b]) * face[b].normal;
  }
  for (uint32_t i = 0; i < m; ++i) {
    uint32_t a = 0;
    while (!(tag(face[a].face) == tag(at[i].face) && sameVector(face[a].normal, at[i].normal))) ++a;
    at[i].normal = finished(sum[a], at[i].normal);
  }
}

// cos(θ / 2) from cos θ, for θ in [0, π].
float halfAngleCosine(float cosine) { return std::sqrt((1.0f + cosine) * 0.5f); }

}  // namespace

bool samePositionKeys(const float* positions, uint64_t strideBytes, uint32_t count, uint32_t* keys, Arena arena,
                      DiagnosticSink* sink) {
  if (count == 0) return true;
  uint64_t size = 16;
  while (size < 2 * uint64_t(count)) size *= 2;
  uint32_t* table = static_cast<uint32_t*>(platformHeapAllocZeroed(arena, size * 4));  // entry = position + 1
  if (!table) return fail(sink, diag::outOfMemory);
  const uint64_t mask = size - 1;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(positions);
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = reinterpret_cast<const float*>(base + i * strideBytes);
    const uint32_t x = coordinateBits(p[0]), y = coordinateBits(p[1]), z = coordinateBits(p[2]);
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ z * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    for (uint64_t slot = h & mask;; slot = (slot + 1) & mask) {
      const uint32_t entry = table[slot];
      if (entry == 0) {
        table[slot] = i + 1;
        keys[i] = i;
        break;
      }
      const float* q = reinterpret_cast<const float*>(base + (entry - 1) * strideBytes);
      if (coordinateBits(q[0]) == x && coordinateBits(q[1]) == y && coordinateBits(q[2]) == z) {
        keys[i] = entry - 1;
        break;
      }
    }
  }
  platformHeapFree(arena, table);
  return true;
}

float creaseCosineLimit(float creaseAngle) {
  if (!(creaseAngle > 0.0f)) return 2.0f;  // no two different unit normals reach it
  if (creaseAngle >= 3.14159265f) return -2.0f;
  return binarySinCos(binaryAngleOfRadians(creaseAngle)).cosine;
}

bool startSharing(const CornerNormalInput& in, SharedNormals* out, Arena arena, DiagnosticSink* sink) {
  const uint32_t keys = in.keyCount;
  const uint32_t* masks = in.smoothingGroups;
  // Under a crease angle a position is uniform (every pair of its faces joins) when every face
  // normal is within half the angle of the first one, for then any two are within the whole
  // angle of each other.
  const float halfLimit = in.cosineLimit <= -1.0f  ? -2.0f
                          : in.cosineLimit >= 1.0f ? 2.0f
                                                   : halfAngleCosine(in.cosineLimit);
  *out = SharedNormals{keys, in.faceOfTriangle, in.faceNormals, masks, halfLimit, false, nullptr, nullptr};
  out->keys = allocateOf<SharedKey>(arena, keys ? keys : 1, sink);
  if (!out->keys) return false;
  for (uint32_t k = 0; k < keys; ++k)
    out->keys[k] = SharedKey{{0, 0, 0}, {0, 0, 0}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, sharedUniform};
  return true;
}

uint32_t settleSharing(SharedNormals* out) {
  const uint32_t* masks = out->smoothingGroups;
  // With smoothing groups a position is uniform when all its faces have the same non-zero mask.
  uint32_t exactKeys = 0, flatKeys = 0;
  for (uint32_t i = 0; i < out->keyCount; ++i) {
    SharedKey& k = out->keys[i];
    if (masks) k.state = k.maskAny == 0 ? sharedFlat : k.maskAll != k.maskAny ? sharedExact : sharedUniform;
    k.normal = unitOrZero(k.normal);
    if (k.normal.x == 0.0f && k.normal.y == 0.0f && k.normal.z == 0.0f && k.state == sharedUniform) k.state = sharedExact;
    exactKeys += k.state == sharedExact;
    flatKeys += k.state == sharedFlat;
  }
  out->uniform = exactKeys == 0 && flatKeys == 0;
  return exactKeys;
}

bool gatherExactCorners(const CornerNormalInput& in, SharedNormals* out, Arena arena, DiagnosticSink* sink) {
  const uint32_t corners = in.cornerCount, keys = in.keyCount;
  const uint32_t* faceOf = in.faceOfTriangle;
  const uint32_t* masks = in.smoothingGroups;
  auto faceOfCorner = [faceOf](uint32_t c) { return faceOf ? faceOf[c / 3] : c / 3; };
  SharedKey* key = out->keys;
  // The corners of the other positions gathered by key (a counting sort) and joined pair by pair.
  uint32_t* start = static_cast<uint32_t*>(platformHeapAllocZeroed(arena, (uint64_t(keys) + 1) * 4));
  uint32_t gathered = 0;
  if (start)
    for (uint32_t c = 0; c < corners; ++c) {
      const uint32_t k = in.cornerKeys[c];
      if (k < keys && key[k].state == sharedExact) ++start[k + 1], ++gathered;
    }
  out->gathered = allocateOf<GatheredCorner>(arena, gathered ? gathered : 1, sink);
  const bool ok = start && out->gathered;
  if (!start) fail(sink, diag::outOfMemory);
  if (ok) {
    GatheredCorner* at = out->gathered;
    // The faces are summed: lastFace now counts the places of the corners.
    for (uint32_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    for (uint32_t k = 0; k < keys; ++k) key[k].lastFace = start[k];
    for (uint32_t c = 0; c < corners; ++c) {
      const uint32_t k = in.cornerKeys[c];
      if (k < keys && key[k].state == sharedExact) {
        const uint32_t f = faceOfCorner(c);
        at[key[k].lastFace++] = GatheredCorner{f, in.faceNormals[f]};
      }
    }
    const float limit = in.cosineLimit;
    for (uint32_t k = 0; k < keys; ++k) {
      key[k].lastFace = start[k];
      const uint32_t m = start[k + 1] - start[k];
      if (key[k].state != sharedExact || m < 2) continue;
      if (masks)
        shareWithinGroup(
            at + start[k], m,
            [masks](const GatheredCorner& a, const GatheredCorner& b) { return (masks[a.face] & masks[b.face]) != 0; },
            [masks](uint32_t f) { return masks[f]; });
      else
        shareWithinGroup(
            at + start[k], m,
            [limit](const GatheredCorner& a, const GatheredCorner& b) { return dot(a.normal, b.normal) >= limit; },
            [](uint32_t) { return 0u; });
    }
  }
  if (start) platformHeapFree(arena, start);
  if (!ok) freeSharedNormals(out, arena);
  return ok;
}

bool finishSharing(const CornerNormalInput& in, SharedNormals* out, Arena arena, DiagnosticSink* sink) {
  return settleSharing(out) == 0 || gatherExactCorners(in, out, arena, sink);
}

bool shareCornerNormals(const CornerNormalInput& in, SharedNormals* out, Arena arena, DiagnosticSink* sink) {
  if (!startSharing(in, out, arena, sink)) return false;
  const uint32_t* faceOf = in.faceOfTriangle;
  for (uint32_t c = 0; c < in.cornerCount; ++c)
    if (in.cornerKeys[c] < in.keyCount) sumCornerFace(out, in.cornerKeys[c], faceOf ? faceOf[c / 3] : c / 3);
  return finishSharing(in, out, arena, sink);
}

Vec3 sharedNormalOf(SharedNormals* s, uint32_t corner, uint32_t key) {
  if (key < s->keyCount) {
    SharedKey& k = s->keys[key];
    if (k.state == sharedUniform) return k.normal;
    if (k.state == sharedExact) return s->gathered[k.lastFace++].normal;  // in the order they were gathered
  }
  return s->faceNormals[s->faceOfTriangle ? s->faceOfTriangle[corner / 3] : corner / 3];
}

void freeSharedNormals(SharedNormals* s, Arena arena) {
  if (s->keys) platformHeapFree(arena, s->keys);
  if (s->gathered) platformHeapFree(arena, s->gathered);
  s->keys = nullptr;
  s->gathered = nullptr;
}

bool sharedCornerNormals(const CornerNormalInput& in, Vec3* out, Arena arena, DiagnosticSink* sink) {
  SharedNormals shared;
  if (!shareCornerNormals(in, &shared, arena, sink)) return false;
  for (uint32_t c = 0; c < in.cornerCount; ++c) out[c] = sharedNormalOf(&shared, c, in.cornerKeys[c]);
  freeSharedNormals(&shared, arena);
  return true;
}

bool creaseIndexedMesh(Mesh* mesh, float creaseAngle, bool clockwise, const uint32_t* faceOfTriangle, Arena arena,
                       DiagnosticSink* sink) {
  const uint32_t triangles = mesh->indices ? mesh->indexCount / 3 : 0;
  const uint32_t vertexCount = mesh->vertexCount;
  MeshVertex* vertices = mesh->vertices;
  if (triangles == 0) return true;
  const uint32_t corners = 3 * triangles;
  uint32_t faces = 0;
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t f = faceOfTriangle ? faceOfTriangle[t] : t;
    if (f >= faces) faces = f + 1;
  }
  Vec3* faceNormals = static_cast<Vec3*>(platformHeapAllocZeroed(arena, uint64_t(faces) * sizeof(Vec3)));
  uint32_t* vertexKeys = allocateOf<uint32_t>(arena, vertexCount ? vertexCount : 1, sink);
  uint32_t* cornerKeys = allocateOf<uint32_t>(arena, corners, sink);
  Vec3* normals = allocateOf<Vec3>(arena, corners, sink);
  MeshVertex* list = allocateOf<MeshVertex>(arena, corners, sink);
  if (!faceNormals) fail(sink, diag::outOfMemory);
  bool ok = faceNormals && vertexKeys && cornerKeys && normals && list &&
            samePositionKeys(vertices ? vertices->position : nullptr, sizeof(MeshVertex), vertexCount, vertexKeys,
                             arena, sink);
  if (ok) {
    const uint32_t* index = mesh->indices;
    for (uint32_t t = 0; t < triangles; ++t) {
      const uint32_t i0 = index[3 * t], i1 = index[3 * t + 1], i2 = index[3 * t + 2];
      if (i0 < vertexCount && i1 < vertexCount && i2 < vertexCount) {
        const float* p0 = vertices[i0].position;
        const float* p1 = vertices[i1].position;
        const float* p2 = vertices[i2].position;
        Vec3& n = faceNormals[faceOfTriangle ? faceOfTriangle[t] : t];
        n = n + unitOrZero(cross(Vec3{p0[0] - p2[0], p0[1] - p2[1], p0[2] - p2[2]},
                                 Vec3{p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]}));
      }
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t v = index[3 * t + k];
        cornerKeys[3 * t + k] = v < vertexCount ? vertexKeys[v] : noCornerKey;
      }
    }
    for (uint32_t f = 0; f < faces; ++f) {
      const Vec3 n = unitOrZero(faceNormals[f]);
      faceNormals[f] = clockwise ? Vec3{0.0f - n.x, 0.0f - n.y, 0.0f - n.z} : n;
    }
  }
  if (ok) {
    const CornerNormalInput shared = {corners, cornerKeys, vertexCount, faceOfTriangle, faceNormals, nullptr,
                                      creaseCosineLimit(creaseAngle)};
    ok = sharedCornerNormals(shared, normals, arena, sink);
  }
  if (ok) {
    for (uint32_t c = 0; c < corners; ++c) {
      const uint32_t v = mesh->indices[c];
      MeshVertex corner{};
      if (v < vertexCount) corner = vertices[v];
      corner.normal[0] = normals[c].x, corner.normal[1] = normals[c].y, corner.normal[2] = normals[c].z;
      list[c] = corner;
    }
    platformHeapFree(arena, mesh->indices);
    if (vertices) platformHeapFree(arena, vertices);
    mesh->vertices = list;
    mesh->vertexCount = corners;
    mesh->indices = nullptr;
    mesh->indexCount = 0;
    list = nullptr;
  }
  for (void* block : {static_cast<void*>(faceNormals), static_cast<void*>(vertexKeys), static_cast<void*>(cornerKeys),
                      static_cast<void*>(normals), static_cast<void*>(list)})
    if (block) platformHeapFree(arena, block);
  return ok;
}
