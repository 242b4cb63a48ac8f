#include "mesh/face_set.h"

#include <initializer_list>

#include "foundation/numeric.h"
#include "foundation/parallel.h"
#include "mesh/corner_normals.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"

namespace {

// Generated normals replace whatever the binding says: one per triangle.
bool chooseNormalSource(FaceSetInput* in) {
  uint32_t normals = in->normals ? in->normalCount : 0;
  uint32_t indices = in->normalIndex ? in->normalIndexCount : 0;
  switch (in->normalBinding) {
    case bindDefault:
    case bindPerVertexIndexed:
      if (indices > 0) {
        if (normals == 0) return true;
        in->normalBinding = bindPerVertexIndexed;
        return false;
      }
      if (normals < in->coordIndexCount) return true;
      in->normalBinding = bindPerVertex;
      return false;
    case bindPerFace:
    case bindPerVertex:
      return normals == 0;
    default:
      return false;
  }
}

// The attribute index of one corner under a binding (the table of binding codes).
inline uint32_t boundIndex(uint8_t binding, uint64_t face, uint32_t coordIndex, uint64_t position,
                           const int32_t* list, uint32_t listCount) {
  switch (binding) {
    case bindPerFace:
      return static_cast<uint32_t>(face);
    case bindPerFaceIndexed:
      return face < listCount ? static_cast<uint32_t>(list[face]) : 0;
    case bindPerVertex:
      return coordIndex;
    case bindPerVertexIndexed:
      return position < listCount ? static_cast<uint32_t>(list[position]) : 0;
    default:
      return 0;
  }
}

struct FaceSetWriter {
  const FaceSetInput* in;
  const ColorSource* colours;
  const TexCoordTransform* texTransform;
  bool generated;
  uint8_t counterClockwise;
  struct Crease* crease;    // made normals shared under a crease angle; null: flat
  const MeshVertex* first;  // the mesh's first vertex: corner numbers count from it
  uint32_t lastColour = 0;
  bool haveColour = false;
  uint32_t colourWords[4] = {};

  inline Vec3 sharedNormal(uint32_t corner, uint32_t coord);

  // The made normal of a fan triangle: front side by the winding.
  Vec3 faceNormal(Vec3 a, Vec3 b, Vec3 c) const {
    Vec3 n = cross(b - a, c - a);
    if (!counterClockwise) n = {-n.x, -n.y, -n.z};
    return unitOrZero(n);
  }

  Vec3 point(uint32_t index) const {
    if (index >= in->pointCount) return {0, 0, 0};
    const float* p = in->points + 3 * uint64_t(index);
    return {p[0], p[1], p[2]};
  }

  // One corner: the coordinate index at `position` of coordIndex, its point already fetched.
  void corner(MeshVertex* v, uint64_t face, uint64_t position, uint32_t coord, Vec3 p, Vec3 generatedNormal) {
    v->position[0] = p.x;
    v->position[1] = p.y;
    v->position[2] = p.z;

    Vec3 n = generatedNormal;
    if (!generated) {
      uint32_t i = boundIndex(in->normalBinding, face, coord, position, in->normalIndex, in->normalIndexCount);
      n = {0, 0, 0};
      if (i < in->normalCount) {
        const float* q = in->normals + 3 * uint64_t(i);
        n = {q[0], q[1], q[2]};
      }
    }
    v->normal[0] = n.x;
    v->normal[1] = n.y;
    v->normal[2] = n.z;

    uint32_t c = boundIndex(in->colourBinding, face, coord, position, in->colourIndex, in->colourIndexCount);
    if (!haveColour || c != lastColour) {
      colourWordsOf(colours, c, colourWords);
      lastColour = c;
      haveColour = true;
    }
    v->ambient = colourWords[0];
    v->diffuse = colourWords[1];
    v->specular = colourWords[2];
    v->emissive = colourWords[3];

    v->texCoord[0] = 0;
    v->texCoord[1] = 0;
    if (in->texCoordCount == 0) return;
    uint32_t t = 0;
    if (in->texCoordBinding == bindPerVertex) t = coord;
    if (in->texCoordBinding == bindPerVertexIndexed)
      t = position < in->texCoordIndexCount ? static_cast<uint32_t>(in->texCoordIndex[position]) : 0;
    if (t < in->texCoordCount) {
      float s = in->texCoords[2 * uint64_t(t)], u = in->texCoords[2 * uint64_t(t) + 1];
      v->texCoord[0] = s * texTransform->a[0] + u * texTransform->b[0] + texTransform->c[0];
      v->texCoord[1] = s * texTransform->a[1] + u * texTransform->b[1] + texTransform->c[1];
    }
  }

