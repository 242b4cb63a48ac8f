// Inflate speed, in bytes of output per second, on a generated VRML 2.0 scene of about 32 MB
// (coordinate and index lists as exporters write them) compressed into dynamic Huffman blocks,
// CRC-32 and size checks included.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "bench/generated_lists.h"
#include "foundation/inflate.h"
#include "tests/support/deflate_writer.h"

namespace {
// Whole shapes are added until the text reaches 32 MiB, so the result ends slightly above that.
// The seed carries on from shape to shape, so the points differ while the index lists repeat.
const std::string& generatedScene() {
  static const std::string text = [] {
    std::string out = "#VRML V2.0 utf8\n# generated for the inflate benchmark\n";
    uint32_t seed = 54321;
    for (int shape = 0; out.size() < (32u << 20); ++shape) {
      out += "DEF Part" + std::to_string(shape) +
             " Transform {\n  children Shape {\n    geometry IndexedFaceSet {\n      coord Coordinate { point [\n";
      appendGeneratedPoints(out, "        ", 20000, seed);
      out += "      ] }\n      coordIndex [\n";
      appendGeneratedStripIndices(out, "        ", 20000);
      out += "      ]\n    }\n  }\n}\n";
    }
    return out;
  }();
  return text;
}

const std::vector<uint8_t>& compressedScene() {
  static const std::vector<uint8_t> bytes = deflate_writer::gzip(generatedScene(), deflate_writer::Block::dynamic);
  return bytes;
}

void inflateGeneratedScene(benchmark::State& state) {
  // Generating and compressing happen here, on first use and before the loop, so neither is timed.
  const std::vector<uint8_t>& gz = compressedScene();
  uint64_t produced = 0;
  for (auto _ : state) {
    InflatedBytes out;
    bool ok = gzipInflate(gz.data(), gz.size(), platformProcessHeap(), inflateSizeCap, nullptr, &out);
    if (!ok) state.SkipWithError("inflate failed");
    produced = out.size;
    // Freed in each iteration, so memory does not pile up; the timing includes this release.
    inflatedFree(&out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(produced));
  // Output size over compressed size: a value of 4 means the file is a quarter of the text.
  state.counters["ratio"] = double(produced) / double(gz.size());
  state.counters["MB/s out"] = benchmark::Counter(double(produced) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
// Runs for at least two seconds, so the average covers more passes over this large input.
BENCHMARK(inflateGeneratedScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
