#include "mesh/face_set.h"

#include "foundation/numeric.h"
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
  uint32_t lastColour = 0;
  bool haveColour = false;
  uint32_t colourWords[4] = {};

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
      Vec3 n{0, 0, 0};
      if (c0 < pointCount && c1 < pointCount && c2 < pointCount) {
        n = cross(q1 - q0, q2 - q0);
        if (!counterClockwise) n = {-n.x, -n.y, -n.z};
        n = unitOrZero(n);
      }
      const Vec3 corners[3] = {q0, q1, q2};
      for (int i = 0; i < 3; ++i) {
        MeshVertex v = {{corners[i].x, corners[i].y, corners[i].z}, {n.x, n.y, n.z}, colourWords[0], colourWords[1],
                        colourWords[2], colourWords[3], {0, 0}};
        out[i] = v;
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
    Vec3 n{0, 0, 0};
    if (generated && c0 < in->pointCount && c1 < in->pointCount && c2 < in->pointCount) {
      n = cross(b - a, c - a);
      if (!counterClockwise) n = {-n.x, -n.y, -n.z};
      n = unitOrZero(n);
    }
    corner(out, face, p0, c0, a, n);
    corner(out + 1, face, p1, c1, b, n);
    corner(out + 2, face, p2, c2, c, n);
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

  // First pass: the exact triangle count (in 64 bits) and the collapsed polygons.
  const int32_t* ci = in->coordIndex;
  uint64_t triangles = 0, corners = 0;
  for (uint64_t p = 0; p <= count; ++p) {
    if (p < count && ci[p] != -1) {
      ++corners;
      continue;
    }
    if (corners >= 3) triangles += corners - 2;
    else if (corners > 0 && !warn(sink, meshcode::collapsedPolygon)) return false;
    corners = 0;
  }
  if (triangles > vertexBudget / 3) return fail(sink, meshcode::tooManyTriangles);
  if (!allocateTriangleList(mesh, arena, triangles, sink)) return false;

  FaceSetWriter writer{in, colours, &texCoordTransform, generated, counterClockwise};
  MeshVertex* out = mesh->vertices;
  bool plain = generated && in->colourBinding == bindOverall && in->texCoordCount == 0;
  if (plain) colourWordsOf(colours, 0, writer.colourWords);
  uint64_t face = 0;
  for (uint64_t p = 0; p < count; ++face) {
    uint64_t start = p;
    while (p < count && ci[p] != -1) ++p;
    if (plain) {
      if (p - start >= 3) out = writer.plainFan(out, start, p);
    } else {
      for (uint64_t k = start + 1; k + 1 < p; ++k, out += 3) writer.triangle(out, face, start, k, k + 1);
    }
    if (p < count) ++p;
  }
  mesh->solid = solid;
  mesh->counterClockwise = counterClockwise;
  return true;
}
