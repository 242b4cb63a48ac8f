// VRML 2.0 scene to meshes on a generated file of about 40 MB: ten IndexedFaceSets of 50,000
// points and 100,000 triangles each (one million triangles), written as exporters write them.
// Parse and expansion alone (in MB per second), conversion alone, and the whole load
// (detection, parse, expansion, conversion), in triangles per second. The conversion also runs
// with normals shared within a crease angle: on the rough surface at 1.6 (its faces meet at every
// angle, so every corner joins some neighbours and not others: the worst case), and on a gently
// waved surface of the same size, flat and at 0.5 (where every corner joins all its neighbours, as
// on most smooth models).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include "bench/generated_models.h"
#include "formats/vrml/vrml2_parser.h"
#include "foundation/memory.h"
#include "loading/load.h"
#include "mesh/mesh_scene.h"
#include "mesh/vrml2_convert.h"

namespace {

constexpr int shapes = 10, gridSide = 224, trianglesPerShape = 100000;

std::string generateScene(const char* creaseAngle, bool waved) {
  std::string out = "#VRML V2.0 utf8\n# generated for the mesh benchmark\n";
    out.reserve(48u << 20);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    char line[160];
    for (int shape = 0; shape < shapes; ++shape) {
      out += "DEF Part" + std::to_string(shape) +
             " Transform {\n  translation " + std::to_string(shape * 3) +
             " 0 0\n  children Shape {\n"
             "    appearance Appearance { material Material { diffuseColor 0.8 0.6 0.2 } }\n"
             "    geometry IndexedFaceSet {\n      " +
             (creaseAngle ? "creaseAngle " + std::string(creaseAngle) + "\n      " : std::string()) +
             "coord Coordinate { point [\n";
      for (int z = 0; z < gridSide; ++z)
        for (int x = 0; x < gridSide; ++x) {
          uint32_t h = next();
          if (waved)
            snprintf(line, sizeof line, "        %d.%03d %.4f %d.%03d,\n", x / 100, x % 100 * 10,
                     0.3 * std::sin(0.03 * x) * std::cos(0.02 * z), z / 100, z % 100 * 10);
          else
            snprintf(line, sizeof line, "        %d.%03d %u.%04u %d.%03d,\n", x / 100, x % 100 * 10, h % 3,
                     h % 10000, z / 100, z % 100 * 10);
          out += line;
        }
      out += "      ] }\n      coordIndex [\n";
      int written = 0;
      for (int z = 0; z + 1 < gridSide && written < trianglesPerShape; ++z)
        for (int x = 0; x + 1 < gridSide && written < trianglesPerShape; ++x, written += 2) {
          int a = z * gridSide + x, b = a + 1, c = a + gridSide, d = c + 1;
          snprintf(line, sizeof line, "        %d, %d, %d, -1, %d, %d, %d, -1,\n", a, c, b, b, c, d);
          out += line;
        }
      out += "      ]\n    }\n  }\n}\n";
    }
    return out;
}

const std::string& generatedScene() {
  static const std::string text = generateScene(nullptr, false);
  return text;
}

uint64_t triangleCount(const MeshScene* scene) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < scene->meshCount; ++i) total += scene->meshes[i].vertexCount / 3;
  return total;
}

// Parse and expansion of the same text, the stage before the conversion.
void parseMeshScene(benchmark::State& state) {
  const std::string& text = generatedScene();
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    Arena parseArena = arenaCreate();
    VrmlScene scene{};
    bool ok = parseVrml2(&scene, start, start + text.size(), parseArena, nullptr) &&
              expandVrml2Scene(&scene, text.size(), nullptr);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
    arenaDestroy(parseArena);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(parseMeshScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void convertScene(benchmark::State& state, const std::string& text) {
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  uint64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the scene's nodes keep what they were converted into: parse anew
    Arena parseArena = arenaCreate(), documentArena = arenaCreate();
    VrmlScene scene{};
    bool parsed = parseVrml2(&scene, start, start + text.size(), parseArena, nullptr) &&
                  expandVrml2Scene(&scene, text.size(), nullptr);
    state.ResumeTiming();
    MeshScene* meshes = nullptr;
    bool ok = parsed && convertVrml2Scene(&scene, documentArena, start, &meshes, nullptr);
    benchmark::DoNotOptimize(meshes);
    state.PauseTiming();
    if (!ok) state.SkipWithError("conversion failed");
    else triangles = triangleCount(meshes);
    arenaDestroy(documentArena);
    arenaDestroy(parseArena);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * triangles));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["triangles"] = double(triangles);
}
void convertGeneratedScene(benchmark::State& state) { convertScene(state, generatedScene()); }
BENCHMARK(convertGeneratedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void convertRoughSceneCreased(benchmark::State& state) {
  static const std::string text = generateScene("1.6", false);
  convertScene(state, text);
}
BENCHMARK(convertRoughSceneCreased)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void convertWavedScene(benchmark::State& state) {
  static const std::string text = generateScene(nullptr, true);
  convertScene(state, text);
}
BENCHMARK(convertWavedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void convertWavedSceneCreased(benchmark::State& state) {
  static const std::string text = generateScene("0.5", true);
  convertScene(state, text);
}
BENCHMARK(convertWavedSceneCreased)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One IndexedFaceSet of a million triangles (144 MB of vertices), converted alone.
void convertLargeFaceSet(benchmark::State& state) {
  static const std::string text = generated::vrmlFaceSet(1000000);
  convertScene(state, text);
}
BENCHMARK(convertLargeFaceSet)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void loadGeneratedScene(benchmark::State& state) {
  const std::string& text = generatedScene();
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  uint64_t triangles = 0;
  for (auto _ : state) {
    Arena documentArena = arenaCreate();
    ModelRecord record{};
    bool ok = loadModel(&record, 0, start, start + text.size(), documentArena, nullptr);
    benchmark::DoNotOptimize(record.scene);
    if (!ok) state.SkipWithError("load failed");
    else triangles = triangleCount(record.scene);
    arenaDestroy(documentArena);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * triangles));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["triangles"] = double(triangles);
}
BENCHMARK(loadGeneratedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
