// Checking a whole library: one probe process over the folder against one probe process per
// file (as many at once as there are processors). The library is generated once per run: a
// few thousand small and medium files of every format, in folders by format.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "foundation/platform.h"

// Times one probe program over a generated folder of model and picture files in two ways: a single
// process given the folder, and a separate process for each file. Both benchmarks share one
// library, built on first use and removed when the program exits, so they read the same bytes.
// Each first checks that the probe can be run and that the library has files, then spawns probes
// with their output discarded and waits for them inside the timed loop. Byte and file rates are
// worked out from the totals gathered while the library was written.
extern char** environ;
namespace fs = std::filesystem;

namespace {
constexpr uint32_t libraryFiles = 3000;

// The probe is looked for beside this executable. readlink adds no terminator, so its return value
// gives the length; on failure the path is empty and the bare name remains.
std::string probeProgram() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, size_t(n > 0 ? n : 0));
  return path.substr(0, path.rfind('/') + 1) + "plimm-probe";
}

// Steps a linear congruential generator modulo 2^32. The low bits of such a generator repeat after
// short cycles, so they are dropped and the upper 24 bits returned.
uint32_t nextNoise(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 8;
}

// Writes columns × columns points row by row, x fastest, which is the order appendQuads counts on.
// Heights run from 0 to 2.5: x = 2, y = 1 gives 17 % 11 = 6, so 1.5.
void appendGrid(std::string& text, uint32_t columns, const char* pointEnd) {
  char line[64];
  for (uint32_t y = 0; y < columns; ++y)
    for (uint32_t x = 0; x < columns; ++x) {
      std::snprintf(line, sizeof line, "%u %u %g%s\n", x, y, double((x * 7 + y * 3) % 11) * 0.25, pointEnd);
      text += line;
    }
}

void appendQuads(std::string& text, uint32_t columns) {
  char line[64];
  // Adding 1 on the left avoids columns - 1, which would wrap round for zero columns.
  for (uint32_t y = 0; y + 1 < columns; ++y)
    for (uint32_t x = 0; x + 1 < columns; ++x) {
      // Corners go round the cell, so the quad does not cross itself. With 4 columns, the cell at
      // x = 1, y = 0 gives 1, 2, 6, 5.
      uint32_t a = y * columns + x;
      std::snprintf(line, sizeof line, "%u, %u, %u, %u, -1,\n", a, a + 1, a + columns + 1, a + columns);
      text += line;
    }
}

std::string vrml2(uint32_t columns) {
  std::string text =
      "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0.8 0.5 0.2 } }\n"
      "geometry IndexedFaceSet { coord Coordinate { point [\n";
  appendGrid(text, columns, ",");
  text += "] }\ncoordIndex [\n";
  appendQuads(text, columns);
  return text + "] } }\n";
}

std::string vrml1(uint32_t columns) {
  std::string text = "#VRML V1.0 ascii\nSeparator { Material { diffuseColor 0.2 0.5 0.8 }\nCoordinate3 { point [\n";
  appendGrid(text, columns, ",");
  text += "] }\nIndexedFaceSet { coordIndex [\n";
  appendQuads(text, columns);
  return text + "] } }\n";
}

std::string asciiStl(uint32_t facets) {
  std::string text = "solid part\n";
  char line[256];
  for (uint32_t i = 0; i < facets; ++i) {
    // Facets are laid out in rows of 100, so facet 250 starts at x = 50, y = 2.
    float x = float(i % 100), y = float(i / 100);
    std::snprintf(line, sizeof line,
                  "facet normal 0 0 1\n outer loop\n  vertex %g %g 0\n  vertex %g %g 0\n  vertex %g %g 0\n"
                  " endloop\nendfacet\n",
                  x, y, x + 1, y, x, y + 1);
    text += line;
  }
  return text + "endsolid part\n";
}