  // The common case of made normals, one colour and no texture coordinates, without the
  // per-corner choices: the fan of the polygon at positions [start, end) of coordIndex, its
  // first corner and the previous one carried from triangle to triangle.
  MeshVertex* plainFan(MeshVertex* out, uint64_t start, uint64_t end) {
    const int32_t* ci = in->coordIndex;
    uint32_t pointCount = in->pointCount;
    uint32_t c0 = static_cast<uint32_t>(ci[start]), c1 = static_cast<uint32_t>(ci[start + 1]);
    Vec3 q0 = point(c0), q1 = point(c1);
    for (uint64_t k = start + 2; k < end; ++k, out += 3) {
      uint32_t c2 = static_cast<uint32_t>(ci[k]);
      Vec3 q2 = point(c2);
      const Vec3 corners[3] = {q0, q1, q2};
      if (crease) {
        const uint32_t coords[3] = {c0, c1, c2};
        for (int i = 0; i < 3; ++i) {
          const Vec3 n = sharedNormal(uint32_t(out - first) + i, coords[i]);
          MeshVertex v = {{corners[i].x, corners[i].y, corners[i].z}, {n.x, n.y, n.z}, colourWords[0],
                          colourWords[1], colourWords[2], colourWords[3], {0, 0}};
          out[i] = v;
        }
      } else {
        Vec3 n{0, 0, 0};
        if (c0 < pointCount && c1 < pointCount && c2 < pointCount) n = faceNormal(q0, q1, q2);
        for (int i = 0; i < 3; ++i) {
          MeshVertex v = {{corners[i].x, corners[i].y, corners[i].z}, {n.x, n.y, n.z}, colourWords[0],
                          colourWords[1], colourWords[2], colourWords[3], {0, 0}};
          out[i] = v;
        }
      }
      c1 = c2;
      q1 = q2;
    }
    return out;
  }

