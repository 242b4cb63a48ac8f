/*
 * Turns a grid of heights into a triangle mesh, two triangles to a cell. checkElevationGrid must
 * run first: it tests the lists and writes the settled bindings and crease angle back into the
 * input, and buildElevationGrid relies on them without testing again. Each grid point becomes four
 * vertices, one for each cell that can meet there, so that a cell can have its own colour and
 * normal. elevationGridFaces gives the cell number of each triangle, in the order the builder
 * writes them.
 */
#include <initializer_list>
#include <cmath>
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/parametric.h"

namespace {

// A list checked against the count it must reach: false = stop; *ignored when too short.
bool checkLength(int64_t given, uint64_t needed, DiagnosticCode tooShort, DiagnosticCode tooLong,
                 DiagnosticSink* sink, bool* ignored) {
  uint64_t count = given < 0 ? 0 : uint64_t(given);
  // When warn lets the work go on, *ignored makes the caller pass over the whole grid. Surplus
  // entries only bring a warning, and the builder doesn't read them.
  if (count < needed) {
    *ignored = true;
    return warn(sink, tooShort);
  }
  if (count > needed) return warn(sink, tooLong);
  return true;
}

void setCorner(MeshVertex* v, const uint32_t words[4]) {
  v->ambient = words[0];
  v->diffuse = words[1];
  v->specular = words[2];
  v->emissive = words[3];
}

}  // namespace

// False means stop; true with *build still false means that no mesh is to be built.
bool checkElevationGrid(ElevationGridInput* in, DiagnosticSink* sink, bool* build) {
  *build = false;
  if (in->xDimension < 0 || in->zDimension < 0) return warn(sink, meshcode::gridNegativeDimensions);
  uint64_t n = uint64_t(in->xDimension) * uint64_t(in->zDimension);
  // The builder makes four vertices a point: 4 × 0x3FFFFFFF is 0xFFFFFFFC, so vertex numbers still
  // fit in 32 bits.
  if (n > 0x3FFFFFFFu) return warn(sink, meshcode::gridTooManyVertices);
  if (n > 16000 && !warn(sink, meshcode::gridPastConformance)) return false;
  // A 3 by 2 grid has 2 cells. A dimension below 2 gives none, and testing for it first keeps 0 -
  // 1 from wrapping to a huge count.
  uint64_t q = in->xDimension >= 2 && in->zDimension >= 2
                   ? uint64_t(in->xDimension - 1) * uint64_t(in->zDimension - 1)
                   : 0;
  if (!std::isfinite(in->xSpacing) || !(in->xSpacing > 0.0f) || !std::isfinite(in->zSpacing) ||
      !(in->zSpacing > 0.0f))
    return warn(sink, meshcode::gridBadSpacing);
  bool ignored = false;
  if (!in->heights) in->heightCount = 0;
  if (!checkLength(in->heightCount, n, meshcode::gridHeightTooShort, meshcode::gridHeightTooLong, sink, &ignored))
    return false;
  if (ignored) return true;

  // A negative count is treated as no list and leaves this binding, under which the builder uses
  // white.
  in->colourBinding = bindOverall;
  if (in->hasColourNode && in->colourCount >= 0) {
    uint64_t needed = in->colourPerVertex ? n : q;
    if (!checkLength(in->colourCount, needed, meshcode::gridColourTooShort, meshcode::gridColourTooLong, sink,
                     &ignored))
      return false;
    if (ignored) return true;
    in->colourBinding = in->colourPerVertex ? bindPerVertex : bindPerFace;
  }
  // Zero asks the builder to compute the normals from the triangles.
  in->normalBinding = 0;
  if (in->hasNormalNode && in->normalCount >= 0) {
    uint64_t needed = in->normalPerVertex ? n : q;
    if (!checkLength(in->normalCount, needed, meshcode::gridNormalTooShort, meshcode::gridNormalTooLong, sink,
                     &ignored))
      return false;
    if (ignored) return true;
    in->normalBinding = in->normalPerVertex ? bindPerVertex : bindPerFace;
  }
  in->useTexCoords = false;
  if (in->hasTexCoordNode && in->texCoordCount >= 0) {
    if (!checkLength(in->texCoordCount, n, meshcode::gridTexCoordTooShort, meshcode::gridTexCoordTooLong, sink,
                     &ignored))
      return false;
    if (ignored) return true;
    in->useTexCoords = true;
  }
  if (!in->creaseAngleGiven) in->creaseAngle = 0.0f;
  if (!checkCreaseAngle(&in->creaseAngle, sink)) return false;
  *build = q > 0;
  return true;
}

