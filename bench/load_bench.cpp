// Detection plus load of large generated files, through the same load job the viewer runs.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "loading/detect.h"
#include "loading/document.h"

namespace {
// An unset or empty TMPDIR falls back to /tmp. The slash is added so that callers can append a
// file name directly.
std::string tempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/";
}

std::string asciiStl(uint32_t facets) {
  std::string text = "solid generated\n";
  char line[256];
  for (uint32_t i = 0; i < facets; ++i) {
    // Rows of 1000 facets: facet 2500 starts at x = 500, y = 2.
    float x = float(i % 1000), y = float(i / 1000);
    std::snprintf(line, sizeof line,
                  "facet normal 0 0 1\n outer loop\n  vertex %g %g 0\n  vertex %g %g 0\n  vertex %g %g 0\n"
                  " endloop\nendfacet\n",
                  x, y, x + 1, y, x, y + 1);
    text += line;
  }
  return text + "endsolid generated\n";
}

// The file takes 84 + 50 × triangles bytes, so a million triangles make 50,000,084.
std::string binaryStl(uint32_t triangles) {
  std::string bytes(80, ' ');
  bytes.replace(0, 9, "generated");
  bytes.append(reinterpret_cast<const char*>(&triangles), 4);
  std::string triangle(50, '\0');
  for (uint32_t i = 0; i < triangles; ++i) {
    // A float holds whole numbers exactly up to 2^24, so at a million triangles neighbouring
    // corners stay distinct.
    float values[12] = {0, 0, 1, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
    std::memcpy(triangle.data(), values, 48);
    bytes += triangle;
  }
  return bytes;
}

std::string vrmlFaceSet(uint32_t columns) {
  std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n";
  char line[96];
  for (uint32_t y = 0; y < columns; ++y)
    for (uint32_t x = 0; x < columns; ++x) {
      std::snprintf(line, sizeof line, "%u %u %g,\n", x, y, double((x * 7 + y * 3) % 11) * 0.25);
      text += line;
    }
  text += "] }\ncoordIndex [\n";
  for (uint32_t y = 0; y + 1 < columns; ++y)
    for (uint32_t x = 0; x + 1 < columns; ++x) {
      // Points are numbered row by row, as written above. With 700 columns, the cell at x = 1, y =
      // 1 gives 701 702 1402 1401.
      uint32_t a = y * columns + x;
      std::snprintf(line, sizeof line, "%u %u %u %u -1,\n", a, a + 1, a + columns + 1, a + columns);
      text += line;
    }
  return text + "] } }\n";
}

std::string writeFile(const char* name, const std::string& bytes) {
  // The name is the same on each run, so a later run overwrites the file instead of adding
  // another.
  std::string path = tempFolder() + "plimm-bench-" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

void loadFile(benchmark::State& state, const std::string& path, uint64_t size) {
  // Each byte of the path becomes one UTF-16 unit, which is right only for ASCII paths.
  std::u16string wide(path.begin(), path.end());
  for (auto _ : state) {
    // Each iteration creates, loads and destroys its own document, so nothing loaded is carried
    // over and all three steps are timed.
    Document* document = documentCreate(wide.c_str(), nullptr, nullptr, nullptr);
    runLoadJob(document);
    benchmark::DoNotOptimize(document->outcome);
    documentDestroy(document);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void LoadAsciiStl(benchmark::State& state) {
  static const std::string text = asciiStl(200000);
  // Depends on `text`, so it must come after it. Both are set up once, before the timed loop,
  // however often the function is called.
  static const std::string path = writeFile("ascii.stl", text);
  loadFile(state, path, text.size());
}
void LoadBinaryStl(benchmark::State& state) {
  static const std::string bytes = binaryStl(1000000);
  static const std::string path = writeFile("binary.stl", bytes);
  loadFile(state, path, bytes.size());
}
void LoadVrmlFaceSet(benchmark::State& state) {
  // 700 columns make 490,000 points and 699 × 699 = 488,601 quads.
  static const std::string text = vrmlFaceSet(700);
  static const std::string path = writeFile("faces.wrl", text);
  loadFile(state, path, text.size());
}
// Detection alone over the same large text: header checks only, whatever the size.
void DetectLargeFile(benchmark::State& state) {
  static const std::string bytes = binaryStl(1000000);
  // The detectors get the bytes straight from memory, so no file access enters this time.
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(detectImageKind(data, bytes.size(), bytes.size()));
    benchmark::DoNotOptimize(detectModelKind(data, bytes.size(), bytes.size()));
  }
}
}  // namespace

// Wall-clock time also counts any waiting for the file, which processor time would leave out.
BENCHMARK(LoadAsciiStl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadBinaryStl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadVrmlFaceSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DetectLargeFile);