  // The fan triangle of the corners at three positions of coordIndex.
  void triangle(MeshVertex* out, uint64_t face, uint64_t p0, uint64_t p1, uint64_t p2) {
    uint32_t c0 = static_cast<uint32_t>(in->coordIndex[p0]);
    uint32_t c1 = static_cast<uint32_t>(in->coordIndex[p1]);
    uint32_t c2 = static_cast<uint32_t>(in->coordIndex[p2]);
    Vec3 a = point(c0), b = point(c1), c = point(c2);
    Vec3 n[3] = {};
    if (generated && crease) {
      const uint32_t coords[3] = {c0, c1, c2};
      for (int i = 0; i < 3; ++i) n[i] = sharedNormal(uint32_t(out - first) + i, coords[i]);
    } else if (generated && c0 < in->pointCount && c1 < in->pointCount && c2 < in->pointCount) {
      n[0] = n[1] = n[2] = faceNormal(a, b, c);
    }
    corner(out, face, p0, c0, a, n[0]);
    corner(out + 1, face, p1, c1, b, n[1]);
    corner(out + 2, face, p2, c2, c, n[2]);
  }
};

// The made normals under a crease angle: each polygon's normal (the unit sum of its fan's cross
// products, so a flat polygon has its plane's normal), the points keyed by position, each polygon
// one face.
struct Crease {
  uint32_t* pointKeys = nullptr;
  uint32_t* faceOfTriangle = nullptr;  // null when every polygon is a triangle
  Vec3* faceNormals = nullptr;
  SharedNormals shared{};
  bool made = false;
  Vec3* pointNormals = nullptr;  // when every position's corners share one normal: that of each point
};

void freeCrease(Crease* c, Arena arena) {
  if (c->made) freeSharedNormals(&c->shared, arena);
  for (void* block : {static_cast<void*>(c->pointKeys), static_cast<void*>(c->faceOfTriangle),
                      static_cast<void*>(c->faceNormals), static_cast<void*>(c->pointNormals)})
    if (block) platformHeapFree(arena, block);
}

// False when memory ran out (reported).
bool makeCrease(Crease* crease, const FaceSetInput* in, uint64_t triangles, uint8_t counterClockwise, Arena arena,
                DiagnosticSink* sink) {
  const uint32_t corners = uint32_t(3 * triangles), points = in->pointCount;
  crease->faceNormals = allocateOf<Vec3>(arena, triangles, sink);  // polygons: at most one per triangle
  crease->pointKeys = allocateOf<uint32_t>(arena, points ? points : 1, sink);
  bool ok = crease->faceNormals && crease->pointKeys &&
            samePositionKeys(in->points, 12, points, crease->pointKeys, arena, sink);
  CornerNormalInput input = {corners, nullptr, points, nullptr, crease->faceNormals, nullptr,
                             creaseCosineLimit(in->creaseAngle)};
  ok = ok && (crease->made = startSharing(input, &crease->shared, arena, sink));
  if (!ok) return false;
  // Each polygon's normal, then its corners summed at their positions (a polygon's corners are
  // its entries in coordIndex, whatever its fan repeats).
  FaceSetWriter writer{in, nullptr, nullptr, true, counterClockwise, nullptr, nullptr};
  const int32_t* ci = in->coordIndex;
  const uint32_t count = in->coordIndexCount;
  const uint32_t* pointKeys = crease->pointKeys;
  uint32_t polygon = 0;
  for (uint64_t p = 0; p < count;) {
    const uint64_t start = p;
    while (p < count && ci[p] != -1) ++p;
    if (p - start >= 3) {
      Vec3 sum{0, 0, 0};
      const uint32_t c0 = uint32_t(ci[start]);
      for (uint64_t k = start + 1; k + 1 < p; ++k) {
        const uint32_t c1 = uint32_t(ci[k]), c2 = uint32_t(ci[k + 1]);
        if (c0 < points && c1 < points && c2 < points) {
          const Vec3 a = writer.point(c0);
          sum = sum + cross(writer.point(c1) - a, writer.point(c2) - a);
        }
      }
      if (!counterClockwise) sum = {-sum.x, -sum.y, -sum.z};
      crease->faceNormals[polygon] = unitOrZero(sum);
      for (uint64_t e = start; e < p; ++e)
        if (uint32_t(ci[e]) < points) sumCornerFace(&crease->shared, pointKeys[ci[e]], polygon);
      ++polygon;
    }
    if (p < count) ++p;
  }
  if (settleSharing(&crease->shared) == 0) {
    // The common smooth case: the writer reads each point's normal beside its position.
    crease->pointNormals = allocateOf<Vec3>(arena, points ? points : 1, sink);
    if (!crease->pointNormals) return false;
    for (uint32_t p = 0; p < points; ++p) crease->pointNormals[p] = crease->shared.keys[pointKeys[p]].normal;
    return true;
  }
  // Some positions join some faces and not others: their corners are gathered by triangle.
  uint32_t* cornerKeys = allocateOf<uint32_t>(arena, corners, sink);
  crease->faceOfTriangle = allocateOf<uint32_t>(arena, triangles, sink);
  ok = cornerKeys && crease->faceOfTriangle;
  if (ok) {
    uint64_t t = 0;
    polygon = 0;
    for (uint64_t p = 0; p < count;) {
      const uint64_t start = p;
      while (p < count && ci[p] != -1) ++p;
      if (p - start >= 3) {
        for (uint64_t k = start + 1; k + 1 < p; ++k, ++t) {
          const uint32_t c[3] = {uint32_t(ci[start]), uint32_t(ci[k]), uint32_t(ci[k + 1])};
          crease->faceOfTriangle[t] = polygon;
          for (int i = 0; i < 3; ++i) cornerKeys[3 * t + i] = c[i] < points ? pointKeys[c[i]] : noCornerKey;
        }
        ++polygon;
      }
      if (p < count) ++p;
    }
    input.cornerKeys = cornerKeys;
    input.faceOfTriangle = crease->shared.faceOfTriangle = crease->faceOfTriangle;
    ok = gatherExactCorners(input, &crease->shared, arena, sink);
    crease->made = ok;
  }
  if (cornerKeys) platformHeapFree(arena, cornerKeys);
  return ok;
}

Vec3 FaceSetWriter::sharedNormal(uint32_t corner, uint32_t coord) {
  if (coord < in->pointCount && crease->pointNormals) return crease->pointNormals[coord];
  return sharedNormalOf(&crease->shared, corner, coord < in->pointCount ? crease->pointKeys[coord] : noCornerKey);
}

// Where a range of polygons starts: its position in coordIndex, its face number and the
// triangles before it, as the counting pass finds them.
struct PolygonStart {
  uint64_t position;
  uint64_t face;
  uint64_t triangles;
};

// Writes the polygons that start in [from, to) of coordIndex, the first being face `face`.
void writePolygons(FaceSetWriter& writer, bool plain, MeshVertex* out, uint64_t from, uint64_t to, uint64_t face) {
  const int32_t* ci = writer.in->coordIndex;
  const uint64_t count = writer.in->coordIndexCount;
  for (uint64_t p = from; p < to; ++face) {
    uint64_t start = p;
    while (p < count && ci[p] != -1) ++p;
    if (plain) {
      if (p - start >= 3) out = writer.plainFan(out, start, p);
    } else {
      for (uint64_t k = start + 1; k + 1 < p; ++k, out += 3) writer.triangle(out, face, start, k, k + 1);
    }
    if (p < count) ++p;
  }
}

// Ranges of polygons written at once, each into its own part of the vertices, so that the
// pages of the vertex array are also first touched by many threads.
struct PolygonRanges {
  const FaceSetWriter* writer;
  bool plain;
  MeshVertex* vertices;
  const PolygonStart* starts;  // rangeCount + 1 entries, the last one the end of coordIndex
};

void writePolygonRange(void* context, uint32_t range) {
  const PolygonRanges& r = *static_cast<const PolygonRanges*>(context);
  FaceSetWriter writer = *r.writer;
  const PolygonStart& start = r.starts[range];
  writePolygons(writer, r.plain, r.vertices + 3 * start.triangles, start.position, r.starts[range + 1].position, start.face);
}

// The counting pass records a range start whenever `rangeTriangles` triangles have gone by.
struct RangeStarts {
  PolygonStart* starts = nullptr;
  uint64_t capacity = 0, count = 0, rangeTriangles = 0;
  ~RangeStarts() { processFree(starts); }
  void note(uint64_t position, uint64_t face, uint64_t triangles) {
    if (starts && count < capacity - 1 && triangles >= starts[count - 1].triangles + rangeTriangles)
      starts[count++] = PolygonStart{position, face, triangles};
  }
};

}  // namespace

