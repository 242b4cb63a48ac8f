// STL loads: detection, reading and exporter identification of generated files, in memory
// and through a mapping of a file in /tmp (which peers can be timed on as well).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/generated_models.h"
#include "formats/stl/stl_model.h"
#include "foundation/mapped_file.h"
#include "loading/detect.h"
#include "loading/load.h"

namespace {
// Mesh-like corners with six significant digits, as exporters write them.
void corner(uint32_t i, int k, float* out) {
  // Triangle i gets a cell in a grid of 2048 by 2048: i = 5000 gives x = 904, y = 2. After
  // 4,194,304 triangles the grid starts again, so the file of five million repeats some positions.
  uint32_t x = i % 2048, y = (i / 2048) % 2048;
  out[0] = float(x) * 0.0123457f + float(k) * 0.01f;
  out[1] = float(y) * 0.0234567f - float(k) * 0.02f;
  out[2] = float((x * 7 + y * 13) % 1000) * 0.00345678f;
}

// The cache has one slot for counts up to 1,000,000 and one for larger ones. A slot keeps the
// first file made for it, so callers must use a single count on each side of that limit.
const std::string& binaryStl(uint32_t triangles) {
  static std::string cache[2];
  std::string& bytes = cache[triangles > 1000000];
  if (!bytes.empty()) return bytes;
  bytes.assign(80, '\0');
  // Copies the 22 characters without a terminator; the rest of the 80-byte header stays zero from
  // assign.
  std::memcpy(bytes.data(), "STLB ATF 9.0 generated", 22);
  bytes.append(reinterpret_cast<const char*>(&triangles), 4);
  // Header and count take 84 bytes and each triangle 50, so a million triangles make 50,000,084
  // bytes.
  bytes.resize(84 + uint64_t(triangles) * 50);
  for (uint32_t i = 0; i < triangles; ++i) {
    float record[12] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) corner(i, k, record + 3 + 3 * k);
    // The normal (0, 0, 1) and nine coordinates fill 48 bytes. The last two of the 50, the
    // attribute field, stay zero from resize. Record 1 starts at byte 134.
    std::memcpy(&bytes[84 + uint64_t(i) * 50], record, 48);
  }
  return bytes;
}

// Whole facets are added until the text reaches 120 MiB (125,829,120 bytes), so the size and not a
// triangle count ends the loop, and the last facet is complete before the endsolid line.
const std::string& asciiStl() {
  static std::string text;
  if (!text.empty()) return text;
  text = "solid generated\n";
  char facet[512];
  for (uint32_t i = 0; text.size() < (uint64_t(120) << 20); ++i) {
    float c[3][3];
    for (int k = 0; k < 3; ++k) corner(i, k, c[k]);
    // A facet comes to about 250 characters, well within the buffer, so n is the full length and
    // can be used for the append.
    int n = std::snprintf(facet, sizeof facet,
                          "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n"
                          "      vertex %e %e %e\n      vertex %e %e %e\n      vertex %e %e %e\n"
                          "    endloop\n  endfacet\n",
                          c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
    text.append(facet, size_t(n));
  }
  return text += "endsolid generated\n";
}

uint64_t countProgress(void* context, uint32_t code, uint64_t, const char16_t*) {
  // Only reports with code 3 are counted, but the return value is 1 for every code.
  if (code == 3) ++*static_cast<uint64_t*>(context);
  return 1;
}

// Detect, read and identify, as the load job does, with a sink that counts progress reports.
bool loadBytes(const uint8_t* first, uint64_t size, uint64_t* triangles) {
  uint64_t reports = 0;
  // The sink points at the local counter, so it is valid only during this call.
  DiagnosticSink sink{&reports, countProgress};
  Arena arena = arenaCreate();
  ModelRecord record{};
  ModelKind kind = detectModelKind(first, size, size);
  bool ok = loadModel(&record, kind, first, first + size, arena, &sink);
  *triangles = 0;
  // Triangles are summed over all solids before the arena the model was loaded into is destroyed.
  // After a failed load the count stays 0.
  if (ok)
    for (uint32_t s = 0; s < record.stl->mesh.solidCount; ++s) *triangles += record.stl->mesh.solids[s].triangleCount;
  arenaDestroy(arena);
  return ok;
}

// Both arguments are amounts for one iteration. They are multiplied by the iteration count here,
// and kIsRate then divides the total by the elapsed time.
void report(benchmark::State& state, uint64_t bytes, uint64_t triangles) {
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.counters["triangles/s"] = benchmark::Counter(double(state.iterations() * triangles), benchmark::Counter::kIsRate);
}

void inMemory(benchmark::State& state, const std::string& bytes) {
  uint64_t triangles = 0;
  for (auto _ : state) {
    if (!loadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &triangles)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(triangles);
  }
  report(state, bytes.size(), triangles);
}

std::u16string writeTemporary(const char* name, const std::string& bytes) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/plimm-bench-" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Each byte becomes one UTF-16 unit, which gives the right path as long as it is plain ASCII.
  return std::u16string(path.begin(), path.end());
}

// Mapping, page faults and unmapping included.
void fromFile(benchmark::State& state, const char* name, const std::string& bytes) {
  // The file is written before the loop, so writing it is not part of the measured time.
  std::u16string path = writeTemporary(name, bytes);
  uint64_t triangles = 0;
  for (auto _ : state) {
    MappedFile file{};
    // The view is read only once the mapping has succeeded, since || stops at the first failure.
    if (!mappedFileOpen(&file, path.c_str(), nullptr) || !loadBytes(file.view, file.size, &triangles))
      state.SkipWithError("load failed");
    mappedFileClose(&file);
  }
  report(state, bytes.size(), triangles);
}

void BM_BinaryStlInMemory(benchmark::State& state) { inMemory(state, binaryStl(uint32_t(state.range(0)))); }
void BM_BinaryStlMapped(benchmark::State& state) {
  // The name switches at the same limit as the cache in binaryStl: 1,000,000 is not above it and
  // gets the 1m file, 5,000,000 gets the 5m file.
  fromFile(state, state.range(0) > 1000000 ? "stl-binary-5m.stl" : "stl-binary-1m.stl", binaryStl(uint32_t(state.range(0))));
}
// Many exporters leave every normal zero: the scan reads all of each record's normal.
void BM_BinaryStlZeroNormalsInMemory(benchmark::State& state) {
  // Static because the benchmark library may call this function several times while it settles the
  // iteration count; the file is generated once.
  static const std::string bytes = generated::binaryStl(1000000, true);
  inMemory(state, bytes);
}
void BM_AsciiStlInMemory(benchmark::State& state) { inMemory(state, asciiStl()); }
void BM_AsciiStlMapped(benchmark::State& state) { fromFile(state, "stl-ascii-120mb.stl", asciiStl()); }
}  // namespace

// Each Arg registers a separate run and arrives as state.range(0). Rates are based on wall-clock
// time, which also covers waiting on page faults in the mapped runs.
BENCHMARK(BM_BinaryStlInMemory)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinaryStlMapped)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinaryStlZeroNormalsInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsciiStlInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsciiStlMapped)->Unit(benchmark::kMillisecond)->UseRealTime();
