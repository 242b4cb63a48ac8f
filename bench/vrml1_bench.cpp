// Parse and conversion speed of VRML 1.0 text on a generated scene of about 120 MB: separators
// with materials, coordinate lists and indexed face sets as exporters write them, and a few
// primitives reached through USE.
#include <benchmark/benchmark.h>
#include <string>
#include "bench/generated_lists.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml1_parser.h"
#include "mesh/mesh_scene.h"
#include "mesh/vrml1_convert.h"

namespace {
// Made once and shared by the parse and the conversion benchmark, so both measure the same text.
// Marker is defined ahead of the parts because each of them ends with a USE of it, and a name must
// be defined before it is used.
const std::string& generatedVrml1Scene() {
  static const std::string text = [] {
    std::string out = "#VRML V1.0 ascii\n# generated for the VRML 1.0 benchmark\n"
                      "DEF Marker Separator { Material { diffuseColor 1 1 0 } Sphere { radius 0.1 } }\n";
    // The loop checks the size only between parts, so the text ends somewhat past 120 MiB. The
    // extra 10 MiB leave room for that last part without moving the whole string.
    out.reserve(130u << 20);
    uint32_t seed = 12345;
    for (int part = 0; out.size() < (120u << 20); ++part) {
      out += "DEF Part" + std::to_string(part) +
             " Separator {\n  Translation { translation 0 0 0 }\n"
             "  Material { diffuseColor [ 0.8 0.6 0.2, 0.2 0.6 0.8 ] }\n  MaterialBinding { value PER_FACE }\n"
             "  Coordinate3 { point [\n";
      // Both helpers get the same count, which keeps the strip indices matched to the points
      // written just before.
      const int points = 20000;
      appendGeneratedPoints(out, "    ", points, seed);
      out += "  ] }\n  IndexedFaceSet { coordIndex [\n";
      appendGeneratedStripIndices(out, "    ", points);
      out += "  ] }\n  USE Marker\n}\n";
    }
    return out;
  }();
  return text;
}

void parseVrml1Scene(benchmark::State& state) {
  const std::string& text = generatedVrml1Scene();
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    Arena arena = arenaCreate();
    VrmlV1Scene scene{};
    bool ok = parseVrml1(&scene, start, start + text.size(), arena, nullptr);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
    // The arena is created and destroyed inside the loop, so each parse starts empty and its
    // allocation and release are timed.
    arenaDestroy(arena);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(parseVrml1Scene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Conversion alone: the scene is parsed once, then converted into a fresh document arena.
void convertVrml1SceneToMeshes(benchmark::State& state) {
  const std::string& text = generatedVrml1Scene();
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  // The parsed scene is input to every conversion, so its arena has to outlive the loop; it is
  // destroyed after it, or on the early return when the parse fails.
  Arena parseArena = arenaCreate();
  VrmlV1Scene scene{};
  if (!parseVrml1(&scene, start, start + text.size(), parseArena, nullptr)) {
    state.SkipWithError("parse failed");
    arenaDestroy(parseArena);
    return;
  }
  uint64_t triangles = 0;
  for (auto _ : state) {
    Arena documentArena = arenaCreate();
    MeshScene* meshes = nullptr;
    bool ok = convertVrml1Scene(&scene, documentArena, &meshes, nullptr);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("conversion failed");
    if (ok) {
      // Starts again in each pass, so the counter holds the triangles of one conversion and not a
      // sum over all iterations.
      triangles = 0;
      for (uint32_t i = 0; i < meshes->meshCount; ++i) {
        const Mesh& mesh = meshes->meshes[i];
        // An indexed mesh has three indices to a triangle and may share vertices, so its vertex
        // count says nothing here. Without indices every three vertices are a triangle: 300 of
        // them make 100.
        triangles += mesh.indexCount ? mesh.indexCount / 3 : mesh.vertexCount / 3;
      }
    }
    arenaDestroy(documentArena);
  }
  arenaDestroy(parseArena);
  // The rate relates conversion time to the size of the source text, although the text is not
  // parsed within the loop.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["triangles"] = double(triangles);
  state.counters["Mtriangles/s"] =
      benchmark::Counter(double(triangles) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(convertVrml1SceneToMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
