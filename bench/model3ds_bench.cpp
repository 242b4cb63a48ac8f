// Reading a generated 3DS file of a million triangles: 16 objects of 62,500 triangles strips
// (the 16-bit counts allow at most 65,535 per object), each with texture coordinates, a
// material group and smoothing groups, as exporters write them.
#include <benchmark/benchmark.h>
#include <cstdio>
#include "formats/3ds/model3ds.h"
#include "tests/3ds/chunk_builder.h"

using namespace chunk3ds;

namespace {

// Together with trianglesPerObject this gives the million triangles: 16 * 62,500 = 1,000,000.
// BM_Read3ds also checks the loaded mesh count against it, so each object must come back as
// exactly one mesh.
constexpr int objectCount = 16;
// A strip of n triangles has n + 2 vertices, here 62,502, and its highest index is 62,501, which
// fits the uint16_t face entries. Above 65,533 triangles the vertex count would pass 65,535.
constexpr int trianglesPerObject = 62500;

// The bytes are nested from the inside out: lists into a mesh, the mesh into an object, objects
// into the editor body, and that into the file. The static is filled on the first call, before the
// timed loop starts.
const Bytes& generatedFile() {
  static const Bytes bytes = [] {
    Bytes editorBody = meshVersion() + material(materialName("Stone") + diffuse(colourBytes(200, 180, 160)) +
                                                map(0xA200, "stone.jpg"));
    for (int o = 0; o < objectCount; ++o) {
      const int vertices = trianglesPerObject + 2;
      std::vector<float> xyz, uv;
      std::vector<uint16_t> faces;
      xyz.reserve(3 * vertices);
      // Vertices zigzag between y = 0 and y = 1 while x grows by one every second vertex: i = 5
      // gives (2, 1). Any three consecutive vertices therefore form a triangle, and z = o puts
      // each object in its own plane.
      for (int i = 0; i < vertices; ++i) {
        float x = float(i / 2), y = float(i % 2), z = float(o);
        xyz.insert(xyz.end(), {x, y, z});
        uv.insert(uv.end(), {x / vertices, y});
      }
      for (int t = 0; t < trianglesPerObject; ++t) faces.insert(faces.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
      // The material group names every face of the object by index, 0 to 62,499, so the reader has
      // a full-length group list to go through as well.
      std::vector<uint16_t> all(trianglesPerObject);
      for (int t = 0; t < trianglesPerObject; ++t) all[t] = uint16_t(t);
      editorBody += object("Strip" + std::to_string(o),
                           triangleMesh(vertexList(xyz) + mapping(uv) +
                                        faceList(faces, materialGroup("Stone", all) + smoothing(trianglesPerObject))));
    }
    return file(version() + editor(editorBody));
  }();
  return bytes;
}

void BM_Read3ds(benchmark::State& state) {
  const Bytes& bytes = generatedFile();
  for (auto _ : state) {
    Arena arena = arenaCreate();
    Model3ds model{};
    bool ok = read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr);
    // A file that loads with the wrong number of objects is treated as an error too, so a partial
    // read cannot pass as a fast one.
    if (!ok || model.meshCount != objectCount) state.SkipWithError("generated file did not load");
    benchmark::DoNotOptimize(model.meshes);
    arenaDestroy(arena);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["triangles"] = double(objectCount) * trianglesPerObject;
}
BENCHMARK(BM_Read3ds)->Unit(benchmark::kMillisecond);

// Many materials and many face groups naming them: the lookup must not scan every material.
const Bytes& manyMaterialsFile() {
  static const Bytes bytes = [] {
    constexpr int materials = 100000, objects = 50000;
    auto nameOf = [](int m) {  // fixed width: a shorter name would match as a prefix
      char text[16];
      // "Material" and six digits make 14 characters, 15 with the terminator, which fits the 16
      // bytes. Six digits also cover the highest number, 99,999.
      std::snprintf(text, sizeof text, "Material%06d", m);
      return std::string(text);
    };
    Bytes body;
    for (int m = 0; m < materials; ++m) body += material(materialName(nameOf(m)));
    // Object o names material 2 * o + 1, so the names are spread over the whole list up to the
    // last one: object 49,999 uses Material099999.
    for (int o = 0; o < objects; ++o)
      body += object("O", triangleMesh(vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                       faceList({0, 1, 2}, materialGroup(nameOf(o * 2 + 1), {0}))));
    return file(editor(body));
  }();
  return bytes;
}

void BM_Read3dsManyMaterials(benchmark::State& state) {
  const Bytes& bytes = manyMaterialsFile();
  for (auto _ : state) {
    Arena arena = arenaCreate();
    Model3ds model{};
    bool ok = read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr);
    // Mesh 7 comes from object 7, which names material 2 * 7 + 1 = 15. The test of ok comes first,
    // so meshes is not read after a failed load.
    if (!ok || model.meshes[7].materialIndex != 15) state.SkipWithError("generated file did not load");
    arenaDestroy(arena);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Read3dsManyMaterials)->Unit(benchmark::kMillisecond);

}  // namespace
