// Whole loads through the loader and the message formatter: the exact lines a user reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "tests/support/formatted_lines.h"
#include "stl_test_support.h"

namespace {
using formatted_lines::Lines;
using formatted_lines::keepText;

// One whole load: the bytes handed in, whether loadModel must return true, and the complete list
// of lines expected, in the order they are shown.
struct LineCase {
  const char* what;
  std::string file;
  bool loads;
  std::vector<std::u16string> lines;
};

// Resizes to exactly size bytes, so a text already longer than that is cut rather than kept.
std::string padded(std::string text, size_t size, char with) {
  text.resize(size, with);
  return text;
}

// Fills the header to 80 bytes with zeros, or cuts it there, and puts one complete triangle behind
// it. The body therefore loads, and the lines of such a case depend on its header alone.
std::string binaryWithHeader(std::string header) {
  header.resize(80, '\0');
  return BinaryStlBuilder(header).count(1).triangle(1).bytes;
}

const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";

// Expected lines are whole strings, so a change of wording or of report order fails here. The last
// row puts a count of 0 and then a count of 5 behind a complete one-triangle body: five triangles
// of 50 bytes need 250, only 60 zero bytes follow, and the load must fail although the first
// triangle was whole.
std::vector<LineCase> lineCases() {
  return {
      {"Cura header", binaryWithHeader("CURA BINARY STL EXPORT. Tue 06 Jun 2017 10:13:45"), true,
       {u"STL info: written by Ultimaker Cura", u"STL info: written Tue 06 Jun 2017 10:13:45"}},
      {"Blender path", binaryWithHeader(padded("Binary STL output from Blender: C:\\tmp\\cube.blend", 80, ' ')), true,
       {u"STL info: written by Blender", u"STL info: written to \"C:\\tmp\\cube.blend\"",
        u"STL warning: unknown unit; assuming millimeters"}},
      {"Fusion 8", binaryWithHeader("STLB ATF 8.1.0.1234"), true,
       {u"STL info: written by Autodesk Fusion 360", u"STL warning: unknown unit; assuming millimeters"}},
      {"ArchiCAD without unit", binaryWithHeader("ArchiCAD_STL_Unit=FT_Scale=x"), true,
       {u"STL warning: bad ArchiCAD metadata (unknown unit); scaling may be incorrect",
        u"STL warning: bad ArchiCAD metadata (unknown scale factor); scaling may be incorrect",
        u"STL info: written by ArchiCAD", u"STL warning: unknown unit; assuming millimeters"}},
      {"Cyrillic solid name", binaryWithHeader("solid \xCF\xF0\xE8\xE2\xE5\xF2"), true,
       {u"STL info: written by unknown (solid zero)", u"STL warning: unknown unit; assuming millimeters"}},
      {"ASCII without fingerprints", "solid a\n" + facet + "endsolid\n", true,
       {u"STL warning: missing name after 'endsolid'", u"STL warning: unknown coordinate space; assuming Z up",
        u"STL warning: unknown unit; assuming millimeters"}},
      {"ASCII two solids", "solid a\n" + facet + "solid b\n" + facet + "end solid\r\n", true,
       {u"STL warning: found 'end solid' instead of 'endsolid'", u"STL warning: found 'end solid' instead of 'endsolid'",
        u"STL info: written by IRONCAD"}},
      {"ASCII cut short", "solid OpenSCAD_Model\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 1 2", true,
       {u"STL warning: unexpected end of file", u"STL info: written by OpenSCAD"}},
      {"ASCII bad keyword", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nendfacet\n", false,
       {u"STL error: expected 'endloop' keyword; aborting"}},
      {"ASCII bad number", "solid x\nfacet normal 0 0 one\n", false, {u"STL error: expected a number; aborting"}},
      {"ASCII garbage", "solid thing\nfacets\n", false, {u"STL error: expected either 'facet' or 'endsolid' keyword; aborting"}},
      {"binary body cut short", binaryWithHeader("") + BinaryStlBuilder().count(0).bytes.substr(80) + std::string("\x05\0\0\0", 4) + std::string(60, '\0'),
       false, {u"STL error: unexpected end of file in triangles; aborting"}},
  };
}

// Runs loadModel with the formatter as its sink and a record whose kind has not been set, unlike
// the tests that call loadStlModel directly.
TEST(StlLines, WhatTheUserReads) {
  for (const LineCase& c : lineCases()) {
    Lines lines;
    FormattingSink sink;
    formattingSinkInit(&sink, &lines, keepText);
    // The formatter is given the same byte range as the load, and before it, because messages
    // arrive while loadModel runs.
    formattingSinkSetText(&sink, bytesOf(c.file), bytesOf(c.file) + c.file.size());
    TestArena arena;
    ModelRecord record{};
    const uint8_t* first = bytesOf(c.file);
    EXPECT_EQ(loadModel(&record, 0, first, first + c.file.size(), arena.arena, &sink.head), c.loads) << c.what;
    // Compared for failed loads too; vector equality also catches an extra, missing or swapped
    // line.
    EXPECT_EQ(lines.texts, c.lines) << c.what;
  }
}
}  // namespace
