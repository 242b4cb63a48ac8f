// The loader's entry, the counts and names the tree and the renderer use, and the catalogue rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "formats/stl/stl_summary.h"
#include "loading/catalogue.h"
#include "formats/common/readers.h"
#include "stl_test_support.h"

namespace {
using namespace stl_code;

// Puts x into the first vertex's x and the second vertex's y, with the third vertex fixed at (0,
// 1, -2), so bounds can be worked out by hand. std::to_string writes six decimals: 3 becomes
// 3.000000.
const std::string facetAt(float x) {
  std::string n = std::to_string(x);
  return "facet normal 0 0 1\nouter loop\nvertex " + n + " 0 0\nvertex 1 " + n + " 0\nvertex 0 1 -2\nendloop\nendfacet\n";
}

TEST(StlModel, LoadsAsciiByTheRecordKind) {
  TestArena arena;
  // Two solids with one and two facets. The second has no name, so its bare endsolid draws no
  // missing-name warning and only the two defaults are reported below.
  const std::string text = "solid a\n" + facetAt(3) + "endsolid a\nsolid\n" + facetAt(-4) + facetAt(0.5f) + "endsolid\n";
  ModelRecord record{};
  record.kind = model_kind::asciiStl;
  RecordingSink recorder;
  ASSERT_TRUE(loadStlModel(&record, bytesOf(text), bytesOf(text) + text.size(), arena.arena, &recorder.sink));
  ASSERT_NE(record.stl, nullptr);
  EXPECT_EQ(recorder.codes(), (std::vector<uint32_t>{unknownUpAxis, unknownUnit}));
  EXPECT_EQ(copyOf(record.stl->metadata.upAxis), stl_up::z);
  EXPECT_EQ(copyOf(record.stl->metadata.unitScale), 0.001f);
  EXPECT_EQ(copyOf(record.stl->metadata.colourConvention), stl_colour::none);

  StlCounts counts = countStlModel(record.stl);
  EXPECT_EQ(counts.parts, 2u);
  // The model itself counts as a node, next to its two solids.
  EXPECT_EQ(counts.nodes, 3u);
  EXPECT_EQ(copyOf(counts.triangles), 3u);
  EXPECT_EQ(counts.vertices, 9u);
  // The inserted values 3, -4 and 0.5 give x and y their extremes; z comes from the fixed
  // coordinates 0 and -2.
  StlBounds bounds;
  ASSERT_TRUE(stlBounds(record.stl, &bounds));
  EXPECT_EQ(bounds.minimum[0], -4.0f);
  EXPECT_EQ(bounds.minimum[1], -4.0f);
  EXPECT_EQ(bounds.minimum[2], -2.0f);
  EXPECT_EQ(bounds.maximum[0], 3.0f);
  EXPECT_EQ(bounds.maximum[1], 3.0f);
  EXPECT_EQ(bounds.maximum[2], 0.0f);

  // Node 0 is the model, so solids start at node 1. An unnamed solid and an index past the end
  // both give a zero length.
  CodedText first = stlNodeName(record.stl, 1);
  EXPECT_EQ(copyOf(std::string(reinterpret_cast<const char*>(first.bytes), first.length)), "a");
  EXPECT_EQ(copyOf(stlNodeName(record.stl, 2).length), 0u);
  EXPECT_EQ(copyOf(stlNodeName(record.stl, 3).length), 0u);  // past the last solid
}

TEST(StlModel, LoadsBinaryPointingIntoTheFile) {
  TestArena arena;
  BinaryStlBuilder b(std::string(80, '\0'));
  b.count(2).triangle(1).triangle(7);
  ModelRecord record{};
  record.kind = model_kind::binaryStl;
  RecordingSink recorder;
  ASSERT_TRUE(loadStlModel(&record, bytesOf(b.bytes), bytesOf(b.bytes) + b.bytes.size(), arena.arena, &recorder.sink));
  EXPECT_EQ(recorder.reports, (std::vector<Recorded>{{writtenBy, 0, "Onshape or Microsoft 3D Builder"}}));
  // The mesh keeps a pointer to the caller's bytes, so the file buffer must outlive the model.
  EXPECT_EQ(copyOf(record.stl->mesh.source), bytesOf(b.bytes));
  EXPECT_EQ(copyOf(record.stl->metadata.colourConvention), stl_colour::unknown);
  StlCounts counts = countStlModel(record.stl);
  EXPECT_EQ(copyOf(counts.triangles), 2u);
  EXPECT_EQ(counts.vertices, 6u);
  StlBounds bounds;
  ASSERT_TRUE(stlBounds(record.stl, &bounds));
  EXPECT_EQ(bounds.minimum[0], 1.0f);
  EXPECT_EQ(bounds.maximum[0], 8.0f);
  EXPECT_EQ(bounds.maximum[1], 1.0f);
}

// Both refusals are made with a null sink: one for a facet whose normal is not a number, one for a
// record kind that is not STL.
TEST(StlModel, FailuresLeaveNoModel) {
  TestArena arena;
  const std::string text = "solid\nfacet normal x\n";
  ModelRecord record{};
  record.kind = model_kind::asciiStl;
  EXPECT_FALSE(loadStlModel(&record, bytesOf(text), bytesOf(text) + text.size(), arena.arena, nullptr));
  EXPECT_EQ(record.stl, nullptr);
  record.kind = model_kind::vrml2;
  EXPECT_FALSE(loadStlModel(&record, bytesOf(text), bytesOf(text) + text.size(), arena.arena, nullptr));
}

// A solid without facets still loads and counts as a node, but stlBounds returns false, so a
// caller must test the result before reading the bounds.
TEST(StlModel, EmptyModelHasNoBounds) {
  TestArena arena;
  const std::string text = "solid empty\nendsolid empty\n";
  ModelRecord record{};
  record.kind = model_kind::asciiStl;
  ASSERT_TRUE(loadStlModel(&record, bytesOf(text), bytesOf(text) + text.size(), arena.arena, nullptr));
  StlBounds bounds;
  EXPECT_FALSE(stlBounds(record.stl, &bounds));
  EXPECT_EQ(countStlModel(record.stl).nodes, 2u);
}

// The odd offset 13 shows that fields are packed without alignment padding. The gtest macros bind
// their arguments by reference, so such fields go through copyOf first.
TEST(StlModel, RecordLayout) {
  EXPECT_EQ(offsetof(StlModel, metadata), 20u);
  EXPECT_EQ(offsetof(StlSolid, triangles), 6u);
  EXPECT_EQ(offsetof(StlSolid, nameLength), 22u);
  EXPECT_EQ(offsetof(StlMetadata, description), 13u);
}

TEST(StlCatalogue, EveryFixedCodeHasItsText) {
  const DiagnosticCode fixed[] = {expectedSolid, expectedSolidName, expectedFacetOrEndsolid, expectedVertex,
                                  expectedNumber, expectedEndloop, expectedEndfacet, truncatedTriangleCount,
                                  truncatedTriangles, archicadUnknownUnit, archicadUnknownScale,
                                  missingEndsolidName, endSolidWithBlank, unexpectedEnd, unknownUnit, unknownUpAxis};
  FixedTextTable table = stlFixedTexts();
  // Equal counts, together with a hit for each code below, rule out both missing and surplus rows;
  // a new fixed code has to be added to the list above.
  ASSERT_EQ(table.count, sizeof fixed / sizeof fixed[0]);
  for (DiagnosticCode code : fixed) {
    const FixedText* row = nullptr;
    for (uint32_t i = 0; i < table.count; ++i)
      if (table.rows[i].code == code) row = &table.rows[i];
    ASSERT_NE(row, nullptr) << std::hex << code;
    std::string text = row->text;
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(diag::isError(code) ? "STL error: " : "STL warning: ", 0), 0u) << text;
  }
}
}  // namespace
