// Large models as exporters write them, for the benchmarks and for bench/compare, which times
// the probe and other programs on the same files: binary and ASCII STL, and a VRML 2.0 scene
// of one IndexedFaceSet. The same arguments give the same bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace generated {

// Mesh-like corners with six significant digits.
inline void corner(uint32_t i, int k, float* out) {
  uint32_t x = i % 2048, y = (i / 2048) % 2048;
  out[0] = float(x) * 0.0123457f + float(k) * 0.01f;
  out[1] = float(y) * 0.0234567f - float(k) * 0.02f;
  out[2] = float((x * 7 + y * 13) % 1000) * 0.00345678f;
}

// `triangles` records after an 80-byte header; normals (0, 0, 1), or all zero as many
// exporters leave them.
inline std::string binaryStl(uint32_t triangles, bool zeroNormals = false) {
  std::string bytes(80, '\0');
  std::memcpy(bytes.data(), "STLB ATF 9.0 generated", 22);
  bytes.append(reinterpret_cast<const char*>(&triangles), 4);
  bytes.resize(84 + uint64_t(triangles) * 50);
  for (uint32_t i = 0; i < triangles; ++i) {
    float record[12] = {0, 0, zeroNormals ? 0.0f : 1.0f};
    for (int k = 0; k < 3; ++k) corner(i, k, record + 3 + 3 * k);
    std::memcpy(&bytes[84 + uint64_t(i) * 50], record, 48);
  }
  return bytes;
}

// One solid of `facets` facets in the layout of common exporters (numbers as "%e").
inline std::string asciiStl(uint32_t facets) {
  std::string text = "solid generated\n";
  text.reserve(uint64_t(facets) * 256 + 64);
  char facet[512];
  for (uint32_t i = 0; i < facets; ++i) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) corner(i, k, c[k]);
    int n = std::snprintf(facet, sizeof facet,
                          "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n"
                          "      vertex %e %e %e\n      vertex %e %e %e\n      vertex %e %e %e\n"
                          "    endloop\n  endfacet\n",
                          c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
    text.append(facet, size_t(n));
  }
  return text += "endsolid generated\n";
}

// One Shape with an IndexedFaceSet over a side × side grid of points, two triangles per grid
// cell, as far as `triangles` allows; numbers written as exporters write them.
inline std::string vrmlFaceSet(uint32_t triangles) {
  uint32_t side = 2;
  while (uint64_t(side - 1) * (side - 1) * 2 < triangles) ++side;
  std::string out = "#VRML V2.0 utf8\n# generated face set\n";
  out.reserve(uint64_t(side) * side * 28 + uint64_t(triangles) * 22 + 512);
  out += "Transform {\n  children Shape {\n"
         "    appearance Appearance { material Material { diffuseColor 0.8 0.6 0.2 } }\n"
         "    geometry IndexedFaceSet {\n      coord Coordinate { point [\n";
  uint32_t seed = 12345;
  char line[160];
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int n = std::snprintf(line, sizeof line, "        %u.%03u %u.%04u %u.%03u,\n", x / 100, x % 100 * 10, seed % 3,
                            seed % 10000, z / 100, z % 100 * 10);
      out.append(line, size_t(n));
    }
  out += "      ] }\n      coordIndex [\n";
  uint32_t written = 0;
  for (uint32_t z = 0; z + 1 < side && written < triangles; ++z)
    for (uint32_t x = 0; x + 1 < side && written < triangles; ++x) {
      uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
      int n = written + 1 < triangles
                  ? std::snprintf(line, sizeof line, "        %u, %u, %u, -1, %u, %u, %u, -1,\n", a, c, b, b, c, d)
                  : std::snprintf(line, sizeof line, "        %u, %u, %u, -1,\n", a, c, b);
      out.append(line, size_t(n));
      written += 2;
    }
  out += "      ]\n    }\n  }\n}\n";
  return out;
}

// The files that the whole-process benchmarks and bench/compare time, by name.
struct GeneratedFile {
  const char* name;
  const char* what;
  std::string (*make)();
};
inline std::string binaryStl5m() { return binaryStl(5000000); }
inline std::string binaryStl5mZeroNormals() { return binaryStl(5000000, true); }
inline std::string asciiStl1m() { return asciiStl(1000000); }
inline std::string vrmlFaceSet1m() { return vrmlFaceSet(1000000); }
inline constexpr GeneratedFile largeFiles[] = {
    {"binary-5m.stl", "binary STL, 5 M triangles", binaryStl5m},
    {"binary-5m-zero-normals.stl", "binary STL, 5 M triangles, zero normals", binaryStl5mZeroNormals},
    {"ascii-1m.stl", "ASCII STL, 1 M triangles", asciiStl1m},
    {"faceset-1m.wrl", "VRML 2.0 face set, 1 M triangles", vrmlFaceSet1m},
};

// Writes the bytes to `path`; false on failure.
inline bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace generated
