// STL read in ranges at once gives exactly what reading in order gives: the same solids and
// triangles, the same diagnostics with the same offsets in the same order, the same progress
// reports, the same answer to a stop. The ranges are made tiny so that their boundaries fall
// on every kind of place, trouble included.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/stl/stl_ascii_ranges.h"
#include "formats/stl/stl_reader.h"
#include "stl_test_support.h"
#include "tests/support/parallel_policy.h"

namespace {
using test_support::inOrderPolicy;
using test_support::rangesOf;
using test_support::ScopedParallelPolicy;

// Every call the reader makes, progress included; answers stop to the progress report of a
// given index.
struct Calls {
  DiagnosticSink sink{this, &Calls::callback};
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  uint64_t stopAtProgress = UINT64_MAX;
  uint64_t progressSeen = 0;
  static uint64_t callback(void* context, uint32_t code, uint64_t argument, const char16_t*) {
    Calls* self = static_cast<Calls*>(context);
    self->seen.push_back({code, argument});
    if (code == diag::progress) return self->progressSeen++ == self->stopAtProgress ? 0 : 1;
    return 1;
  }
};

struct Outcome {
  bool ok = false;
  std::vector<std::pair<uint32_t, uint64_t>> calls;
  std::vector<std::string> solids;  // each solid's fields, name and triangle bytes
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << (o.ok ? "ok" : "failed") << ", " << o.calls.size() << " calls, " << o.solids.size() << " solids";
}


std::vector<std::string> solidsOf(const StlMesh& mesh) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < mesh.solidCount; ++i) {
    const StlSolid& s = mesh.solids[i];
    std::string d = std::to_string(s.triangleCount) + " " + std::to_string(s.colourMode) + " " +
                    std::to_string(s.hasNormals) + " " + std::to_string(s.nameLength) + " ";
    if (s.nameLength) d.append(reinterpret_cast<const char*>(s.name), s.nameLength);
    d += "|";
    if (s.triangleCount) d.append(reinterpret_cast<const char*>(s.triangles), uint64_t(s.triangleCount) * sizeof(StlTriangle));
    out.push_back(d);
  }
  return out;
}

// Reads a copy of the text in a block of exactly its size, under the policy.
Outcome read(const std::string& text, const ParallelPolicy& policy, bool binary, uint64_t stopAtProgress = UINT64_MAX) {
  ScopedParallelPolicy scope(policy);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size() + 1]);
  std::memcpy(bytes.get(), text.data(), text.size());
  TestArena arena;
  Calls calls;
  calls.stopAtProgress = stopAtProgress;
  StlMesh mesh{};
  Outcome o;
  o.ok = binary ? readBinaryStl(&mesh, bytes.get(), text.size(), arena.arena, &calls.sink)
                : readAsciiStl(&mesh, bytes.get(), text.size(), arena.arena, &calls.sink);
  o.calls = calls.seen;
  o.solids = solidsOf(mesh);
  // Binary solids point into the text: their bytes are compared, not their addresses.
  return o;
}

// A number written in one of several ways readers meet.
std::string number(uint32_t i, int k, int layout) {
  char out[64];
  float v = float(i % 97) * 0.125f + float(k) * 1.5f - 3.0f;
  switch (layout) {
    case 0: std::snprintf(out, sizeof out, "%e", v); break;
    case 1: std::snprintf(out, sizeof out, "%g", v); break;
    case 2: {
      std::snprintf(out, sizeof out, "%.3f", v);
      for (char* c = out; *c; ++c)
        if (*c == '.') *c = ',';
      break;
    }
    default: {
      static const char* spelled[] = {"-1.#IND00", "nan", "Infinity", "-Infinity", "NaN", "1e3", ".5", "-0"};
      std::snprintf(out, sizeof out, "%s", spelled[(i + uint32_t(k)) % 8]);
    }
  }
  return out;
}

