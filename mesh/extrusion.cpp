/*
 * Sweeps a flat cross section along a spine to make a mesh, with optional caps at the two ends.
 * checkExtrusion must run first, since it puts defaults in place of absent or short lists and
 * buildExtrusion reads them without further tests. The builder works out a frame for each spine
 * point, places one ring of vertices in each frame, joins neighbouring rings with triangles and
 * then adds the caps. extrusionFaces repeats that triangle order to number the faces. The crease
 * angle check here also serves the elevation grid.
 */
#include <cmath>
#include <initializer_list>
#include "foundation/numeric.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/parametric.h"

namespace {

// A square as x, z pairs; the fifth point repeats the first, because rings are not closed by
// themselves.
constexpr float defaultCrossSection[10] = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
constexpr float defaultSpine[6] = {0, 0, 0, 0, 1, 0};
constexpr float defaultOrientation[4] = {0, 0, 1, 0};
constexpr float defaultScale[2] = {1, 1};
constexpr float pi = 3.14159265f;
constexpr float minimumCrossLength = 8.131516e-20f;  // bits 0x1FC00000: √ of the usable minimum

struct SpineFrame {
  Vec3 y, z;
};

Vec3 spinePoint(const float* spine, uint64_t i) { return {spine[3 * i], spine[3 * i + 1], spine[3 * i + 2]}; }
bool usable(Vec3 v) { return isUsableVector(v.x, v.y, v.z); }

// Z of the rotation that turns +Y onto the first spine segment, for points without a Z of
// their own. The rotation's angle is the angle between +Y and the segment d, whose sine is
// |Y × d| and cosine d.y.
Vec3 fallbackZ(const float* spine) {
  Vec3 d = spinePoint(spine, 1) - spinePoint(spine, 0);
  Vec3 axis = cross(Vec3{0, 1, 0}, d);
  float length = lengthOf(axis);
  // No axis exists when the segment runs along Y or has no length. The negated test also sends a
  // NaN length here.
  if (!(length >= minimumCrossLength)) return {0, 0, 1};
  float rows[3][3];
  // Sine and cosine are both scaled by the length of d, which cancels out in the angle.
  rotationRowsOfBinaryAngle(axis.x / length, axis.y / length, axis.z / length, binaryAtan2(d.y, length), rows);
  return {rows[2][0], rows[2][1], rows[2][2]};
}

// Fills y (along the spine) and z (across the bend) for each point, not yet of unit length. Needs
// s to be at least 2. On a straight stretch the cross product vanishes, so z is taken over from
// the last bend.
void computeFrames(const float* spine, uint32_t s, SpineFrame* frames) {
  Vec3 fallback = fallbackZ(spine);
  bool anyPassed = false;
  Vec3 lastZ = fallback;
  for (uint32_t i = 1; i + 1 < s; ++i) {
    Vec3 before = spinePoint(spine, i - 1), here = spinePoint(spine, i), after = spinePoint(spine, i + 1);
    frames[i].y = after - before;
    Vec3 z = cross(after - here, before - here);
    if (usable(z)) {
      // Points before the first bend take its z: if points 1 and 2 lie on a straight run and 3
      // bends, frames 1 and 2 get the z of 3.
      if (!anyPassed)
        for (uint32_t k = 1; k < i; ++k) frames[k].z = z;
      anyPassed = true;
      lastZ = z;
    }
    frames[i].z = lastZ;
  }
  Vec3 first = spinePoint(spine, 0), last = spinePoint(spine, s - 1);
  // The ends must match exactly to count as closed; both then share one frame, taken across the
  // seam.
  bool closed = first.x == last.x && first.y == last.y && first.z == last.z;
  if (closed) {
    Vec3 second = spinePoint(spine, 1), beforeLast = spinePoint(spine, s - 2);
    Vec3 y = second - beforeLast;
    Vec3 z = cross(second - first, beforeLast - first);
    if (!usable(y)) y = {0, 1, 0}, z = fallback;
    else if (!usable(z)) z = fallback;
    frames[0] = frames[s - 1] = SpineFrame{y, z};
  } else {
    frames[0].y = spinePoint(spine, 1) - first;
    frames[s - 1].y = last - spinePoint(spine, s - 2);
    // With two spine points the loop above never runs, so anyPassed is false and no unset
    // neighbour is read.
    frames[0].z = anyPassed ? frames[1].z : fallback;
    frames[s - 1].z = anyPassed ? frames[s - 2].z : fallback;
  }
}

// The normal starts at zero because accumulateNormals fills it in once the triangles are written.
void setRingVertex(MeshVertex* v, Vec3 p, float s, float t) {
  v->position[0] = p.x;
  v->position[1] = p.y;
  v->position[2] = p.z;
  v->normal[0] = v->normal[1] = v->normal[2] = 0.0f;
  v->ambient = whiteWord;
  v->diffuse = whiteWord;
  v->specular = neutralSpecularWord;
  v->emissive = whiteWord;
  v->texCoord[0] = s;
  v->texCoord[1] = t;
}

}  // namespace