std::string binaryStl(uint32_t triangles) {
  std::string bytes(80, ' ');
  bytes.replace(0, 4, "part");
  bytes.append(reinterpret_cast<const char*>(&triangles), 4);
  // A record is 50 bytes: 12 floats for the normal and three corners, then two attribute bytes
  // that stay zero because only 48 bytes are overwritten.
  std::string triangle(50, '\0');
  for (uint32_t i = 0; i < triangles; ++i) {
    float values[12] = {0, 0, 1, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
    std::memcpy(triangle.data(), values, 48);
    bytes += triangle;
  }
  return bytes;
}

// Appends the low `width` bytes of the value, least significant first, as BMP headers need: 54 in
// 4 bytes becomes 36 00 00 00 in hexadecimal.
void put(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += char(value >> (8 * i));
}

// A 24-bit uncompressed BMP with noise pixels.
std::string bmp(uint32_t side, uint32_t* seed) {
  // BMP rows are padded to a multiple of four bytes: a side of 9 needs 27 bytes and takes 28. The
  // pixel loop fills the padding with noise too.
  uint32_t row = (side * 3 + 3) & ~3u;
  std::string bytes = "BM";
  put(bytes, 54 + row * side, 4);
  put(bytes, 0, 4);
  put(bytes, 54, 4);
  put(bytes, 40, 4);
  put(bytes, side, 4);
  put(bytes, side, 4);
  put(bytes, 1, 2);
  put(bytes, 24, 2);
  put(bytes, 0, 4);
  put(bytes, row * side, 4);
  put(bytes, 2835, 4);
  put(bytes, 2835, 4);
  put(bytes, 0, 4);
  put(bytes, 0, 4);
  for (uint32_t i = 0; i < row * side; ++i) bytes += char(nextNoise(seed));
  return bytes;
}

// The small real files of every format the tests keep as fuzzing seeds.
std::vector<fs::path> seedFiles() {
  std::vector<fs::path> seeds;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(fs::path(PLIMM_SOURCE) / "tests" / "fuzz-seeds", error))
    if (folder.is_directory())
      for (const auto& file : fs::directory_iterator(folder.path(), error)) seeds.push_back(file.path());
  // Directory order is unspecified, so sorting keeps the choice of seeds the same from run to run.
  // A missing folder leaves the list empty.
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

struct Library {
  fs::path root;
  std::vector<std::string> files;
  uint64_t bytes = 0;

  Library() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plimm-bench-library-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name. On failure
    // `root` stays empty, which the destructor checks, and `files` stays empty, which ready()
    // reports.
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    // Indexed by `kind`, so the order must match the cases of the switch below.
    const char* folders[] = {"vrml2", "vrml1", "stl-ascii", "stl-binary", "bmp", "seeds"};
    for (const char* folder : folders) fs::create_directories(root / folder);
    std::vector<fs::path> seeds = seedFiles();
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < libraryFiles; ++i) {
      uint32_t kind = i % 6;
      // One generator with a fixed start supplies the scales and the BMP pixels, so sizes repeat
      // on each run. At the largest scale, 99, a binary STL has 5000 triangles and a BMP is 206
      // pixels wide.
      uint32_t scale = nextNoise(&seed) % 100;  // small to medium
      std::string content, name = std::to_string(i);
      switch (kind) {
        case 0: content = vrml2(4 + scale * 3 / 5); name += ".wrl"; break;
        case 1: content = vrml1(4 + scale / 2); name += ".wrl"; break;
        case 2: content = asciiStl(10 + scale * 20); name += ".stl"; break;
        case 3: content = binaryStl(50 + scale * 50); name += ".stl"; break;
        case 4: content = bmp(8 + scale * 2, &seed); name += ".bmp"; break;
        default: {  // a copy of one of the small real files
          if (seeds.empty()) continue;
          // i / 6 goes up by one for each file of this kind, so the seeds are taken in turn and
          // then again from the first. The number in front of the name keeps repeated copies
          // apart.
          const fs::path& from = seeds[(i / 6) % seeds.size()];
          fs::path path = root / folders[kind] / (name + "-" + from.filename().string());
          std::error_code error;
          if (!fs::copy_file(from, path, error)) continue;
          files.push_back(path.string());
          bytes += fs::file_size(from, error);
          continue;
        }
      }
      fs::path path = root / folders[kind] / name;
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) continue;
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
      files.push_back(path.string());
      bytes += content.size();
    }
  }
  ~Library() {
    std::error_code error;
    if (!root.empty()) fs::remove_all(root, error);
  }
};

Library& library() {
  static Library generated;
  return generated;
}

pid_t spawnProbe(const std::vector<std::string>& arguments) {
  std::string program = probeProgram();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // Pointers are taken only once `argv` is complete, since growing the vector could move the
  // strings. The list must end with a null pointer.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  // posix_spawn returns an error number rather than setting a negative result, so failure is
  // turned into -1 here. The caller has to wait for a child that did start.
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

bool ready(benchmark::State& state) {
  // The probe is checked first, so a missing one is reported without generating the library. The
  // library() call below builds it before any timing starts.
  if (access(probeProgram().c_str(), X_OK) != 0) {
    state.SkipWithError("plimm-probe is not built beside plimm-bench");
    return false;
  }
  if (library().files.empty()) {
    state.SkipWithError("the library could not be written");
    return false;
  }
  return true;
}

void count(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(library().bytes));
  state.counters["files"] = benchmark::Counter(double(library().files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// plimm-probe -r LIBRARY: every file in one process, on every processor.
void BatchLibraryOneProcess(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    pid_t child = spawnProbe({"-r", library().root.string()});
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) state.SkipWithError("the probe did not run");
  }
  count(state);
}

// plimm-probe FILE for each file, as many processes at once as there are processors.
void BatchLibraryProcessPerFile(benchmark::State& state) {
  if (!ready(state)) return;
  const uint32_t parallel = platformProcessorCount();
  for (auto _ : state) {
    uint32_t running = 0;
    for (const std::string& file : library().files) {
      // With all slots taken, wait() blocks until any one child ends, so a slow file holds up only
      // its own slot.
      if (running == parallel) {
        int status;
        if (wait(&status) > 0) --running;
      }
      if (spawnProbe({file}) > 0) ++running;
    }
    int status;
    while (running > 0 && wait(&status) > 0) --running;
  }
  count(state);
}
}  // namespace

// The work is done in child processes, whose processor time is not counted as this thread's, so
// rates are based on wall-clock time.
BENCHMARK(BatchLibraryOneProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BatchLibraryProcessPerFile)->Unit(benchmark::kMillisecond)->UseRealTime();
