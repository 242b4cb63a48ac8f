// Parse and expansion speed of VRML 2.0 text on a generated scene of about 120 MB, mostly
// coordinate and index lists as exporters write them.
#include <benchmark/benchmark.h>
#include <string>
#include "bench/generated_lists.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml2_parser.h"

namespace {
// Adds whole shapes of 20,000 points until the text has reached 120 MiB, then keeps it in the
// static for later calls. The size is tested only between shapes, so every Transform is closed and
// the text is always well formed at its end.
const std::string& generatedScene() {
  static const std::string text = [] {
    std::string out = "#VRML V2.0 utf8\n# generated for the parse benchmark\n";
    // Reserves 10 MiB more than the loop's limit, room for the shape that crosses it.
    out.reserve(130u << 20);
    uint32_t seed = 12345;
    for (int shape = 0; out.size() < (120u << 20); ++shape) {
      out += "DEF Part";
      out += std::to_string(shape);
      out += " Transform {\n  translation 0 0 0\n  children Shape {\n"
             "    appearance Appearance { material Material { diffuseColor 0.8 0.6 0.2 } }\n"
             "    geometry IndexedFaceSet {\n      coord Coordinate { point [\n";
      const int points = 20000;
      appendGeneratedPoints(out, "        ", points, seed);
      out += "      ] }\n      coordIndex [\n";
      appendGeneratedStripIndices(out, "        ", points);
      out += "      ]\n    }\n  }\n}\n";
    }
    return out;
  }();
  return text;
}

void parseGeneratedScene(benchmark::State& state) {
  const std::string& text = generatedScene();
  const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    Arena arena = arenaCreate();
    VrmlScene scene{};
    // Expansion works on the parsed scene and runs only if the parse succeeded; ok is true when
    // both stages did. One arena and one timing cover the two.
    bool ok = parseVrml2(&scene, start, start + text.size(), arena, nullptr) && expandVrml2Scene(&scene, text.size(), nullptr);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
    arenaDestroy(arena);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  // MB means a million bytes here: a text of 126 MB handled in half a second per iteration shows
  // as 252.
  state.counters["MB/s"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(parseGeneratedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