// A NaN fails both comparisons, so it is reported and replaced by 0 like any angle outside 0 to
// pi.
bool checkCreaseAngle(float* creaseAngle, DiagnosticSink* sink) {
  if (*creaseAngle >= 0.0f && *creaseAngle <= pi) return true;
  if (!warn(sink, meshcode::creaseAngleOutOfRange)) return false;
  *creaseAngle = 0.0f;
  return true;
}

bool checkExtrusion(ExtrusionInput* in, DiagnosticSink* sink, bool* build) {
  *build = false;
  // A negative count means the list is absent and gets the default, while a given list of 0 or 1
  // points is reported and builds nothing.
  if (in->crossSectionCount < 0) in->crossSection = defaultCrossSection, in->crossSectionCount = 5;
  if (in->crossSectionCount < 2) return warn(sink, meshcode::crossSectionTooShort);
  if (in->spineCount < 0) in->spine = defaultSpine, in->spineCount = 2;
  if (in->spineCount < 2) return warn(sink, meshcode::spineTooShort);
  uint64_t c = static_cast<uint64_t>(in->crossSectionCount), s = static_cast<uint64_t>(in->spineCount);
  // Each count is held below 2^32 first, so that c * s can't overflow 64 bits before it is
  // compared.
  if (c >= (1ull << 32) || s >= (1ull << 32) || c * s > 0x3FFFFFFFu)
    return warn(sink, meshcode::extrusionTooManyVertices);
  if (c * s > 2500 && !warn(sink, meshcode::extrusionPastConformance)) return false;
  if (in->orientationCount < 0) {
    in->orientation = defaultOrientation, in->orientationCount = 1;
  } else if (in->orientationCount != 1 && uint64_t(in->orientationCount) < s) {
    if (!warn(sink, meshcode::extrusionOrientationTooShort)) return false;
    in->orientation = defaultOrientation, in->orientationCount = 1;
  }
  if (in->scaleCount < 0) {
    in->scale = defaultScale, in->scaleCount = 1;
  } else if (in->scaleCount != 1 && uint64_t(in->scaleCount) < s) {
    if (!warn(sink, meshcode::extrusionScaleTooShort)) return false;
    in->scale = defaultScale, in->scaleCount = 1;
  }
  if (!in->creaseAngleGiven) in->creaseAngle = 0.0f;
  if (!checkCreaseAngle(&in->creaseAngle, sink)) return false;
  *build = true;
  return true;
}