// One facet in the layout of an exporter, a compact writer, CR LF and tabs, or spelled values.
std::string facetText(uint32_t i, int layout) {
  const char* lf = layout == 2 ? "\r\n" : layout == 1 ? " " : "\n";
  const char* in1 = layout == 2 ? "\t" : layout == 1 ? "" : "  ";
  const char* in2 = layout == 2 ? "\t\t" : layout == 1 ? "" : "    ";
  std::string f = std::string(in1) + "facet normal";
  for (int k = 0; k < 3; ++k) f += (layout == 2 ? "\t" : " ") + number(i, k, layout);
  f += std::string(lf) + in1 + "outer loop" + lf;
  for (int c = 0; c < 3; ++c) {
    f += std::string(in2) + "vertex";
    for (int k = 0; k < 3; ++k) f += " " + number(i + uint32_t(c) * 7, k + c, layout);
    f += lf;
  }
  return f + in1 + "endloop" + lf + in1 + "endfacet" + lf;
}

std::string solidText(const std::string& name, uint32_t facets, int layout, uint32_t first = 0) {
  std::string s = "solid " + name + "\n";
  for (uint32_t i = 0; i < facets; ++i) s += facetText(first + i, layout);
  return s + "endsolid " + name + "\n";
}

// Faults put in place of a facet, or before it.
struct Fault {
  const char* what;
  std::string (*apply)(const std::string& facet);
};
const Fault faults[] = {
    {"two blanks in facet normal", [](const std::string&) { return std::string("facet  normal 0 0 1\nouter loop\n"); }},
    {"misspelled vertex", [](const std::string&) { return std::string("facet normal 0 0 1\nouter loop\nvertx 1 2 3\n"); }},
    {"numbers across a line", [](const std::string&) { return std::string("facet normal 0 0 1\nouter loop\nvertex 1 2\n3\n"); }},
    {"no endloop", [](const std::string&) {
       return std::string("facet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 1 2 3\nvertex 1 2 3\nendfacet\n");
     }},
    {"misspelled endfacet", [](const std::string&) {
       return std::string("facet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacett\n");
     }},
    {"a facet without its loop", [](const std::string&) { return std::string("facet normal 0 1 0\nendfacet\n"); }},
    {"two facets without their loops", [](const std::string&) {
       return std::string("facet normal 0 1 0 endfacet facet normal 1 0 0 endfacet ");
     }},
    {"the solid ends and another begins", [](const std::string& f) { return "endsolid name\nsolid second\n" + f; }},
    {"another solid without endsolid", [](const std::string& f) { return "solid second\n" + f; }},
    {"end solid in two words", [](const std::string& f) { return "end solid\nsolid third\n" + f; }},
    {"endsolid with another name", [](const std::string& f) { return "endsolid other\nsolid fourth\n" + f; }},
    {"an empty solid between", [](const std::string& f) { return "endsolid name\nsolid empty\nendsolid empty\nsolid fifth\n" + f; }},
    {"a long run of blanks", [](const std::string& f) { return std::string(3000, ' ') + f; }},
    {"a normal that is not zero", [](const std::string&) {
       return std::string("facet normal 0 0 5\nouter loop\nvertex 1 2 3\nvertex 1 2 3\nvertex 1 2 3\nendloop\nendfacet\n");
     }},
    {"garbage", [](const std::string&) { return std::string("vertex 1 2 3\n"); }},
    {"the letter s in a number", [](const std::string&) {
       return std::string("facet normal 0 0 1\nouter loop\nvertex 1s 2 3\n");
     }},
};

// Facets shorter than a thousandth of the file, so that the progress reports keep up with the
// text as in every file large enough to be read in ranges; and small files, where the reports
// fall behind and the ranges hand over to reading in order at once.
const uint64_t largeRangeSizes[] = {61, 997, 4096, 65536};
const uint64_t smallRangeSizes[] = {1, 13, 97, 300, 4096};

