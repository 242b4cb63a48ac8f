// The CPU side of a GPU scene: vertex and index arrays, node walk, instance rows and bounds,
// for a large binary STL solid and for a VRML scene of many shapes.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/scene_geometry.h"
#include "../tests/render/test_scenes.h"

namespace {

// Builds one STL model of state.range(0) triangles before the loop, then times only turning it
// into scene geometry and releasing that again. Triangles are laid out 1,000 to a row, so triangle
// 2,003 starts at x = 3, y = 2, and the attribute values repeat after 32,768 triangles.
void stlSceneGeometry(benchmark::State& state) {
  const uint32_t triangles = uint32_t(state.range(0));
  TestStl stl;
  stl.triangles.resize(triangles);
  for (uint32_t i = 0; i < triangles; ++i) {
    const float x = float(i % 1000), y = float(i / 1000);
    const float n[3] = {0, 0, 0}, a[3] = {x, y, 0}, b[3] = {x + 1, y, 0}, c[3] = {x, y + 1, 0.5f};
    stl.triangles[i] = TestStl::triangle(n, a, b, c, uint16_t(i & 0x7FFF));
  }
  stl.addSolid(1, 0, 0);  // colours from the attributes, normals computed
  ModelRecord* model = stl.finish(model_kind::binaryStl, stl_colour::redLow);
  for (auto _ : state) {
    Arena arena = arenaCreate();
    SceneGeometry g;
    if (!buildSceneGeometry(model, arena, &g, nullptr)) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(g.boundsMax[0]);
    // The upload arrays have their own release call beside the arena's. Both run in every pass, so
    // their cost is timed and memory does not pile up over the iterations.
    freeSceneUploadArrays(&g);
    arenaDestroy(arena);
  }
  state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(stlSceneGeometry)->Arg(5000000)->Unit(benchmark::kMillisecond);

// 20,000 shapes of 100 indexed triangles each under groups of 100, a billboard every 50 groups.
void vrmlSceneGeometry(benchmark::State& state) {
  // All shapes get the same 102 vertices and 300 indices, since a strip of 100 triangles needs 100
  // + 2 vertices. They lie 11 to a row: vertex 25 is at (3, 2, 1).
  TestMeshScene s;
  const float up[3] = {0, 1, 0};
  std::vector<MeshVertex> v;
  for (uint32_t i = 0; i < 102; ++i)
    v.push_back(meshVertex(float(i % 11), float(i / 11), float(i & 1), up, 0, 0xFFFFFFFF, 0x08FFFFFF, 0));
  std::vector<uint32_t> idx;
  for (uint32_t t = 0; t < 100; ++t) idx.insert(idx.end(), {t, t + 1, t + 2});
  const uint32_t shapes = 20000;
  // The two low bits of m run through all four combinations of the last two arguments, so each
  // combination gets 5,000 of the shapes.
  for (uint32_t m = 0; m < shapes; ++m) s.addMesh(v, idx, m & 1, (m >> 1) & 1);
  s.addNode(-1, meshNodeGroup);
  // Nine entries of an identity matrix, then a translation by 3 along x.
  const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0};
  // There are 200 groups, and those numbered 0, 50, 100 and 150 become billboards. Shape k of
  // group g takes mesh g * 100 + k, so group 3 holds meshes 300 to 399 and each mesh is used once.
  for (uint32_t g = 0; g < shapes / 100; ++g) {
    const uint32_t group = s.addNode(0, meshNodeGroup, meshNoIndex, g % 50 == 0 ? billboardFaceViewer : 0, moved);
    for (uint32_t k = 0; k < 100; ++k) s.addNode(int32_t(group), meshNodeShape, g * 100 + k, 0, moved);
  }
  ModelRecord* model = s.finish();
  for (auto _ : state) {
    Arena arena = arenaCreate();
    SceneGeometry g;
    if (!buildSceneGeometry(model, arena, &g, nullptr)) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(g.boundsMax[0]);
    freeSceneUploadArrays(&g);
    arenaDestroy(arena);
  }
  state.counters["triangles/s"] =
      benchmark::Counter(double(shapes) * 100, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(vrmlSceneGeometry)->Unit(benchmark::kMillisecond);

}  // namespace