bool buildExtrusion(Mesh* mesh, const ExtrusionInput& in, Arena arena, DiagnosticSink* sink) {
  uint32_t c = static_cast<uint32_t>(in.crossSectionCount), s = static_cast<uint32_t>(in.spineCount);
  bool beginCap = c >= 3 && in.beginCap, endCap = c >= 3 && in.endCap;
  uint64_t caps = (beginCap ? 1 : 0) + (endCap ? 1 : 0);
  // Caps have vertices of their own. With c = 5, s = 2 and both caps, that makes 10 + 10 = 20
  // vertices and 8 + 6 = 14 triangles.
  uint64_t vertexCount = uint64_t(c) * s + caps * c;
  uint64_t triangleCount = 2ull * (c - 1) * (s - 1) + caps * (c >= 3 ? c - 2 : 0);
  // Kept across allocateMesh and put back at the end, so the mesh leaves with the caller's flags.
  uint8_t solid = mesh->solid, counterClockwise = mesh->counterClockwise;
  if (!allocateMesh(mesh, arena, vertexCount, triangleCount, sink)) return false;
  SpineFrame* frames = allocateOf<SpineFrame>(arena, s, sink);
  if (!frames) return false;
  computeFrames(in.spine, s, frames);

  const float* cs = in.crossSection;
  float spineLength = 0.0f, sectionLength = 0.0f;
  for (uint32_t i = 1; i < s; ++i) spineLength += lengthOf(spinePoint(in.spine, i) - spinePoint(in.spine, i - 1));
  for (uint32_t j = 1; j < c; ++j)
    sectionLength += lengthOf(Vec3{cs[2 * j] - cs[2 * j - 2], 0, cs[2 * j + 1] - cs[2 * j - 1]});

  MeshVertex* v = mesh->vertices;
  float t = 0.0f;
  Vec3 previousY{0, 1, 0}, previousZ{0, 0, 1};
  for (uint32_t i = 0; i < s; ++i) {
    Vec3 delta = i ? spinePoint(in.spine, i) - spinePoint(in.spine, i - 1) : Vec3{0, 0, 0};
    Vec3 y = previousY, z = previousZ;
    // A repeated spine point has no usable segment, so it keeps the previous axes and t instead of
    // its own frame.
    if (i > 0 && usable(delta)) {
      y = unitOrZero(frames[i].y);
      z = unitOrZero(frames[i].z);
      // Cross products change sign where the spine bends the other way. Turning z back, and x with
      // it, keeps the section from flipping half a turn between rings.
      if (dot(previousZ, z) < 0.0f) z = {-z.x, -z.y, -z.z};
      t += lengthOf(delta) / spineLength;
    } else if (i == 0) {
      y = unitOrZero(frames[0].y);
      z = unitOrZero(frames[0].z);
    }
    Vec3 x = cross(y, z);
    const float* o = in.orientation + 4 * uint64_t(in.orientationCount == 1 ? 0 : i);
    float rotation[3][3], frame[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}}, m[3][3];
    rotationRows(o[0], o[1], o[2], o[3], rotation);
    // The orientation turns the section within its own axes, before the frame carries it into
    // place.
    multiplyRows(rotation, frame, m);
    const float* scale = in.scale + 2 * uint64_t(in.scaleCount == 1 ? 0 : i);
    Vec3 origin = spinePoint(in.spine, i);
    float along = 0.0f;
    for (uint32_t j = 0; j < c; ++j) {
      if (j) along += lengthOf(Vec3{cs[2 * j] - cs[2 * j - 2], 0, cs[2 * j + 1] - cs[2 * j - 1]});
      float a = scale[0] * cs[2 * j], b = scale[1] * cs[2 * j + 1];
      // Section points have no y, so only rows 0 and 2 of m take part.
      Vec3 p = {a * m[0][0] + b * m[2][0] + origin.x, a * m[0][1] + b * m[2][1] + origin.y,
                a * m[0][2] + b * m[2][2] + origin.z};
      setRingVertex(v++, p, sectionLength > 0.0f ? along / sectionLength : 0.0f, t);
    }
    previousY = y;
    previousZ = z;
  }
  platformHeapFree(arena, frames);

  uint32_t* out = mesh->indices;
  for (uint32_t i = 0; i + 1 < s; ++i)
    for (uint32_t j = 0; j + 1 < c; ++j) {
      // Vertex j of ring i is i * c + j. With c = 5, i = 1 and j = 2 the cell gives triangles 7,
      // 8, 12 and 12, 8, 13.
      uint32_t a = i * c + j;
      out[0] = a, out[1] = a + 1, out[2] = a + c;
      out[3] = a + c, out[4] = a + 1, out[5] = a + c + 1;
      out += 6;
    }
  if (caps) {
    float xmin = cs[0], xmax = cs[0], zmin = cs[1], zmax = cs[1];
    for (uint32_t j = 1; j < c; ++j) {
      xmin = std::fmin(xmin, cs[2 * j]), xmax = std::fmax(xmax, cs[2 * j]);
      zmin = std::fmin(zmin, cs[2 * j + 1]), zmax = std::fmax(zmax, cs[2 * j + 1]);
    }
    // One divisor for both directions keeps the texture's proportions. For a section from -1 to 1,
    // w is 2 and the coordinates run from -1 to 0.
    float w = std::fmax(xmax - xmin, zmax - zmin);
    uint32_t b = c * s;
    for (int cap = 0; cap < 2; ++cap) {
      bool begin = cap == 0;
      if (begin ? !beginCap : !endCap) continue;
      const MeshVertex* ring = mesh->vertices + (begin ? 0 : uint64_t(s - 1) * c);
      for (uint32_t j = 0; j < c; ++j) {
        // Positions come from the finished ring, so scale, orientation and frame are already
        // applied.
        Vec3 p = {ring[j].position[0], ring[j].position[1], ring[j].position[2]};
        float u = w > 0.0f ? (cs[2 * j] - xmax) / w : 0.0f, q = w > 0.0f ? (cs[2 * j + 1] - zmax) / w : 0.0f;
        setRingVertex(v++, p, u, q);
      }
      for (uint32_t k = 1; k + 1 < c; ++k) {
        // A fan around the cap's first vertex. The begin cap runs the other way round, so that the
        // two caps face opposite ways.
        out[0] = b;
        out[1] = begin ? b + k + 1 : b + k;
        out[2] = begin ? b + k : b + k + 1;
        out += 3;
      }
      // Only a cap that was written moves b on, so a lone end cap starts right after the rings.
      b += c;
    }
  }
  // Must follow the last index, since the normals are gathered from the triangles.
  accumulateNormals(mesh);
  // Normals follow the front side, as face sets' do: clockwise meshes turn them round.
  if (!counterClockwise)
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
      for (int k = 0; k < 3; ++k) mesh->vertices[i].normal[k] = 0.0f - mesh->vertices[i].normal[k];
  mesh->solid = solid;
  mesh->counterClockwise = counterClockwise;
  return true;
}

// Must keep to the builder's order and cap conditions. With c = 5, s = 2 and both caps, triangles
// 0 to 7 are faces 0 to 3, 8 to 10 are face 4 and 11 to 13 are face 5.
void extrusionFaces(const ExtrusionInput& in, uint32_t* out) {
  const uint64_t c = uint64_t(in.crossSectionCount), s = uint64_t(in.spineCount);
  const uint64_t side = 2 * (c - 1) * (s - 1);
  uint64_t t = 0;
  for (; t < side; ++t) out[t] = uint32_t(t / 2);
  uint32_t face = uint32_t(side / 2);
  for (bool cap : {c >= 3 && in.beginCap, c >= 3 && in.endCap}) {
    if (!cap) continue;
    for (uint64_t k = 0; k < c - 2; ++k) out[t++] = face;
    ++face;
  }
}