void expectSameInRanges(const std::string& text, bool binary, const std::string& what, std::vector<uint64_t> sizes = {},
                        std::vector<uint32_t> threadCounts = {2, 5}) {
  if (sizes.empty()) {
    const uint64_t* list = text.size() > 100000 ? largeRangeSizes : smallRangeSizes;
    uint64_t n = text.size() > 100000 ? std::size(largeRangeSizes) : std::size(smallRangeSizes);
    sizes.assign(list, list + n);
  }
  const Outcome inOrder = read(text, inOrderPolicy, binary);
  for (uint64_t size : sizes)
    for (uint32_t threads : threadCounts)
      ASSERT_EQ(read(text, rangesOf(size, threads), binary), inOrder)
          << what << ", ranges of " << size << " bytes on " << threads << " threads";
}

TEST(StlRanges, AsciiLayoutsReadAsInOrder) {
  for (int layout = 0; layout < 4; ++layout) {
    const uint64_t keptBefore = facetsKeptFromRanges();
    expectSameInRanges(solidText("name", 3000, layout), false, "layout " + std::to_string(layout));
    expectSameInRanges(solidText("", 1500, layout) + solidText("b", 1600, layout, 100), false, "two solids");
    std::string unnamed = solidText("name", 3000, layout);
    unnamed.resize(unnamed.size() - std::string("endsolid name\n").size());
    expectSameInRanges(unnamed, false, "no endsolid at the end");
    expectSameInRanges("\xEF\xBB\xBF  " + solidText("bom", 3000, layout) + "\n\n  ", false, "byte-order mark");
    // Most of those facets were read by the ranges (eight readings of each file in ranges).
    EXPECT_GT(facetsKeptFromRanges() - keptBefore, 8u * 10000) << "layout " << layout;
    expectSameInRanges(solidText("small", 30, layout), false, "a small file");
  }
}

// The trouble stands at facets all along the solid, and right at range boundaries, so that it
// falls at the start, the inside and the end of ranges.
TEST(StlRanges, AsciiTroubleAnywhereReadsAsInOrder) {
  constexpr uint32_t facets = 2400;
  const uint64_t keptBefore = facetsKeptFromRanges();
  for (const Fault& fault : faults) {
    for (uint32_t at : {0u, 1u, 2u, 777u, 1500u, facets - 2, facets - 1}) {
      std::string text = "solid name\n";
      uint64_t faultStart = 0;
      for (uint32_t i = 0; i < facets; ++i) {
        if (i == at) faultStart = text.size();
        text += i == at ? fault.apply(facetText(i, 1)) : facetText(i, 1);
      }
      text += "endsolid name\n";
      std::vector<uint64_t> sizes = {997, 4096};
      if (faultStart > 8) sizes.insert(sizes.end(), {faultStart - 1, faultStart, faultStart + 1, faultStart / 3 + 1});
      expectSameInRanges(text, false, std::string(fault.what) + " at facet " + std::to_string(at), sizes, {4});
    }
  }
  // The facets before the trouble came from the ranges.
  EXPECT_GT(facetsKeptFromRanges() - keptBefore, uint64_t(std::size(faults)) * 6 * 1000);
}

// Small files: the reports fall behind the text and the ranges hand over at once.
TEST(StlRanges, AsciiTroubleInSmallFilesReadsAsInOrder) {
  constexpr uint32_t facets = 24;
  for (int layout : {0, 1}) {
    for (const Fault& fault : faults) {
      for (uint32_t at = 0; at < facets; at += (at < 3 || at > facets - 4) ? 1 : 5) {
        std::string text = "solid name\n";
        for (uint32_t i = 0; i < facets; ++i)
          text += i == at ? fault.apply(facetText(i, layout)) : facetText(i, layout);
        text += "endsolid name\n";
        expectSameInRanges(text, false, std::string(fault.what) + " at facet " + std::to_string(at));
      }
    }
  }
}

TEST(StlRanges, AsciiCutAtEveryByteReadsAsInOrder) {
  const std::string whole = solidText("a", 6, 0) + solidText("b", 3, 1);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::string text = whole.substr(0, cut);
    const Outcome inOrder = read(text, inOrderPolicy, false);
    for (uint64_t size : {7u, 64u, 200u}) ASSERT_EQ(read(text, rangesOf(size), false), inOrder) << "cut at " << cut;
  }
}

