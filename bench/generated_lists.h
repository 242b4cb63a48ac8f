// Coordinate and index lists as exporters write them, for the generated VRML benchmark scenes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// `points` pseudo-random coordinates, one "x y z," per line; seed carries on across calls.
inline void appendGeneratedPoints(std::string& out, const char* indent, int points, uint32_t& seed) {
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  char line[160];
  for (int i = 0; i < points; ++i) {
    uint32_t a = next(), b = next(), c = next();
    snprintf(line, sizeof line, "%s%d.%04u %d.%04u -%d.%04u,\n", indent, int(a % 100), a % 10000, int(b % 100),
             b % 10000, int(c % 100), c % 10000);
    out += line;
  }
}

// A strip of triangles over `points` coordinates, one "i, i+1, i+2, -1," per line.
inline void appendGeneratedStripIndices(std::string& out, const char* indent, int points) {
  char line[160];
  for (int i = 0; i + 2 < points; ++i) {
    snprintf(line, sizeof line, "%s%d, %d, %d, -1,\n", indent, i, i + 1, i + 2);
    out += line;
  }
}
