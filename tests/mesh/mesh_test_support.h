// Shared by the mesh tests: a sink that records every code (and can answer stop to one),
// an arena per test, and vertex access helpers.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

struct RecordingSink {
  std::vector<uint32_t> codes;
  uint32_t stopAt = 0;  // answer stop to this code
  DiagnosticSink sink{this, &RecordingSink::record};

  static uint64_t record(void* context, uint32_t code, uint64_t, const char16_t*) {
    auto* self = static_cast<RecordingSink*>(context);
    if (code == 3) return 1;  // progress
    self->codes.push_back(code);
    return code == self->stopAt ? 0 : 1;
  }
  int count(uint32_t code) const {
    int n = 0;
    for (uint32_t c : codes) n += c == code;
    return n;
  }
};

struct ArenaHolder {
  Arena arena = arenaCreate();
  ~ArenaHolder() { arenaDestroy(arena); }
};

struct P3 {
  float x, y, z;
};
inline P3 positionOf(const Mesh& mesh, uint32_t i) {
  const MeshVertex& v = mesh.vertices[i];
  return {v.position[0], v.position[1], v.position[2]};
}
inline P3 normalOf(const Mesh& mesh, uint32_t i) {
  const MeshVertex& v = mesh.vertices[i];
  return {v.normal[0], v.normal[1], v.normal[2]};
}
inline bool near(P3 a, P3 b, float tolerance = 1e-5f) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}
inline bool same(P3 a, P3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline std::ostream& operator<<(std::ostream& out, P3 p) {
  return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
inline std::vector<uint32_t> indicesOf(const Mesh& mesh) {
  return std::vector<uint32_t>(mesh.indices, mesh.indices + mesh.indexCount);
}