// Needs both dimensions to be at least 2, as *build promises: with 1 the texture division would be
// by zero, and with 0 the cell count would wrap.
bool buildElevationGrid(Mesh* mesh, const ElevationGridInput& in, Arena arena, DiagnosticSink* sink) {
  uint32_t nx = static_cast<uint32_t>(in.xDimension), nz = static_cast<uint32_t>(in.zDimension);
  uint64_t n = uint64_t(nx) * nz;
  uint64_t q = uint64_t(nx - 1) * (nz - 1);
  uint8_t solid = mesh->solid, counterClockwise = mesh->counterClockwise;
  if (!allocateMesh(mesh, arena, 4 * n, 2 * q, sink)) return false;
  uint32_t white[4];
  whiteColourFunction(nullptr, 0, white);
  auto colourAt = [&](uint64_t i, uint32_t words[4]) {
    const float* rgb = in.colours + 3 * i;
    colourPattern(colourWord(rgb[0], rgb[1], rgb[2]), in.lit, words);
  };

  MeshVertex* v = mesh->vertices;
  uint64_t point = 0;
  for (uint32_t z = 0; z < nz; ++z)
    for (uint32_t x = 0; x < nx; ++x, ++point) {
      MeshVertex& first = v[4 * point];
      first.position[0] = float(x) * in.xSpacing;
      first.position[1] = in.heights[point];
      first.position[2] = float(z) * in.zSpacing;
      first.normal[0] = first.normal[1] = first.normal[2] = 0.0f;
      if (in.normalBinding == bindPerVertex)
        for (int k = 0; k < 3; ++k) first.normal[k] = in.normals[3 * point + k];
      uint32_t words[4] = {white[0], white[1], white[2], white[3]};
      if (in.colourBinding == bindPerVertex) colourAt(point, words);
      setCorner(&first, words);
      if (in.useTexCoords) {
        first.texCoord[0] = in.texCoords[2 * point];
        first.texCoord[1] = in.texCoords[2 * point + 1];
      } else {
        first.texCoord[0] = float(x) / float(nx - 1);
        first.texCoord[1] = float(z) / float(nz - 1);
      }
      // The copies come last, once the position, normal, colour and texture coordinates are all
      // set.
      v[4 * point + 1] = v[4 * point + 2] = v[4 * point + 3] = first;
    }

  uint32_t* out = mesh->indices;
  uint64_t quad = 0;
  for (uint32_t z = 1; z < nz; ++z)
    for (uint32_t x = 0; x + 1 < nx; ++x, ++quad) {
      // A cell takes copy 0, 1, 2 or 3 of a point according to the corner it forms there, so no
      // two cells share a vertex. With nx = 3, the cell at x = 1, z = 1 uses vertices 4, 9, 18 and
      // 23.
      uint32_t p00 = 4 * ((z - 1) * nx + x), p10 = 4 * ((z - 1) * nx + x + 1) + 1;
      uint32_t p01 = 4 * (z * nx + x) + 2, p11 = 4 * (z * nx + x + 1) + 3;
      for (uint32_t corner : {p00, p10, p01, p11}) {
        if (in.colourBinding == bindPerFace) {
          uint32_t words[4];
          colourAt(quad, words);
          setCorner(&v[corner], words);
        }
        if (in.normalBinding == bindPerFace)
          for (int k = 0; k < 3; ++k) v[corner].normal[k] = in.normals[3 * quad + k];
      }
      // On a flat grid both triangles run counter-clockwise seen from +Y; they share the diagonal
      // from p01 to p10.
      out[0] = p00, out[1] = p01, out[2] = p10;
      out[3] = p01, out[4] = p11, out[5] = p10;
      out += 6;
    }
  if (in.normalBinding == 0) {
    accumulateNormals(mesh);
    // Computed normals follow the front side, as face sets' do.
    if (!counterClockwise)
      for (uint32_t i = 0; i < mesh->vertexCount; ++i)
        for (int k = 0; k < 3; ++k) mesh->vertices[i].normal[k] = 0.0f - mesh->vertices[i].normal[k];
  }
  mesh->solid = solid;
  mesh->counterClockwise = counterClockwise;
  return true;
}

// Triangles 0 and 1 belong to cell 0, 2 and 3 to cell 1, matching `quad` in the builder. Both
// dimensions must be at least 2 here too.
void elevationGridFaces(const ElevationGridInput& in, uint32_t* out) {
  const uint64_t quads = uint64_t(in.xDimension - 1) * uint64_t(in.zDimension - 1);
  for (uint64_t t = 0; t < 2 * quads; ++t) out[t] = uint32_t(t / 2);
}