// A large file cut at every byte of its last facets: the cut falls in the last range.
TEST(StlRanges, AsciiLargeFileCutNearTheEndReadsAsInOrder) {
  const std::string whole = solidText("long", 2400, 1);
  const uint64_t tail = 2 * facetText(0, 1).size() + 20;
  for (uint64_t cut = whole.size() - tail; cut <= whole.size(); ++cut) {
    const std::string text = whole.substr(0, cut);
    ASSERT_EQ(read(text, rangesOf(4096, 4), false), read(text, inOrderPolicy, false)) << "cut at " << cut;
  }
}

// Many progress reports: the solid is long enough that reports and facets go at their own pace.
TEST(StlRanges, AsciiProgressAndStopAnswersAsInOrder) {
  const std::string text = solidText("long", 3000, 0) + solidText("after", 500, 2);
  const Outcome inOrder = read(text, inOrderPolicy, false);
  ASSERT_TRUE(inOrder.ok);
  uint64_t reports = 0;
  for (const auto& call : inOrder.calls) reports += call.first == diag::progress;
  ASSERT_GT(reports, 900u);
  for (uint64_t size : {1000u, 4096u, 65536u}) {
    const uint64_t keptBefore = facetsKeptFromRanges();
    EXPECT_EQ(read(text, rangesOf(size, 6), false), inOrder) << size;
    EXPECT_GT(facetsKeptFromRanges() - keptBefore, 3000u) << size;
  }
  for (uint64_t stopAt : {uint64_t(0), uint64_t(1), uint64_t(37), reports / 2, reports - 1}) {
    const Outcome stopped = read(text, inOrderPolicy, false, stopAt);
    EXPECT_FALSE(stopped.ok);
    for (uint64_t size : {1000u, 65536u})
      EXPECT_EQ(read(text, rangesOf(size, 6), false, stopAt), stopped) << "stop at report " << stopAt;
  }
}

TEST(StlRanges, BinaryBodiesReadAsInOrder) {
  struct Body {
    uint32_t count;
    uint16_t (*attribute)(uint32_t);
    bool normals;
  };
  const Body bodies[] = {
      {0, [](uint32_t) { return uint16_t(0); }, false},
      {1, [](uint32_t) { return uint16_t(0x1234); }, true},
      {3000, [](uint32_t) { return uint16_t(0); }, false},
      {2500, [](uint32_t i) { return uint16_t(i == 2400 ? 0x1234 : 0); }, false},
      {2000, [](uint32_t) { return uint16_t(0x7FFF); }, true},
      {4000, [](uint32_t i) { return uint16_t(i % 5 == 0 ? 0x8000 | i : 0x7FFF); }, true},
  };
  BinaryStlBuilder all;
  for (const Body& body : bodies) {
    all.count(body.count);
    for (uint32_t i = 0; i < body.count; ++i) {
      float v[12] = {0, 0, body.normals && i == body.count / 2 ? 1.0f : 0.0f, float(i), 0, 0, 1, float(i), 0, 0, 1, 2};
      all.triangle(v, body.attribute(i));
    }
  }
  const Outcome inOrder = read(all.bytes, inOrderPolicy, true);
  ASSERT_TRUE(inOrder.ok);
  for (uint64_t size : {50u, 120u, 5000u, 40000u})
    for (uint32_t threads : {2u, 7u}) EXPECT_EQ(read(all.bytes, rangesOf(size, threads), true), inOrder) << size;
  // The answers to progress are not consulted: a stop changes nothing.
  for (uint64_t stopAt : {uint64_t(0), uint64_t(500)})
    EXPECT_EQ(read(all.bytes, rangesOf(120, 4), true, stopAt), inOrder) << "stop at " << stopAt;
  // A truncated body fails as in order, after the same reports.
  std::string cut = all.bytes.substr(0, all.bytes.size() - 75);
  EXPECT_EQ(read(cut, rangesOf(120, 4), true), read(cut, inOrderPolicy, true));
}
}  // namespace
