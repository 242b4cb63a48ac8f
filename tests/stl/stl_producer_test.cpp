/*
 * Checks how the program that wrote an STL file is recognised, from the 80-byte header of a binary
 * file or from the name, ending and line layout of a text one. Case tables hold the input and the
 * expected outcome. A reader first builds a mesh from the bytes with a null sink, then the
 * matching identify function fills the metadata and, in most tests, reports to a recording sink,
 * so only its own reports are compared. The input must stay in scope until the comparison, because
 * a binary mesh points into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/stl/stl_reader.h"
#include "formats/stl/stl_signatures.h"
#include "stl_test_support.h"

namespace {
using namespace stl_code;

// Takes a C string, so a producer name ends at its first zero byte.
Recorded by(const char* producer) { return Recorded{writtenBy, 0, producer}; }
// Takes a std::string so that an embedded zero survives: one row expects 17 bytes, 16 characters
// of date and time and the zero after them.
Recorded detail(const std::string& text, uint32_t codePage) { return Recorded{writtenDetail, 0, text, codePage}; }
Recorded path(const std::string& text) { return Recorded{writtenTo, 0, text, 0}; }
Recorded warning(uint32_t code) { return Recorded{code, 0, {}}; }
// The two default warnings. Reports are compared in order, and when both are due the up axis comes
// before the unit, so rows list noUp first.
const Recorded noUnit = warning(unknownUnit), noUp = warning(unknownUpAxis);

// What identification must produce. Rows are positional, so the field order matters to the tables
// below; the last two fields have defaults so that rows without a colour or description can stop
// early.
struct Expected {
  std::vector<Recorded> reports;
  uint32_t upAxis;
  float unitScale;
  uint8_t colourConvention;
  std::vector<uint8_t> colour = {0, 0, 0, 0};
  std::string description = {};
};

struct IdentifiedCase {
  std::string what;
  std::string header;
  Expected expected;
};

// Zero-fills to 80 bytes. The zeros matter to the outcome: a drive path ended by one is reported
// as writtenTo, while the same path filled up with x to the last byte is not reported.
std::string header(std::string text) {
  text.resize(80, '\0');
  return text;
}
// Blank filling keeps zero bytes out of a header, which changes the producer found for solid
// headers; names such as Body 1 are expected without the trailing blanks. It also places a tail at
// a fixed offset: 60 filled bytes put ENTITY COLOR at byte 60, and 75 put 3DV* at byte 75.
std::string padded(std::string text, size_t size, char with) {
  text.resize(size, with);
  return text;
}

// Compares reports as a whole list, so an additional or reordered one fails the case. Metadata
// fields pass through copyOf because they may be unaligned and the gtest macros take references.
void checkMetadata(const std::string& what, const StlMetadata& m, const RecordingSink& recorder, const Expected& e) {
  EXPECT_EQ(recorder.reports, e.reports) << what;
  EXPECT_EQ(copyOf(m.upAxis), copyOf(e.upAxis)) << what;
  // The scale can be a product, such as 0.001 times 100, so a small rounding difference is
  // tolerated.
  EXPECT_FLOAT_EQ(copyOf(m.unitScale), copyOf(e.unitScale)) << what;
  EXPECT_EQ(copyOf(m.colourConvention), copyOf(e.colourConvention)) << what;
  EXPECT_EQ(std::vector<uint8_t>(m.defaultColour, m.defaultColour + 4), e.colour) << what;
  EXPECT_EQ(copyOf(std::string(reinterpret_cast<const char*>(m.description.bytes), m.description.length)), copyOf(e.description)) << what;
  // An empty description carries no expectation about its code page.
  if (m.description.length) {
    EXPECT_EQ(copyOf(m.description.codePage), 0u) << what;
  }
}

// Z is also what a row expects when the up axis stays unknown.
constexpr uint32_t Z = stl_up::z, Y = stl_up::y;
constexpr uint8_t unknownColours = stl_colour::unknown;

// Many rows come in near pairs, and the detail that differs shows where a rule ends: 80 capital A
// against 79, a unit at byte 75 against byte 76, a colour at byte 70 against byte 71. Rows that
// expect noUnit still expect a scale of 0.001, the millimetre default.
std::vector<IdentifiedCase> binaryCases() {
  // Six bytes of COLOR= and four of colour are followed directly by MATERIAL=, eleven filler bytes
  // and a blank, 31 bytes in all. A comma at byte 10 instead, or nothing after the colour, names
  // two other producers. The fourth colour byte is 4 here, yet the expected colour ends in 255.
  std::string openScad = "COLOR=\x01\x02\x03\x04MATERIAL=" + std::string(11, 'm') + " ";
  // The closing mark sits at byte 78, after 1 + 77 bytes, and the row adds one x to reach 80. In
  // the binary rows for Part1 the name ends at byte 6 and byte 8 decides: it is zero where a
  // producer is named, and x in the row where other text follows.
  std::string quotedToTheEnd = "\"" + std::string(77, 'q') + "\"";
  // The date starts at byte 42 and is 28 bytes long, ending at byte 69. With a name of 20 letters
  // it would start at byte 59 and need a header of 87 bytes, so that row expects the version but
  // no date report.
  std::string aoi = "\"Obj\"; Produced by Art of Illusion 3.0.3, Fri Mar 15 10:00:00 CET 2019";
  // A scale in the header multiplies the unit: MM with Scale=100 gives 0.001 * 100 = 0.1. A scale
  // of 0, 2000000000 or x draws a warning and leaves the unit as it is, while an unknown unit
  // draws its own warning and falls back to 0.001; both warnings come before the writtenBy report.
  // In the unit search the first hit wins, and letter case is ignored after an equals sign.
  return {
      {"80 zero bytes", header(""), {{by("Onshape or Microsoft 3D Builder")}, Z, 0.001f, unknownColours}},
      {"table: 3D Slash", header("Exported from 3D Slash v2"), {{by("3D Slash")}, Z, 0.001f, unknownColours}},
      {"table: Autodesk, Y up", header("SLA-1 Triangle File, Autodesk Inc."), {{by("Autodesk")}, Y, 0.001f, unknownColours}},
      {"table: alibre, unit unknown", header("alibre stl binary : x"), {{by("Alibre Design"), noUnit}, Z, 0.001f, unknownColours}},
      {"table: Chrome 3DView, both unknown", header("Exported from Chrome 3DView"), {{by("3DView Chrome App"), noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"table: 3DBrowser colours", header(std::string("Created with 3DBrowser from www.mootools.com\0", 45)), {{by("3DBrowser")}, Z, 0.001f, stl_colour::redLow}},
      {"table: 3DBrowser without its zero byte", header("Created with 3DBrowser from www.mootools.comX"), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"table: Meshmixer colours", header("MESHMIXER-STL-BINARY-FORMAT-1.0"), {{by("Autodesk Meshmixer")}, Z, 0.001f, stl_colour::redHigh}},
      {"table: 80 capital A", std::string(80, 'A'), {{by("BlocksCAD")}, Z, 0.001f, unknownColours}},
      {"table: 79 capital A", header(std::string(79, 'A')), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"table: FreeCAD", "MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH\n", {{by("FreeCAD")}, Z, 0.001f, unknownColours}},
      {"table: Latin-1 CATIA", header("STL g\xE9n\xE9r\xE9 par Digitized Shape Editor/CATIA"), {{by("Dassault CATIA Digitized Shape Editor")}, Z, 0.001f, unknownColours}},
      {"table: ADMesh shares its name", header("ADMeshSTLmodel"), {{by("ADMesh")}, Z, 0.001f, unknownColours}},
      {"3ds Max", header("STLEXP Box001"), {{by("Autodesk 3ds Max")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Box001"}},
      {"Fusion 8.1 is Y up", header("STLB ATF 8.1.0.2345 fusion"), {{by("Autodesk Fusion 360"), noUnit}, Y, 0.001f, unknownColours}},
      {"Fusion 9.0 is Z up", header("STLB ATF 9.0.1 fusion"), {{by("Autodesk Fusion 360"), noUnit}, Z, 0.001f, unknownColours}},
      {"Fusion 10.2 is Z up", header("STLB ATF 10.2 fusion"), {{by("Autodesk Fusion 360"), noUnit}, Z, 0.001f, unknownColours}},
      {"Fusion naming its unit", header("STLB ATF 8.1 UNITS=MM"), {{by("Autodesk Fusion 360")}, Y, 0.001f, unknownColours}},
      {"Inventor 2014", header("STLB ASM 218 Inventor"), {{by("Autodesk Inventor 2014"), noUnit}, Y, 0.001f, unknownColours}},
      {"Inventor 2019", header("STLB ASM 223"), {{by("Autodesk Inventor 2019"), noUnit}, Y, 0.001f, unknownColours}},
      {"Inventor without a release", header("STLB ASM 2x"), {{by("Autodesk Inventor"), noUnit}, Y, 0.001f, unknownColours}},
      {"ArchiCAD millimetres times 100", header("ArchiCAD_STL_Unit=MM_Scale=100"), {{by("ArchiCAD")}, Z, 0.1f, unknownColours}},
      {"ArchiCAD centimetres, no scale", header("ArchiCAD_STL_Unit=CM_"), {{by("ArchiCAD")}, Z, 0.01f, unknownColours}},
      {"ArchiCAD metres, scale 0", header("ArchiCAD_STL_Unit=M_Scale=0"), {{warning(archicadUnknownScale), by("ArchiCAD")}, Z, 1.0f, unknownColours}},
      {"ArchiCAD scale too large", header("ArchiCAD_STL_Unit=M_Scale=2000000000"), {{warning(archicadUnknownScale), by("ArchiCAD")}, Z, 1.0f, unknownColours}},
      {"ArchiCAD in feet", header("ArchiCAD_STL_Unit=FT_Scale=1"), {{warning(archicadUnknownUnit), by("ArchiCAD"), noUnit}, Z, 0.001f, unknownColours}},
      {"Blender with a version", header("Exported from Blender-2.79 (sub 0)"), {{by("Blender 2.79"), noUnit}, Z, 0.001f, unknownColours}},
      {"Blender without a version", header("Exported from Blender-279"), {{by("Blender"), noUnit}, Z, 0.001f, unknownColours}},
      {"Blender with its path", padded("Binary STL output from Blender: /home/u/model.blend", 80, ' '), {{by("Blender"), path("/home/u/model.blend"), noUnit}, Z, 0.001f, unknownColours}},
      {"CAD Exchanger", header("CAD Exchanger 3.9.0 build 1234"), {{by("CAD Exchanger 3.9.0"), noUnit}, Z, 0.001f, unknownColours}},
      // The version runs to the end of the header when no blank ends it, never into the triangles.
      {"CAD Exchanger without a blank", "CAD Exchanger " + std::string(66, 'v'), {{by(("CAD Exchanger " + std::string(66, 'v')).c_str()), noUnit}, Z, 0.001f, unknownColours}},
      {"Cura", header("CURA BINARY STL EXPORT. Tue 06 Jun 2017 10:13:45"), {{by("Ultimaker Cura"), detail("Tue 06 Jun 2017 10:13:45", 20127)}, Z, 0.001f, unknownColours}},
      {"Cura by Uranium", header("Uranium STLWriter Tue 06 Jun 2017 10:13:45"), {{by("Ultimaker Cura"), detail("Tue 06 Jun 2017 10:13:45", 20127)}, Z, 0.001f, unknownColours}},
      {"Flashforge", header("flashforge stl export    2017-06-06 10:13"), {{by("Flashforge"), detail(std::string("2017-06-06 10:13\0", 17), 20127)}, Z, 0.001f, unknownColours}},
      {"Materialise Magics colours", header("COLOR=abcd,MATERIAL=xyz"), {{by("Materialise Magics")}, Z, 0.001f, stl_colour::redLow, {'a', 'b', 'c', 255}}},
      {"Mastercam entity colour", header(padded("MASTERCAM STL DATA", 60, ' ') + "ENTITY COLOR:#FF8000"), {{by("CNC Mastercam")}, Z, 0.001f, unknownColours, {255, 128, 0, 255}}},
      {"Mastercam without colour", header("MASTERCAM STL DATA"), {{by("CNC Mastercam")}, Z, 0.001f, unknownColours}},
      {"OpenSCAD", header(openScad), {{by("OpenSCAD")}, Z, 0.001f, unknownColours, {1, 2, 3, 255}}},
      {"Rhino with date", header("Rhinoceros Binary STL ( Jun 12 2017 )"), {{by("Rhino"), detail("Jun 12 2017", 20127)}, Z, 0.001f, unknownColours}},
      {"Rhino without date", header("Rhinoceros Binary STL (x)"), {{by("Rhino")}, Z, 0.001f, unknownColours}},
      {"solid, name, zero", header("solid part"), {{by("unknown (solid zero)"), noUnit}, Y, 0.001f, unknownColours, {0, 0, 0, 0}, "part"}},
      {"solid, name, zero, STL Output", header(std::string("solid part\0STL Output", 21)), {{by("unknown (STL Output)"), noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "part"}},
      {"solid without a zero byte", padded("solid Body 1", 80, ' '), {{by("SketchUp or SolidWorks"), noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Body 1"}},
      {"SketchUp in millimetres", padded("SketchUp STL :mm:Group 7", 80, ' '), {{by("SketchUp")}, Y, 0.001f, unknownColours, {0, 0, 0, 0}, "Group 7"}},
      {"SketchUp without unit", padded("SketchUp STL Group 7", 80, ' '), {{by("SketchUp"), noUnit}, Y, 0.001f, unknownColours, {0, 0, 0, 0}, "Group 7"}},
      {"SpaceClaim tag in millimetres", header("\"Body1<stl unit=MM>\""), {{by("ANSYS SpaceClaim")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Body1"}},
      {"SpaceClaim tag in inches", header("\"Body1<stl unit=INCHES>\""), {{by("ANSYS SpaceClaim")}, Z, 0.0254f, unknownColours, {0, 0, 0, 0}, "Body1"}},
      {"Tinkercad", header("COLOR=\x10\x20\x30\x40"), {{by("Autodesk Tinkercad")}, Z, 0.001f, stl_colour::redLow, {0x10, 0x20, 0x30, 255}}},
      {"3D Systems VIEW", padded(">3D Systems - View: Part 7", 80, ' '), {{by("3D Systems VIEW"), noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Part 7"}},
      {"3DV", padded("scan 5", 75, ' ') + "3DV* ", {{by("unknown (3DV)"), noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "scan 5"}},
      {"drive path", header("C:\\models\\part.stl"), {{path("C:\\models\\part.stl"), noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"drive path filling the header", padded("C:\\models\\part.stl", 80, 'x'), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"VisCAM path", padded("d:\\parts\\gear", 69, '_') + "_C" + std::string(9, ' '), {{by("Materialise VisCAM"), path("d:\\parts\\gear"), noUp, noUnit}, Z, 0.001f, stl_colour::redHigh}},
      {"DesignSpark", header("\"Part1\""), {{by("DesignSpark (RS Components)")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Part1"}},
      {"DesignSpark, unclosed name", "\"" + std::string(79, 'n'), {{by("DesignSpark (RS Components)")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, std::string(79, 'n')}},
      // The byte two after a mark at 78 lies outside the header: it does not count, even when it is zero.
      {"quoted name closing at 78", quotedToTheEnd + "x", {{noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, std::string(77, 'q')}},
      {"Art of Illusion", header(aoi), {{by("Art of Illusion 3.0.3"), detail("Fri Mar 15 10:00:00 CET 2019", 20127), noUp}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Obj"}},
      {"unit after an equals sign: inch", header("my part units=inch"), {{noUp}, Z, 0.0254f, unknownColours}},
      {"unit after an equals sign: cm", header("my part units=cM"), {{noUp}, Z, 0.01f, unknownColours}},
      {"unit after an equals sign: mm", header("my part units=Mm"), {{noUp}, Z, 0.001f, unknownColours}},
      {"unit as a word", header("size in inch"), {{noUp}, Z, 0.0254f, unknownColours}},
      {"colour anywhere", header("part COLOR=xyz"), {{noUp, noUnit}, Z, 0.001f, unknownColours, {'x', 'y', 'z', 255}}},
      {"colour too late", header(std::string(71, ' ') + "COLOR=xyz"), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"nothing known", header("no fingerprint here"), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"unit: the first hit decides", header("a inch b=mm"), {{noUp}, Z, 0.0254f, unknownColours}},
      {"unit after an equals sign at byte 0", header("=mm part"), {{noUp}, Z, 0.001f, unknownColours}},
      {"unit at byte 75", header(std::string(74, ' ') + "=mm"), {{noUp}, Z, 0.001f, unknownColours}},
      {"unit at byte 76 is not looked at", header(std::string(75, ' ') + "=mm"), {{noUp, noUnit}, Z, 0.001f, unknownColours}},
      {"word inch at byte 75", std::string(75, '-') + " inch", {{noUp}, Z, 0.0254f, unknownColours}},
      {"unit named by the header wins over the search", header("STLEXP a=inch"), {{by("Autodesk 3ds Max")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "a=inch"}},
      {"colour at byte 70", header(std::string(70, ' ') + "COLOR=xyz"), {{noUp, noUnit}, Z, 0.001f, unknownColours, {'x', 'y', 'z', 255}}},
      {"first colour wins", header("COLOR=abc COLOR=xyz"), {{noUp, noUnit}, Z, 0.001f, unknownColours, {'a', 'b', 'c', 255}}},
      {"Art of Illusion without room for the date", header("\"" + std::string(20, 'n') + "\"; Produced by Art of Illusion 3.0.3, Fri"),
       {{by("Art of Illusion 3.0.3"), noUp}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, std::string(20, 'n')}},
      {"quoted name followed by other text", header("\"Part1\" x y"), {{noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Part1"}},
      {"quoted name ended by a zero byte", header(std::string("\"Part1\0x", 8)), {{by("DesignSpark (RS Components)")}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "Part1"}},
      {"solid header with STL Output after the name", header(std::string("solid ab\0\0\0STL Output", 22)), {{by("unknown (STL Output)"), noUp, noUnit}, Z, 0.001f, unknownColours, {0, 0, 0, 0}, "ab"}},
      {"ArchiCAD unit, scale not a number", header("ArchiCAD_STL_Unit=MM_Scale=x"), {{warning(archicadUnknownScale), by("ArchiCAD")}, Z, 0.001f, unknownColours}},
      {"ArchiCAD without unit tag", header("ArchiCAD_STL"), {{warning(archicadUnknownUnit), by("ArchiCAD"), noUnit}, Z, 0.001f, unknownColours}},
      {"ArchiCAD largest scale", header("ArchiCAD_STL_Unit=MM_Scale=1000000000"), {{by("ArchiCAD")}, Z, 1000000.0f, unknownColours}},
  };
}

// Each header becomes an 84-byte file with a triangle count of zero, so only the header can
// influence the metadata.
TEST(StlProducer, BinaryHeaders) {
  for (const IdentifiedCase& c : binaryCases()) {
    // A header of another length would shift the count that follows it.
    ASSERT_EQ(c.header.size(), 80u) << c.what;
    std::string file = c.header + std::string(4, '\0');  // count 0: byte 80 is zero
    TestArena arena;
    StlMesh mesh;
    // Reading comes first because identification works from the mesh; the null sink keeps reader
    // messages out of the compared list.
    ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(file), file.size(), arena.arena, nullptr)) << c.what;
    RecordingSink recorder;
    StlMetadata metadata;
    identifyBinaryStl(&mesh, &metadata, &recorder.sink);
    checkMetadata(c.what, metadata, recorder, c.expected);
  }
}

// Every row of the signature table, in table order, as the start of a header padded with zero
// bytes: the producer it names and what its flags set (unit and up axis left unknown end in
// the default warnings).
TEST(StlProducer, EverySignatureRow) {
  // upLeft marks a signature that leaves the up axis open: Z is expected together with the noUp
  // warning.
  enum Up { zUp, yUp, upLeft };
  // One expected table entry. When millimetres is false the signature leaves the unit open, which
  // adds the noUnit warning but still ends at a scale of 0.001.
  struct Row {
    std::string signature;
    const char* producer;
    Up up;
    bool millimetres;
    uint8_t colours;
  };
  const uint8_t none = unknownColours, low = stl_colour::redLow, high = stl_colour::redHigh;
  // A std::string holding one zero byte; a literal would be read as a C string and add nothing.
  // Signatures ending in z include that byte in their length, so a header with another character
  // there does not match, as the binaryCases row with X at byte 44 shows.
  const std::string z(1, '\0');
  // Order is part of the check: row i here is compared with row i of the table. An insertion has
  // to be made at the same place in both, and the count of 71 raised here and in
  // SignatureTableHasEveryRow.
  const Row rows[] = {
      {"Exported from 3D Slash ", "3D Slash", zUp, true, none},
      {"Cube Software 3D Systems Inc", "3D Systems Cube", zUp, true, none},
      {"Cubify 3D Systems Inc", "3D Systems Cubify", zUp, true, none},
      {"BINARY STL WITH VOXEL DATA EXPORTD FROM 3D-COAT", "3D-Coat", zUp, true, none},
      {"Created with 3DBrowser from www.mootools.com" + z, "3DBrowser", zUp, true, low},
      {"www.3shape.com" + z, "3Shape", zUp, true, none},
      {"Exported from 3DTin", "3DTin", zUp, true, none},
      {"ADMeshSTLmodel", "ADMesh", zUp, true, none},
      {"Processed by ADMesh version ", "ADMesh", zUp, true, none},
      {"Adobe STL generated file", "Adobe Photoshop", zUp, true, none},
      {"alibre stl binary : ", "Alibre Design", zUp, false, none},
      {"Anarkik3D STL library (c) Anarkik3D Ltd", "Anarkik3D Design", zUp, true, none},
      {"Exported by Artec Group, www.artec3d.com ", "Artec Group 3D Scanning Solutions", zUp, true, none},
      {"binary stl file ", "Autodesk 123D", zUp, true, none},
      {"ArtCAM STL File ", "Autodesk ArtCAM", zUp, true, none},
      {"AutoCAD solid" + z, "Autodesk AutoCAD", zUp, true, none},
      {"MESHMIXER-STL-BINARY-FORMAT-", "Autodesk Meshmixer", zUp, true, high},
      {"meshmixer-stl-binary-format", "Autodesk Meshmixer", zUp, true, high},
      {"Exported from blender" + z, "Blender", zUp, true, none},
      {"STL Exporter v1.1 (MicroStation", "Bentley MicroStation", zUp, true, none},
      {std::string(80, 'A'), "BlocksCAD", zUp, true, none},
      {"solid STL file created by BobCAD-CAM", "BobCAD-CAM", zUp, true, none},
      {"BRL-CAD generated STL FILE", "BRL-CAD", zUp, true, none},
      {"Generated by Caligari's trueSpace" + z, "Caligari's trueSpace", zUp, true, none},
      {"STL file created by Cheetah3D", "Cheetah3D", zUp, true, none},
      {"STL generated by Digitized Shape Editor/CATIA" + z, "Dassault CATIA Digitized Shape Editor", zUp, true, none},
      {"STL generiert durch Digitized Shape Editor/CATIA" + z, "Dassault CATIA Digitized Shape Editor", zUp, true, none},
      {"STL g\xE9n\xE9r\xE9 par Digitized Shape Editor/CATIA" + z, "Dassault CATIA Digitized Shape Editor", zUp, true, none},
      {"Binary STL file written by Delcam" + z, "Delcam", zUp, true, none},
      {"STL file produced BY form.Z", "AutoDesSys form-Z", zUp, false, none},
      {"MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH-MESH\n", "FreeCAD", zUp, true, none},
      {"STL Output from geomagic Studio ", "Geomagic Studio", zUp, true, none},
      {"> HiCAD STL Binary Export", "HiCAD", zUp, true, none},
      {"created by TurboCAD", "IMSI/Design TurboCAD", zUp, true, none},
      {"created by TURBOCAD", "IMSI/Design TurboCAD", zUp, true, none},
      {"Created by TurboCAD", "IMSI/Design TurboCAD", zUp, true, none},
      {"Erstellt in TurboCAD", "IMSI/Design TurboCAD", zUp, true, none},
      {"Erstellt in TURBOCAD", "IMSI/Design TurboCAD", zUp, true, none},
      {"File generated by InnovMetric Software Inc." + z, "InnovMetric PolyWorks", zUp, true, none},
      {"KISSlicer ", "KISSlicer", zUp, true, none},
      {"Exported with LeoSculpt", "Leopoly Leosculpt", zUp, true, none},
      {"libthing_export", "MakerBot Digitizer", zUp, true, none},
      {"MoI Binary STL", "Moment of Inspiration", zUp, true, none},
      {"Photo To Mesh", "PhotoToMesh", zUp, true, none},
      {"Polygonica STL", "Tech Soft 3D Polygonica", zUp, true, none},
      {"Solid generated by Pro/DESKTOP", "PTC Pro/DESKTOP", zUp, true, none},
      {"Created by ViaCAD ", "Punch! ViaCAD", zUp, true, none},
      {"Binary STL\r\nUnit=MM\r\nFlavor=RUHRSOURCE\r\n", "RUHRSOURCE CUR3D", zUp, true, none},
      {"solid binary STL from Solid Edge,", "Siemens PLM Solid Edge", zUp, true, none},
      {"Exported by Simplify3D ", "Simplify3D", zUp, true, none},
      {"Stratasys stl", "Stratasys", zUp, true, none},
      {"STL binary generated by T-FLEX CAD ", "T-Flex CAD", zUp, true, none},
      {"Binary STL Writer" + z, "TouchTerrain", zUp, true, none},
      {"VCG ", "Visualization and Computer Graphics Library", zUp, true, none},
      {"Visualization Toolkit generated SLA File ", "Visualization Toolkit", zUp, true, none},
      {"3DPFSTLB3Wtw", "XYZmaker", zUp, true, none},
      {"3DPSSTLB3WTW", "XYZmaker", zUp, true, none},
      {"STL Generated by XYZMaker", "XYZmaker", zUp, true, none},
      {"YinHua RP Solids" + z, "YinHua Rapid Prototyping", zUp, true, none},
      {"Stereolithography File Generated By ZWCAD Software Co..", "ZWSOFT ZWCAD", zUp, true, none},
      {"STL export       " + z, "unknown (export)", zUp, true, none},
      {"id " + z, "unknown (id)", zUp, true, none},
      {"SLA-1 Triangle File, Autodesk Inc.", "Autodesk", yUp, true, none},
      {"STL generated by MeshLab" + z, "MeshLab", yUp, true, none},
      {"NextEngine ScanStudio" + z, "NextEngine ScanStudio", yUp, true, none},
      {"Created by netfabb - www.netfabb.com ", "Autodesk Netfabb", zUp, false, none},
      {"Created by NetFabb - www.netfabb.com ", "Autodesk Netfabb", zUp, false, none},
      {"Exported from Chrome 3DView", "3DView Chrome App", upLeft, false, none},
      {"Materialise Coloured STL File", "Materialise Magics", zUp, true, none},
      {"Vectary STL Export ", "Vectary", zUp, true, none},
      {"www.dentalwings.com" + z, "Dental Wings", zUp, true, none},
  };
  // Both lengths are asserted before the loop indexes the two arrays; a failed ASSERT leaves the
  // test before anything is read past an end.
  ASSERT_EQ(sizeof rows / sizeof rows[0], 71u);
  ProducerSignatureTable table = producerSignatures();
  ASSERT_EQ(table.count, 71u);
  for (uint32_t i = 0; i < 71; ++i) {
    const Row& row = rows[i];
    const std::string what = "row " + std::to_string(i + 1) + ": " + row.producer;
    // Building the string from pointer and length compares embedded zeros as well. In this loop
    // only this check pins a signature's final zero byte, because header() pads with zeros and
    // would supply it to the match further down anyway.
    EXPECT_EQ(std::string(table.rows[i].text, table.rows[i].length), row.signature) << what;
    std::vector<Recorded> reports = {by(row.producer)};
    // Same order as identification reports: producer, up axis, unit. A row with upLeft and no unit
    // expects all three.
    if (row.up == upLeft) reports.push_back(noUp);
    if (!row.millimetres) reports.push_back(noUnit);
    // The omitted colour and description fall back to zeros and an empty string, so the check also
    // requires that a table signature sets neither.
    IdentifiedCase c{what, header(row.signature), {reports, row.up == yUp ? Y : Z, 0.001f, row.colours}};
    std::string file = c.header + std::string(4, '\0');
    TestArena arena;
    StlMesh mesh;
    ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(file), file.size(), arena.arena, nullptr)) << what;
    RecordingSink recorder;
    StlMetadata metadata;
    identifyBinaryStl(&mesh, &metadata, &recorder.sink);
    checkMetadata(what, metadata, recorder, c.expected);
  }
}

// Limits each signature has to keep: an empty one would match any header, and one over 80 bytes
// could never fit into it.
TEST(StlProducer, SignatureTableHasEveryRow) {
  ProducerSignatureTable table = producerSignatures();
  ASSERT_EQ(table.count, 71u);
  for (uint32_t i = 0; i < table.count; ++i) {
    EXPECT_GT(copyOf(table.rows[i].length), 0u) << i;
    EXPECT_LE(copyOf(table.rows[i].length), 80u) << i;
  }
  // Indexes count from 0, so 20 is the 21st row. For index 30, sixteen times MESH with fifteen
  // hyphens and a line feed makes 64 + 15 + 1 = 80.
  EXPECT_EQ(copyOf(table.rows[20].length), 80u);  // BlocksCAD
  EXPECT_EQ(copyOf(table.rows[30].length), 80u);  // FreeCAD
  EXPECT_EQ(copyOf(table.rows[60].length), 18u);  // "STL export", seven blanks, zero
}

// Reporting is optional: without a sink the fields are still filled, Y up from version 8.1 and the
// 0.001 default for the unit that this header omits.
TEST(StlProducer, NullSinkStillFillsTheMetadata) {
  std::string file = header("STLB ATF 8.1") + std::string(4, '\0');
  TestArena arena;
  StlMesh mesh;
  ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(file), file.size(), arena.arena, nullptr));
  StlMetadata metadata;
  identifyBinaryStl(&mesh, &metadata, nullptr);
  EXPECT_EQ(copyOf(metadata.upAxis), Y);
  EXPECT_EQ(copyOf(metadata.unitScale), 0.001f);
}

// The final warnings: a "stop" answer to the up axis's leaves out the unit's, yet both defaults
// are set; any other answer, and a "stop" to the unit's alone, change nothing.
TEST(StlProducer, StopAnswerToTheFinalWarnings) {
  // stopAt is the report code that the recorder answers with a stop; codes lists what must have
  // been reported by the end, in order.
  struct Case {
    const char* what;
    std::string header;
    uint32_t stopAt;
    std::vector<uint32_t> codes;
  };
  // The header "nothing here" leaves both values open, so stopping at the first warning suppresses
  // the second. The STLB header settles the up axis, so unknownUpAxis is not reported for it, the
  // stop in the fourth row is never given, and a stop at writtenBy still lets unknownUnit through.
  const Case cases[] = {
      {"stop at the up axis", header("nothing here"), unknownUpAxis, {unknownUpAxis}},
      {"stop at the unit", header("nothing here"), unknownUnit, {unknownUpAxis, unknownUnit}},
      {"stop at the producer", header("STLB ATF 8.1"), writtenBy, {writtenBy, unknownUnit}},
      {"unit alone, stop at the up axis", header("STLB ATF 8.1"), unknownUpAxis, {writtenBy, unknownUnit}},
  };
  for (const Case& c : cases) {
    std::string file = c.header + std::string(4, '\0');
    TestArena arena;
    StlMesh mesh;
    ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(file), file.size(), arena.arena, nullptr)) << c.what;
    RecordingSink recorder;
    recorder.stopAt = c.stopAt;
    StlMetadata metadata;
    identifyBinaryStl(&mesh, &metadata, &recorder.sink);
    EXPECT_EQ(recorder.codes(), c.codes) << c.what;
    // Only unknown is ruled out, as the axis differs between rows: Z by default, Y for the STLB
    // header.
    EXPECT_NE(copyOf(metadata.upAxis), stl_up::unknown) << c.what;
    EXPECT_EQ(copyOf(metadata.unitScale), 0.001f) << c.what;
  }
  // The same rule for a text file: this solid identifies no producer, so both warnings would be
  // due, and the stop leaves just the first.
  const std::string text = "solid a\nendsolid a\n";
  TestArena arena;
  StlMesh mesh;
  ASSERT_TRUE(readAsciiStl(&mesh, bytesOf(text), text.size(), arena.arena, nullptr));
  RecordingSink recorder;
  recorder.stopAt = unknownUpAxis;
  StlMetadata metadata;
  identifyAsciiStl(&mesh, &metadata, bytesOf(text), bytesOf(text) + text.size(), &recorder.sink);
  EXPECT_EQ(recorder.codes(), std::vector<uint32_t>{unknownUpAxis});
  EXPECT_EQ(copyOf(metadata.upAxis), Z);
  EXPECT_EQ(copyOf(metadata.unitScale), 0.001f);
}

// ASCII files: the first solid's name, the end of the text and the line layout.
std::string facetIn(const char* outer, const char* vertex) {
  // The outer argument indents the outer loop and endloop lines, vertex the three vertex lines.
  // facet and endfacet start at column 0, so a caller wanting a blank before facet prepends it.
  // Without indentation one facet is 20 + 12 + 42 + 9 + 10 = 93 bytes, line ends included.
  std::string f = std::string("facet normal 0 0 1\r\n") + outer + "outer loop\r\n";
  for (int i = 0; i < 3; ++i) f += std::string(vertex) + "vertex 0 0 0\r\n";
  return f + std::string(outer) + "endloop\r\nendfacet\r\n";
}

// The default ending has no name after endsolid, which draws a reader warning in a full load but
// goes to the null sink here. An empty name still leaves the blank after solid.
std::string asciiFile(const std::string& name, const std::string& facetText, const char* end = "endsolid\r\n") {
  std::string text = "solid " + name + "\r\n";
  for (int i = 0; i < 4; ++i) text += facetText;
  return text + end;
}

struct AsciiCase {
  std::string what;
  std::string text;
  Expected expected;
};

// All rows expect colour convention 0, and only those whose quoted name holds a unit tag expect a
// description; other names serve recognition without being kept.
std::vector<AsciiCase> asciiCases() {
  // No indentation at all. With an empty name this layout itself names a producer; with another
  // name it adds nothing, so the rows about names can use it.
  const std::string plain = facetIn("", "");
  // The quoted part stays out of the description here, unlike in the binary header of the same
  // form. A name that stops after 3.0 is not recognised at all, while the binary header without
  // room for the date still is.
  const std::string aoiName = "\"Object-0\"; Produced by Art of Illusion 3.0.3, Fri Mar 15 10:00:00 CET 2019";
  // One blank before facet, two before outer loop, three before vertex. asciiFile repeats the
  // whole string, so the leading blank comes back at each facet.
  const std::string indentedBlank = " " + facetIn("  ", "   ");
  const std::string sketchUp = facetIn("  ", "    ");
  // Differs from the layout above by the single blank before facet, and that alone is not enough:
  // the solid must also be called solidname.
  const std::string netfabb = " " + facetIn("  ", "    ");
  const std::string sixBlanks = facetIn("    ", "      ");
  // facetIn writes one blank after vertex; this layout has three there, with four before outer
  // loop and six before vertex. The name then decides by exact case: ascii gives Z up, ASCII gives
  // Y up, Ascii is not recognised.
  auto sixBlanksVertex = [&] {
    std::string f = "facet normal 0 0 1\r\n    outer loop\r\n";
    for (int i = 0; i < 3; ++i) f += "      vertex   0 0 0\r\n";
    return f + "    endloop\r\nendfacet\r\n";
  };
  // The ending goes ahead of the name: both files closed with end solid expect the same producer,
  // although one has a name that is recognised elsewhere. In the window rows the first facet
  // starts at 6 + name length + 2: a 760-byte name puts it at 768, outside the window, while a
  // 700-byte name puts it at 708 and the first vertex keyword at 746, still inside.
  return {
      {"no solid", "", {{noUp, noUnit}, Z, 0.001f, 0}},
      {"IRONCAD", asciiFile("x", plain, "end solid\r\n"), {{by("IRONCAD")}, Z, 0.001f, 0}},
      {"AC3D", asciiFile("stl file generated from AC3D", plain), {{by("Inivis AC3D")}, Z, 0.001f, 0}},
      {"Art of Illusion", asciiFile(aoiName, plain), {{by("Art of Illusion 3.0.3"), detail("Fri Mar 15 10:00:00 CET 2019", 20127), noUp}, Z, 0.001f, 0}},
      {"CAD Exchanger", asciiFile("CAD Exchanger 3.9", plain), {{by("CAD Exchanger"), noUnit}, Y, 0.001f, 0}},
      {"Open CASCADE", asciiFile("shape, STL ascii file, created with Open CASCADE Technology", plain), {{by("Open CASCADE Technology"), noUnit}, Y, 0.001f, 0}},
      {"SpaceClaim", asciiFile("\"Body1<stl unit=INCHES>\"", plain), {{by("ANSYS SpaceClaim")}, Z, 0.0254f, 0, {0, 0, 0, 0}, "Body1"}},
      {"TurboCAD", asciiFile("created by TurboCAD", plain), {{by("IMSI/Design TurboCAD"), noUp, noUnit}, Z, 0.001f, 0}},
      {"CATIA", asciiFile("CATIA STL", plain), {{by("Dassault CATIA Digitized Shape Editor")}, Z, 0.001f, 0}},
      {"Tinkercad", asciiFile("stl_item0", plain), {{by("Autodesk Tinkercad")}, Z, 0.001f, 0}},
      {"Vectorworks", asciiFile("STL file created by Vectorworks 2019 SP3", plain), {{by("Vectorworks 2019 SP3"), noUp, noUnit}, Z, 0.001f, 0}},
      {"IVCON", asciiFile("MYSOLID created by IVCON", plain), {{by("IVCON"), noUp, noUnit}, Z, 0.001f, 0}},
      {"IVREAD", asciiFile("MYSOLID created by IVREAD, x", plain), {{by("IVREAD"), noUp, noUnit}, Z, 0.001f, 0}},
      {"IVCON or IVREAD", asciiFile("MYSOLID", plain), {{by("IVCON/IVREAD"), noUp, noUnit}, Z, 0.001f, 0}},
      {"OpenSCAD", asciiFile("OpenSCAD_Model", plain), {{by("OpenSCAD")}, Z, 0.001f, 0}},
      {"SketchUp layout", asciiFile("Model", sketchUp), {{by("SketchUp"), noUp, noUnit}, Z, 0.001f, 0}},
      {"Visualization Toolkit layout", asciiFile("vtk", indentedBlank), {{by("Visualization Toolkit")}, Z, 0.001f, 0}},
      {"Netfabb layout", asciiFile("solidname", netfabb), {{by("Autodesk Netfabb")}, Z, 0.001f, 0}},
      {"Netfabb layout needs its name", asciiFile("other", netfabb), {{noUp, noUnit}, Z, 0.001f, 0}},
      {"T-Flex layout", asciiFile("", plain), {{by("T-Flex CAD"), noUp, noUnit}, Z, 0.001f, 0}},
      {"123D layout", asciiFile("ascii", sixBlanksVertex()), {{by("Autodesk 123D")}, Z, 0.001f, 0}},
      {"Fusion layout", asciiFile("ASCII", sixBlanksVertex()), {{by("Autodesk Fusion 360")}, Y, 0.001f, 0}},
      {"six blanks without the name", asciiFile("Ascii", sixBlanksVertex()), {{noUp, noUnit}, Z, 0.001f, 0}},
      {"IRONCAD ending before the name", asciiFile("OpenSCAD_Model", plain, "end solid\r\n"), {{by("IRONCAD")}, Z, 0.001f, 0}},
      {"SpaceClaim in millimetres", asciiFile("\"Body 2<stl unit=MM>\"", plain), {{by("ANSYS SpaceClaim")}, Z, 0.001f, 0, {0, 0, 0, 0}, "Body 2"}},
      {"Art of Illusion name too short", asciiFile("\"Object-0\"; Produced by Art of Illusion 3.0", plain), {{noUp, noUnit}, Z, 0.001f, 0}},
      {"solidname without its layout", asciiFile("solidname", plain), {{noUp, noUnit}, Z, 0.001f, 0}},
      {"ascii without its layout", asciiFile("ascii", plain), {{noUp, noUnit}, Z, 0.001f, 0}},
      // The layout is looked for in the first 768 bytes only.
      {"layout past the window", asciiFile(std::string(760, 'x'), sketchUp), {{noUp, noUnit}, Z, 0.001f, 0}},
      {"layout just inside the window", asciiFile(std::string(700, 'x'), sketchUp), {{by("SketchUp"), noUp, noUnit}, Z, 0.001f, 0}},
      // Shorter than the layout window's margins: nothing is scanned.
      {"short file with an empty name", "solid\r\nendsolid\r\n", {{noUp, noUnit}, Z, 0.001f, 0}},
  };
}

TEST(StlProducer, AsciiNamesAndLayouts) {
  for (const AsciiCase& c : asciiCases()) {
    TestArena arena;
    StlMesh mesh;
    ASSERT_TRUE(readAsciiStl(&mesh, bytesOf(c.text), c.text.size(), arena.arena, nullptr)) << c.what;
    RecordingSink recorder;
    StlMetadata metadata;
    const uint8_t* first = bytesOf(c.text);
    // Unlike the binary call, this one also takes the text range, since ending and line layout
    // belong to the raw text and not to the triangles.
    identifyAsciiStl(&mesh, &metadata, first, first + c.text.size(), &recorder.sink);
    checkMetadata(c.what, metadata, recorder, c.expected);
  }
}

// Every prefix of a short file is scanned without reading outside it.
TEST(StlProducer, AsciiLayoutOnShortFiles) {
  // 390 bytes: an 8-byte solid line, four facets of 93 and the 10-byte ending. Cuts of up to 60
  // bytes stay inside it and reach as far as the second vertex line.
  const std::string whole = asciiFile("", facetIn("", ""));
  for (size_t cut = 0; cut <= 60; ++cut) {
    std::string text = whole.substr(0, cut);
    TestArena arena;
    StlMesh mesh;
    // Prefixes the reader refuses leave no mesh to identify and are passed over.
    if (!readAsciiStl(&mesh, bytesOf(text), text.size(), arena.arena, nullptr)) continue;
    StlMetadata metadata;
    identifyAsciiStl(&mesh, &metadata, bytesOf(text), bytesOf(text) + text.size(), nullptr);
    // Z comes from the default or from the unindented layout; none of these prefixes holds
    // anything that gives Y up.
    EXPECT_EQ(copyOf(metadata.upAxis), Z);
  }
}
}  // namespace
