// Shared by the mesh tests: the recording sink, an arena per test, and vertex access helpers.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"
#include "tests/support/recording_sink.h"

using test_support::RecordingSink;

// Everything built in the arena lives until the holder leaves scope, which also happens when an
// ASSERT_ macro returns early.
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
// The tolerance applies to each component and includes the limit. A NaN in either point fails, as
// its comparisons are false.
inline bool near(P3 a, P3 b, float tolerance = 1e-5f) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}
// Exact comparison, except that -0 equals 0.
inline bool same(P3 a, P3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline std::ostream& operator<<(std::ostream& out, P3 p) {
  return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
// The copy stays valid after the arena is gone.
inline std::vector<uint32_t> indicesOf(const Mesh& mesh) {
  return std::vector<uint32_t>(mesh.indices, mesh.indices + mesh.indexCount);
}