bool buildFaceSet(FaceSetInput* in, Mesh* mesh, const ColorSource* colours, uint8_t counterClockwise,
                  uint8_t solid, const TexCoordTransform& texCoordTransform, Arena arena,
                  DiagnosticSink* sink) {
  return buildFaceSetWithin(in, mesh, colours, counterClockwise, solid, texCoordTransform, arena, sink, UINT64_MAX);
}

bool buildFaceSetWithin(FaceSetInput* in, Mesh* mesh, const ColorSource* colours, uint8_t counterClockwise,
                        uint8_t solid, const TexCoordTransform& texCoordTransform, Arena arena,
                        DiagnosticSink* sink, uint64_t vertexBudget) {
  // Absent arrays count as empty, so that no count can lead a read through a null pointer.
  if (!in->points) in->pointCount = 0;
  if (!in->coordIndex) in->coordIndexCount = 0;
  if (!in->normals) in->normalCount = 0;
  if (!in->normalIndex) in->normalIndexCount = 0;
  if (!in->colourIndex) in->colourIndexCount = 0;
  if (!in->texCoords) in->texCoordCount = 0;
  if (!in->texCoordIndex) in->texCoordIndexCount = 0;

  bool generated = chooseNormalSource(in);
  uint32_t count = in->coordIndexCount;
  if (in->normalBinding == bindPerVertexIndexed && in->normalIndexCount < count) {
    report(sink, meshcode::insufficientNormalIndices);
    in->normalBinding = bindOverall;
  }
  if (in->colourBinding == bindPerVertexIndexed && in->colourIndexCount < count) {
    report(sink, meshcode::insufficientColourIndices);
    in->colourBinding = bindOverall;
  }
  if (in->texCoordBinding == bindPerVertexIndexed && in->texCoordIndexCount < count) {
    report(sink, meshcode::insufficientTexCoordIndices);
    in->texCoordBinding = bindOverall;
  }

  // First pass: the exact triangle count (in 64 bits) and the collapsed polygons. A face set
  // whose vertices could fill several ranges also notes where ranges of polygons start.
  const int32_t* ci = in->coordIndex;
  const ParallelPolicy policy = parallelPolicy();
  const uint64_t vertexBytes = 3 * sizeof(MeshVertex);
  RangeStarts ranges;
  if (uint64_t(count) * vertexBytes >= policy.minimumBytes && parallelThreadsFor(2) > 1) {
    ranges.rangeTriangles = policy.rangeBytes / vertexBytes + 1;
    ranges.capacity = count / ranges.rangeTriangles + 2;
    ranges.starts = static_cast<PolygonStart*>(processAllocate(ranges.capacity * sizeof(PolygonStart)));
    if (ranges.starts) ranges.starts[ranges.count++] = PolygonStart{0, 0, 0};
  }
  uint64_t triangles = 0, corners = 0, faces = 0;
  for (uint64_t p = 0; p <= count; ++p) {
    if (p < count && ci[p] != -1) {
      ++corners;
      continue;
    }
    if (corners >= 3) triangles += corners - 2;
    else if (corners > 0 && !warn(sink, meshcode::collapsedPolygon)) return false;
    corners = 0;
    if (p < count) ranges.note(p + 1, ++faces, triangles);
  }
  if (triangles > vertexBudget / 3) return fail(sink, meshcode::tooManyTriangles);
  if (!allocateTriangleList(mesh, arena, triangles, sink)) return false;

  // Made normals shared across the edges the crease angle allows (a NaN angle allows none).
  Crease crease;
  const bool creased = generated && in->creaseAngle > 0.0f && triangles;
  if (creased && !makeCrease(&crease, in, triangles, counterClockwise, arena, sink)) {
    freeCrease(&crease, arena);
    return false;
  }
  FaceSetWriter writer{in, colours, &texCoordTransform, generated, counterClockwise, creased ? &crease : nullptr,
                       mesh->vertices};
  bool plain = generated && in->colourBinding == bindOverall && in->texCoordCount == 0;
  if (plain) colourWordsOf(colours, 0, writer.colourWords);
  // Ranges need corners that can be written in any order: shared normals gathered corner by
  // corner are handed out in the order they were gathered.
  ParallelRun* run = nullptr;
  uint32_t rangeCount = uint32_t(ranges.count);
  if (rangeCount > 1 && triangles * vertexBytes >= policy.minimumBytes && (!creased || crease.pointNormals)) {
    ranges.starts[rangeCount] = PolygonStart{count, faces, triangles};
    PolygonRanges context{&writer, plain, mesh->vertices, ranges.starts};
    run = parallelStart(rangeCount, parallelThreadsFor(rangeCount), writePolygonRange, &context);
    if (run) {
      for (uint32_t done = 0; done < rangeCount;) done = parallelFinished(run, done);
      parallelFinish(run);
    }
  }
  if (!run) writePolygons(writer, plain, mesh->vertices, 0, count, 0);
  freeCrease(&crease, arena);
  mesh->solid = solid;
  mesh->counterClockwise = counterClockwise;
  return true;
}
