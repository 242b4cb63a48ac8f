/*
 * Feeds texts held in memory to the text STL reader and checks the mesh, the reported codes and
 * the progress numbers that come out. Most tests build a text around the shared facet, pass it
 * with a new TestArena through readText into a Read, then compare the solids and what the
 * recording sink noted. Answers the sink should give are set on the Read before the call. Names
 * point into the text, so it must outlive any check of a name. The detection test stands apart and
 * asks isAsciiStl alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/stl/stl_reader.h"
#include "formats/common/readers.h"
#include "stl_test_support.h"

namespace {
using namespace stl_code;

// One complete triangle in the usual indented layout: 116 bytes, normal +z. The progress tests
// depend on this length and NullSinkGoesOnThroughWarnings on its first 18 bytes, so a change here
// means working out their numbers again.
const std::string facet =
    "  facet normal 0 0 1\n"
    "    outer loop\n"
    "      vertex 0 0 0\n"
    "      vertex 1 0 0\n"
    "      vertex 0 1 0\n"
    "    endloop\n"
    "  endfacet\n";

// What one read leaves behind. The recorder is a member so that stopAt and progressAnswer can be
// set before readText hands its sink to the reader.
struct Read {
  bool ok;
  // After a failed read solids must be null and solidCount 0, even if solids before the error were
  // complete.
  StlMesh mesh;
  RecordingSink recorder;
};

void readText(const std::string& text, Arena arena, Read* out) {
  out->ok = readAsciiStl(&out->mesh, bytesOf(text), text.size(), arena, &out->recorder.sink);
}

// Triangle counts in file order. A failed read has solidCount 0, so the loop does not run and the
// null solids pointer is not touched.
std::vector<uint32_t> triangleCounts(const StlMesh& mesh) {
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < mesh.solidCount; ++i) counts.push_back(copyOf(mesh.solids[i].triangleCount));
  return counts;
}

// The name has a length and no terminating zero, because it points into the text, where the line
// goes on behind it.
std::string nameOf(const StlSolid& solid) {
  return std::string(reinterpret_cast<const char*>(solid.name), solid.nameLength);
}

TEST(AsciiStl, ReadsOneFacetExactly) {
  TestArena arena;
  const std::string text = "solid cube\n" + facet + "endsolid cube\n";
  Read r;
  readText(text, arena.arena, &r);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.recorder.reports.empty());
  ASSERT_EQ(copyOf(r.mesh.solidCount), 1u);
  // Null for a text file: the triangles are parsed into memory of their own, while the binary
  // reader's point into its input.
  EXPECT_EQ(copyOf(r.mesh.source), nullptr);
  const StlSolid& s = r.mesh.solids[0];
  EXPECT_EQ(nameOf(s), "cube");
  EXPECT_EQ(copyOf(s.name), bytesOf(text) + 6);
  EXPECT_EQ(copyOf(s.triangleCount), 1u);
  EXPECT_EQ(copyOf(s.hasNormals), 1);
  EXPECT_EQ(copyOf(s.colourMode), 0);
  const StlTriangle& t = s.triangles[0];
  // The normal, then the three corners: coordinate k of corner c is at 3 + 3 * c + k, so the x of
  // corner 1 is expected[6], which is 1.
  const float expected[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copyOf(t.normal[i]), expected[i]);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(copyOf(t.corners[c][k]), expected[3 + 3 * c + k]);
  EXPECT_EQ(copyOf(t.attribute), 0);
}

struct GrammarCase {
  const char* what;
  std::string text;
  bool ok;
  std::vector<uint32_t> codes;
  // Empty for a failed read as well as for a file without solids; {0} is one solid without facets.
  std::vector<uint32_t> triangles;  // per solid
};

const std::string zeroNormalFacet =
    "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";

// After endsolid and exactly one blank the solid's name must come again byte for byte, trailing
// blanks included; otherwise missingEndsolidName is reported and the read goes on. The code
// endSolidWithBlank covers two texts: "end solid", and a new "solid" where a facet or endsolid was
// due, which closes the open solid and starts the next. After "end solid a" the leftover a is
// taken for the start of another solid and fails with expectedSolid.
std::vector<GrammarCase> grammarCases() {
  // What the end of the file does depends on the place. Inside the normal's numbers or early in
  // the loop, the unfinished facet is dropped with the warning unexpectedEnd and the facets before
  // it are kept. After the normal, the third vertex or endloop, the next keyword is required and
  // the read fails. Since the outer loop is optional, a file ending after the normal fails with
  // expectedEndfacet.
  return {
      {"empty file", "", true, {}, {}},
      {"only whitespace and a byte-order mark", "\xEF\xBB\xBF \r\n\t", true, {}, {}},
      {"unnamed solid", "solid\n" + facet + "endsolid\n", true, {}, {1}},
      {"two solids", "solid a\n" + facet + facet + "endsolid a\nsolid b\n" + facet + "endsolid b\n", true, {}, {2, 1}},
      {"empty solid between two", "solid a\n" + facet + "endsolid a\nsolid e\nendsolid e\nsolid b\n" + facet + "endsolid b", true, {}, {1, 0, 1}},
      {"endsolid without the name", "solid a\n" + facet + "endsolid\n", true, {missingEndsolidName}, {1}},
      {"endsolid with two blanks before the name", "solid a\n" + facet + "endsolid  a\n", true, {missingEndsolidName}, {1}},
      {"endsolid with another name", "solid a\n" + facet + "endsolid b\n", true, {missingEndsolidName}, {1}},
      {"name with trailing blanks repeated", "solid a  \n" + facet + "endsolid a  \n", true, {}, {1}},
      {"name with trailing blanks not repeated", "solid a  \n" + facet + "endsolid a\n", true, {missingEndsolidName}, {1}},
      {"endsolid name at the very end", "solid a\n" + facet + "endsolid a", true, {}, {1}},
      {"endsolid name cut short", "solid abc\n" + facet + "endsolid ab", true, {missingEndsolidName}, {1}},
      {"endsolid followed by text", "solid a\n" + facet + "endsolid a trailing words\nsolid b\nendsolid b\n", true, {}, {1, 0}},
      {"first solid lacks endsolid", "solid a\n" + facet + "solid b\n" + facet + "endsolid b\n", true, {endSolidWithBlank}, {1, 1}},
      {"end solid with a blank", "solid\n" + facet + "end solid\n", true, {endSolidWithBlank}, {1}},
      {"end solid then a name", "solid a\n" + facet + "end solid a\n", false, {endSolidWithBlank, expectedSolid}, {}},
      {"missing endsolid at the end", "solid a\n" + facet, true, {unexpectedEnd}, {1}},
      {"comma decimals", "solid\nfacet normal 0,0 0,0 1,0\nouter loop\nvertex 1,5 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n", true, {}, {1}},
      {"zero normals", "solid\n" + zeroNormalFacet + "endsolid\n", true, {}, {1}},
      {"facet normal with two blanks", "solid\nfacet  normal 0 0 1\n", false, {expectedFacetOrEndsolid}, {}},
      {"vertex numbers on the next line", "solid\nfacet normal 0 0 1\nouter loop\nvertex\n0 0 0\n", false, {expectedNumber}, {}},
      {"garbage instead of a facet", "solid\nhello\n", false, {expectedFacetOrEndsolid}, {}},
      {"missing vertex keyword", "solid\nfacet normal 0 0 1\nouter loop\nvertx 0 0 0\n", false, {expectedVertex}, {}},
      {"two vertices then endloop", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nendloop\n", false, {expectedVertex}, {}},
      {"missing endloop", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendfacet\n", false, {expectedEndloop}, {}},
      {"missing endfacet", "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendloop\nfacet\n", false, {expectedEndfacet}, {}},
      {"file without solid keyword", "solis\n", false, {expectedSolid}, {}},
      {"facet without outer loop", "solid\nfacet normal 0 0 1\nendfacet\nendsolid\n", true, {}, {1}},
      {"bad number in a normal", "solid\nfacet normal 0 x 1\n", false, {expectedNumber}, {}},
      // Truncation at every kind of place.
      {"ends inside a normal", "solid\n" + facet + "facet normal 0 0", true, {unexpectedEnd}, {1}},
      {"ends inside a number", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 1.", true, {unexpectedEnd}, {1}},
      {"ends in an exponent", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 1e", true, {unexpectedEnd}, {1}},
      {"ends after outer loop", "solid\n" + facet + "facet normal 0 0 1\nouter loop\n", true, {unexpectedEnd}, {1}},
      {"ends after the first vertex", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\n", true, {unexpectedEnd}, {1}},
      {"ends after the vertex keyword", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex", true, {unexpectedEnd}, {1}},
      {"ends after the normal", "solid\n" + facet + "facet normal 0 0 1\n", false, {expectedEndfacet}, {}},
      {"ends after the third vertex", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\n", false, {expectedEndloop}, {}},
      {"ends after endloop", "solid\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendloop\n", false, {expectedEndfacet}, {}},
      {"ends after endfacet", "solid\n" + facet, true, {unexpectedEnd}, {1}},
      {"ends after the solid keyword", "solid", true, {unexpectedEnd}, {0}},
  };
}

TEST(AsciiStl, GrammarEdgeCases) {
  for (const GrammarCase& c : grammarCases()) {
    TestArena arena;
    Read r;
    readText(c.text, arena.arena, &r);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.recorder.codes(), c.codes) << c.what;
    EXPECT_EQ(triangleCounts(r.mesh), copyOf(c.triangles)) << c.what;
    if (!c.ok) {
      EXPECT_EQ(copyOf(r.mesh.solids), nullptr) << c.what;
    }
  }
}

// Errors carry the offset of the text that was not what the grammar expected.
TEST(AsciiStl, ErrorsCarryTheirOffset) {
  struct Case {
    std::string text;
    uint32_t code;
    // Looked up with rfind, so these letters must not come again after the place of the error.
    std::string at;  // the text the offset points at
  };
  const std::string loop = "solid\nfacet normal 0 0 1\nouter loop\n";
  // Blanks are skipped before the offset is taken: "  solis" is reported at 2, not 0. A bad number
  // is reported at its first character, so "-y" at the minus sign.
  const Case cases[] = {
      {"  solis\n", expectedSolid, "solis"},
      {"solid a\n" + facet + "endsolid a\nsolix\n", expectedSolid, "solix"},
      {"solid\nhello\n", expectedFacetOrEndsolid, "hello"},
      {loop + "vertx 0 0 0\n", expectedVertex, "vertx"},
      {loop + "vertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendfacet\n", expectedEndloop, "endfacet"},
      {loop + "vertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendloop\nfacet\n", expectedEndfacet, "facet\n"},
      {"solid\nfacet normal 0 x 1\n", expectedNumber, "x 1"},
      {loop + "vertex 0 0 -y\n", expectedNumber, "-y"},
  };
  for (const Case& c : cases) {
    TestArena arena;
    Read r;
    readText(c.text, arena.arena, &r);
    EXPECT_FALSE(r.ok) << c.text;
    const uint64_t offset = c.text.rfind(c.at);
    // Exactly one report: no warning comes before the error in these texts and nothing follows it.
    EXPECT_EQ(r.recorder.reports, (std::vector<Recorded>{{c.code, offset, {}}})) << c.text;
  }
}

// A comma serves as the decimal mark as well as a point, and e or E starts an exponent with or
// without a sign: 3,5e+1 is 3.5 * 10 = 35.
TEST(AsciiStl, NumberSpellingsInCorners) {
  TestArena arena;
  const std::string text =
      "solid\nfacet normal -1.#IND00 nan NaN\nouter loop\nvertex 1,5 -Infinity Infinity\n"
      "vertex +2 -0 .25\nvertex 1e1 2E-1 3,5e+1\nendloop\nendfacet\nendsolid\n";
  Read r;
  readText(text, arena.arena, &r);
  ASSERT_TRUE(r.ok);
  const StlSolid& s = r.mesh.solids[0];
  EXPECT_EQ(copyOf(s.hasNormals), 1);  // NaN is not zero
  const StlTriangle& t = s.triangles[0];
  // NaN is unequal to itself, so the bits are compared. All three spellings must give the same
  // quiet NaN with its sign bit set, even those written without a minus.
  for (int i = 0; i < 3; ++i) {
    float n = t.normal[i];
    uint32_t bits;
    std::memcpy(&bits, &n, 4);
    EXPECT_EQ(bits, 0xFFC00000u);
  }
  EXPECT_EQ(copyOf(t.corners[0][0]), 1.5f);
  EXPECT_EQ(copyOf(t.corners[0][1]), -INFINITY);
  EXPECT_EQ(copyOf(t.corners[0][2]), INFINITY);
  EXPECT_EQ(copyOf(t.corners[1][0]), 2.0f);
  EXPECT_EQ(copyOf(t.corners[1][2]), 0.25f);
  EXPECT_EQ(copyOf(t.corners[2][0]), 10.0f);
  EXPECT_EQ(copyOf(t.corners[2][1]), 0.2f);
  EXPECT_EQ(copyOf(t.corners[2][2]), 35.0f);
}

// Facets shorter than the usual layout (numbers run into keywords, no outer loop) must get
// slots of their own: the reserve is only a first guess.
TEST(AsciiStl, CompactFacetsNeverOverrunTheirSlots) {
  struct Case {
    const char* what;
    std::string facet;
  };
  const Case cases[] = {
      {"numbers run into keywords",
       "facet normal 0 0 1outer loop vertex 0 0 0vertex 1 0 0vertex 0 1 0 endloop endfacet\n"},
      {"no outer loop", "facet normal 0 0 1 endfacet\n"},
  };
  for (const Case& c : cases) {
    // The two facets have 83 and 28 bytes. A longer spelling would no longer test facets that take
    // less text than usual.
    ASSERT_LT(c.facet.size(), 86u) << c.what;
    for (uint32_t count : {1u, 2u, 3u, 7u, 1000u}) {
      TestArena arena;
      std::string text = "solid\n";
      for (uint32_t i = 0; i < count; ++i) text += c.facet;
      text += "endsolid";
      Read r;
      readText(text, arena.arena, &r);
      ASSERT_TRUE(r.ok) << c.what;
      EXPECT_TRUE(r.recorder.reports.empty()) << c.what;
      // The braces make a list holding the one number count; parentheses would make count zeros.
      // It is an ASSERT because the next line indexes the last triangle.
      ASSERT_EQ(triangleCounts(r.mesh), std::vector<uint32_t>{count}) << c.what;
      const StlTriangle& last = r.mesh.solids[0].triangles[count - 1];
      EXPECT_EQ(copyOf(last.normal[2]), 1.0f) << c.what;
    }
  }
}

TEST(AsciiStl, FacetWithoutLoopHasZeroCorners) {
  TestArena arena;
  Read r;
  // The text is a temporary that is gone after this call, so only the parsed triangles may be
  // looked at below, not the solid's name.
  readText("solid\nfacet normal 0 0 1\nendfacet\nendsolid\n", arena.arena, &r);
  ASSERT_TRUE(r.ok);
  const StlTriangle& t = r.mesh.solids[0].triangles[0];
  // A facet without a loop still counts as a triangle, and its nine coordinates must be zero, not
  // what the memory held before.
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(copyOf(t.corners[c][k]), 0.0f);
}

// Cutting a two-solid file at every byte: never a crash, a success keeps exactly the facets
// whose "endfacet" is complete, a failure leaves no solids and names what was expected.
TEST(AsciiStl, TruncatedAtEveryByte) {
  const std::string whole = "solid a\n" + facet + facet + "endsolid a\nsolid b\n" + facet + "endsolid b\n";
  const std::vector<uint32_t> allowedFailures = {expectedSolid, expectedFacetOrEndsolid, expectedVertex,
                                                 expectedNumber, expectedEndloop, expectedEndfacet};
  // The bound is inclusive: cut 0 is the empty file, which succeeds without solids, and the last
  // cut is the whole text.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    TestArena arena;
    std::string text = whole.substr(0, cut);
    Read r;
    readText(text, arena.arena, &r);
    if (r.ok) {
      uint32_t total = 0;
      for (uint32_t n : triangleCounts(r.mesh)) total += n;
      // Facets finished in the cut text. A cut at 124, just behind the first facet, gives one here
      // and must give one triangle in the mesh.
      uint32_t complete = 0;
      for (size_t at = text.find("endfacet"); at != std::string::npos; at = text.find("endfacet", at + 1)) ++complete;
      EXPECT_EQ(total, complete) << "cut at " << cut;
      // A success may carry just these warnings: the text stopped early, or the name after
      // endsolid was cut off.
      for (uint32_t code : r.recorder.codes())
        EXPECT_TRUE(code == unexpectedEnd || code == missingEndsolidName) << "cut at " << cut;
    } else {
      EXPECT_EQ(copyOf(r.mesh.solids), nullptr);
      ASSERT_FALSE(r.recorder.reports.empty()) << "cut at " << cut;
      // Only the last report is checked, since warnings may come before the error that ended the
      // read.
      uint32_t last = r.recorder.reports.back().code;
      EXPECT_NE(std::find(allowedFailures.begin(), allowedFailures.end(), last), allowedFailures.end())
          << "cut at " << cut;
    }
  }
}

// A "stop" answer to a warning fails the read; inside a number the end of the file is then also
// reported as a missing number.
TEST(AsciiStl, StopAnswersEndTheRead) {
  struct Case {
    std::string text;
    uint32_t stopAt;
    std::vector<uint32_t> codes;
  };
  // Texts like these succeed with the same warning in grammarCases, so the failure here comes from
  // the sink's answer.
  const Case cases[] = {
      {"solid a\n" + facet + "endsolid\n", missingEndsolidName, {missingEndsolidName}},
      {"solid a\n" + facet + "solid b\nendsolid b\n", endSolidWithBlank, {endSolidWithBlank}},
      {"solid a\n" + facet + "end solid\n", endSolidWithBlank, {endSolidWithBlank}},
      {"solid a\n" + facet, unexpectedEnd, {unexpectedEnd}},
      {"solid a\nfacet normal 0 0 1\nouter loop\n", unexpectedEnd, {unexpectedEnd}},
      {"solid a\nfacet normal 0 0", unexpectedEnd, {unexpectedEnd, expectedNumber}},
      {"solid a\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3e", unexpectedEnd, {unexpectedEnd, expectedNumber}},
  };
  for (const Case& c : cases) {
    TestArena arena;
    Read r;
    r.recorder.stopAt = c.stopAt;
    readText(c.text, arena.arena, &r);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.recorder.codes(), c.codes) << c.text;
    EXPECT_EQ(copyOf(r.mesh.solidCount), 0u);
    EXPECT_EQ(copyOf(r.mesh.solids), nullptr);
  }
}

TEST(AsciiStl, ProgressCountsThousandthsOfTheFile) {
  TestArena arena;
  std::string text = "solid a\n";
  for (int i = 0; i < 2000; ++i) text += facet;
  text += "endsolid a\n";
  Read r;
  readText(text, arena.arena, &r);
  ASSERT_TRUE(r.ok);
  const auto& p = r.recorder.progress;
  ASSERT_FALSE(p.empty());
  // A thousandth of the file plus one, so it cannot be zero: 232019 bytes give a step of 233.
  const uint64_t step = text.size() / 1000 + 1;
  // The count starts at 1000 less the whole steps still to go: 232012 / 233 is 995, so the first
  // report is 5.
  EXPECT_EQ(p.front(), 1000 - (text.size() - 7) / step);  // from the end of the name
  // A facet is shorter than a step here, so some facets report nothing, but the numbers reported
  // have no gaps.
  for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i], p[i - 1] + 1);
  EXPECT_LE(p.back(), 1000u);

  TestArena second;
  Read stopped;
  // An answer of 0 ends the read at the first report.
  stopped.recorder.progressAnswer = 0;
  readText(text, second.arena, &stopped);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.recorder.progress.size(), 1u);
}

// Each solid starts its count again from where its name ends; the first facet always reports.
TEST(AsciiStl, ProgressStartsAgainForEachSolid) {
  TestArena arena;
  std::string text = "solid a\n";
  for (int i = 0; i < 300; ++i) text += facet;
  text += "endsolid a\nsolid b\n";
  const uint64_t secondName = text.size() - 1;
  for (int i = 0; i < 300; ++i) text += facet;
  text += "endsolid b\n";
  Read r;
  readText(text, arena.arena, &r);
  ASSERT_TRUE(r.ok);
  const uint64_t step = text.size() / 1000 + 1;
  // With a step of 70, the 34812 bytes left hold 497 whole steps, so the second solid starts at
  // 503. The first solid's 300 reports run from 6 to 305, so 503 cannot turn up among them and the
  // search below finds the restart.
  const uint64_t secondStart = 1000 - (text.size() - secondName) / step;
  const auto& p = r.recorder.progress;
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), 1000 - (text.size() - 7) / step);
  auto restart = std::find(p.begin() + 1, p.end(), secondStart);
  ASSERT_NE(restart, p.end());
  // The count goes up by one per report even though a facet of 116 bytes covers more than one step
  // of 70.
  for (auto it = p.begin() + 1; it != p.end(); ++it)
    if (it != restart) {
      EXPECT_EQ(*it, *(it - 1) + 1) << (it - p.begin());
    }
  // One report per facet at most: a facet is longer than a step here.
  EXPECT_EQ(p.size(), 600u);
}

TEST(AsciiStl, NullSinkGoesOnThroughWarnings) {
  TestArena arena;
  // Two warnings with no sink to ask: solid a has no endsolid, and the last facet is cut inside
  // its normal, as its first 18 bytes end in "0 0". The unfinished facet is dropped.
  const std::string text = "solid a\n" + facet + "solid b\n" + facet + facet.substr(0, 18);
  StlMesh mesh;
  ASSERT_TRUE(readAsciiStl(&mesh, bytesOf(text), text.size(), arena.arena, nullptr));
  EXPECT_EQ(triangleCounts(mesh), (std::vector<uint32_t>{1, 1}));
}

struct DetectionCase {
  const char* what;
  std::string bytes;
  bool ascii;
};

TEST(AsciiStl, Detection) {
  const std::string tail(300, ' ');
  // Up to four whitespace bytes may come before solid, which must be in small letters and not run
  // into another letter. A control byte at offset 7 rejects the text; at offset 267 it lies beyond
  // the 256 bytes that count.
  const DetectionCase cases[] = {
      {"plain", "solid x\n" + tail, true},
      {"byte-order mark", "\xEF\xBB\xBFsolid x\n" + tail, true},
      {"four whitespace bytes first", " \r\n\tsolid x" + tail, true},
      {"five whitespace bytes first", " \r\n\t solid x" + tail, false},
      {"solid then CR", "solid\r\n" + tail, true},
      {"solid then a letter", "solidx " + tail, false},
      {"control byte within 256", "solid x\x01" + tail, false},
      {"control byte after 256", "solid x" + std::string(260, ' ') + "\x01", true},
      {"high bytes allowed", "solid \xC3\xA9\xFF" + tail, true},
      {"vertical tab and form feed allowed", "solid \v\f" + tail, true},
      {"capitals", "SOLID x" + tail, false},
  };
  for (const DetectionCase& c : cases)
    EXPECT_EQ(isAsciiStl(bytesOf(c.bytes), c.bytes.size(), c.bytes.size()), c.ascii) << c.what;
}
}  // namespace

namespace {
// Many solids, most of them empty, each followed by a large one: every solid keeps its own
// triangles however its slots were first reserved.
TEST(AsciiStl, ManySolidsKeepTheirOwnTriangles) {
  TestArena arena;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "solid\nendsolid\n";
  text += "solid big\n";
  for (int i = 0; i < 3000; ++i) text += facet;
  text += "endsolid big\nsolid last\n" + facet + "endsolid last\n";
  Read r;
  readText(text, arena.arena, &r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(copyOf(r.mesh.solidCount), 20002u);
  // The solids on both sides of the large one are checked too, at 19999 and 20001.
  EXPECT_EQ(copyOf(r.mesh.solids[19999].triangleCount), 0u);
  EXPECT_EQ(copyOf(r.mesh.solids[20000].triangleCount), 3000u);
  EXPECT_EQ(copyOf(r.mesh.solids[20001].triangleCount), 1u);
  // The far end of the large solid, which the solid read after it must not have overwritten.
  EXPECT_EQ(copyOf(r.mesh.solids[20000].triangles[2999].corners[1][0]), 1.0f);
}
}  // namespace
