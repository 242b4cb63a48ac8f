// Every VRML warning and error line as the user reads it: prefix, line number where the
// message points into the text, and message.
#include <gtest/gtest.h>
#include <string>
#include "loading/formatting_sink.h"
#include "loading/vrml_messages.h"

namespace {
struct VrmlLine {
  uint32_t code;
  uint8_t lineFlag;
  const char* prefix;
  const char* message;
};
// Codes 0x40000880-0x400008AE and 0x80000880-0x800008C0, in order.
constexpr VrmlLine vrmlLines[] = {
    {0x40000880u, 0, "VRML 1 compatibility warning", "'OpenInventor' extension; ignoring"},
    {0x40000881u, 0, "VRML 1 compatibility warning", "'Live3D' extension; ignoring"},
    {0x40000882u, 0, "VRML 1 compatibility warning", "'VRWeb' extension; ignoring"},
    {0x40000883u, 0, "VRML 1 compatibility warning", "4x4 matrices are deprecated; ignoring last column"},
    {0x40000884u, 0, "VRML 1 compatibility warning", "'Switch.whichChoice -3' is deprecated (use a 'Group' node instead); loading anyway"},
    {0x40000885u, 0, "VRML 1 warning", "duplicate 'BackgroundColor'; ignoring"},
    {0x40000886u, 0, "VRML 1 warning", "'Texture2.wrapS' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'"},
    {0x40000887u, 0, "VRML 1 warning", "'Texture2.wrapT' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'"},
    {0x40000888u, 0, "VRML 2 warning", "'ImageTexture' has no URL; ignoring"},
    {0x40000889u, 0, "VRML 2 warning", "'ImageTexture' has many URLs; ignoring all but one"},
    {0x4000088Au, 0, "VRML 2 warning", "'MovieTexture' and 'PixelTexture' not yet supported; ignoring"},
    {0x4000088Bu, 0, "VRML 2 warning", "'IndexedFaceSet.coord' is 'NULL'; ignoring"},
    {0x4000088Cu, 0, "VRML 2 compatibility warning", "duplicate 'WorldInfo'; ignoring"},
    {0x4000088Du, 0, "VRML 2 warning", "cannot find 'EXTERNPROTO' definition; ignoring all instances"},
    {0x4000088Eu, 0, "VRML 2 warning", "'PROTO' contains more than one node; ignoring excess nodes"},
    {0x4000088Fu, 0, "VRML warning", "invalid vector; assuming zero"},
    {0x40000890u, 0, "VRML warning", "invalid color; assuming white"},
    {0x40000891u, 0, "VRML warning", "color too bright; assuming integer"},
    {0x40000892u, 0, "VRML warning", "collapsed polygon; ignoring"},
    {0x40000893u, 0, "VRML 2 warning", "'Background.skyAngle' is too long (conformance limit is 1,000); ignoring excess angles"},
    {0x40000894u, 0, "VRML 2 warning", "'Background.skyAngle' is invalid; loading anyway"},
    {0x40000895u, 0, "VRML 2 warning", "'Background.skyColor' is too short; assuming white"},
    {0x40000896u, 0, "VRML 2 warning", "'Background.skyColor' is too long; ignoring excess colors"},
    {0x40000897u, 0, "VRML 2 warning", "'Background.groundAngle' is too long (conformance limit is 1,000); ignoring excess angles"},
    {0x40000898u, 0, "VRML 2 warning", "'Background.groundAngle' is invalid; loading anyway"},
    {0x40000899u, 0, "VRML 2 warning", "'Background.groundColor' is too short; assuming white"},
    {0x4000089Au, 0, "VRML 2 warning", "'Background.groundColor' is too long; ignoring excess colors"},
    {0x4000089Bu, 0, "VRML 2 warning", "'Extrusion.crossSection' is too short; ignoring"},
    {0x4000089Cu, 0, "VRML 2 warning", "'Extrusion.spine' is too short; ignoring"},
    {0x4000089Du, 0, "VRML 2 warning", "'Extrusion.scale' is too short; ignoring"},
    {0x4000089Eu, 0, "VRML 2 warning", "'Extrusion.orientation' is too short; ignoring"},
    {0x4000089Fu, 0, "VRML 2 compatibility warning", "'Extrusion' has too many vertices (conformance limit is 2,500); loading anyway"},
    {0x400008A0u, 0, "VRML 2 warning", "'Extrusion' has too many vertices; ignoring"},
    {0x400008A1u, 0, "VRML 2 warning", "'ElevationGrid' has negative dimensions; ignoring"},
    {0x400008A2u, 0, "VRML 2 compatibility warning", "'ElevationGrid' has too many vertices (conformance limit is 16,000); loading anyway"},
    {0x400008A3u, 0, "VRML 2 warning", "'ElevationGrid' has too many vertices; ignoring"},
    {0x400008A4u, 0, "VRML 2 warning", "'ElevationGrid' has negative/infinite/NaN spacing; ignoring"},
    {0x400008A5u, 0, "VRML 2 warning", "'ElevationGrid.height' is too short; ignoring"},
    {0x400008A6u, 0, "VRML 2 warning", "'ElevationGrid.height' is too long; ignoring excess heights"},
    {0x400008A7u, 0, "VRML 2 warning", "'ElevationGrid.color' is too short; ignoring"},
    {0x400008A8u, 0, "VRML 2 warning", "'ElevationGrid.color' is too long; ignoring excess colors"},
    {0x400008A9u, 0, "VRML 2 warning", "'ElevationGrid.normal' is too short; ignoring"},
    {0x400008AAu, 0, "VRML 2 warning", "'ElevationGrid.normal' is too long; ignoring excess normals"},
    {0x400008ABu, 0, "VRML 2 warning", "'ElevationGrid.texCoord' is too short; ignoring"},
    {0x400008ACu, 0, "VRML 2 warning", "'ElevationGrid.texCoord' is too long; ignoring excess coordinates"},
    {0x400008ADu, 0, "VRML warning", "crease angle not in [0, pi] range; assuming zero"},
    {0x400008AEu, 0, "VRML 2 warning", "node has too many children (conformance limit is 500); loading anyway"},
    {0x80000880u, 0, "VRML 1 error", "unexpected end of file; aborting"},
    {0x80000881u, 0, "VRML 1 error", "missing '{'; aborting"},
    {0x80000882u, 0, "VRML 1 error", "node name begins with a digit; aborting"},
    {0x80000883u, 0, "VRML 1 compatibility warning", "control character in name; loading anyway"},
    {0x80000884u, 0, "VRML 1 compatibility warning", "name contains ', \", \\, +, or .; loading anyway"},
    {0x80000885u, 0, "VRML 1 error", "field name does not start with lowercase letter; aborting"},
    {0x80000886u, 0, "VRML 1 error", "node name does not start with uppercase letter; aborting"},
    {0x80000887u, 0, "VRML 1 error", "invalid field type; aborting"},
    {0x80000888u, 0, "VRML 1 error", "missing a number; aborting"},
    {0x80000889u, 0, "VRML 1 error", "missing a string; aborting"},
    {0x8000088Au, 0, "VRML 1 compatibility warning", "encountered child nodes before fields; loading anyway"},
    {0x8000088Bu, 0, "VRML 1 error", "missing 'fields' keyword; aborting"},
    {0x8000088Cu, 0, "VRML 1 error", "missing node or field definition; aborting"},
    {0x8000088Du, 0, "VRML 1 warning", "invalid 'Switch.whichChoice'; treating children as hidden"},
    {0x8000088Eu, 0, "VRML 1 warning", "invalid 'ShapeHints.vertexOrdering'; assuming 'COUNTERCLOCKWISE'"},
    {0x8000088Fu, 0, "VRML 1 warning", "invalid 'ShapeHints.shapeType'; assuming 'UNKNOWN'"},
    {0x80000890u, 0, "VRML 1 error", "boolean not 'FALSE', 'TRUE', '0', or '1'; aborting"},
    {0x80000891u, 0, "VRML 1 error", "bad binding; aborting"},
    {0x80000892u, 0, "VRML 1 error", "bitfield too long; aborting"},
    {0x80000893u, 0, "VRML 1 error", "custom node has too many fields (limit is 255); aborting"},
    {0x80000894u, 0, "VRML 1 warning", "invalid 'Cylinder.parts'; assuming no parts"},
    {0x80000895u, 0, "VRML 1 warning", "invalid 'Cone.parts'; assuming no parts"},
    {0x80000896u, 0, "VRML 2 error", "unexpected end of file; aborting"},
    {0x80000897u, 1, "VRML 2 error", "invalid string literal; aborting"},
    {0x80000898u, 1, "VRML 2 error", "identifier too long (limit is 65535 octets); aborting"},
    {0x80000899u, 1, "VRML 2 error", "whitespace too long (limit is 65535 consecutive octets); aborting"},
    {0x8000089Au, 1, "VRML 2 error", "missing field role; aborting"},
    {0x8000089Bu, 1, "VRML 2 error", "missing field type; aborting"},
    {0x8000089Cu, 1, "VRML 2 error", "missing name; aborting"},
    {0x8000089Du, 1, "VRML 2 compatibility warning", "name starts with a digit; loading anyway"},
    {0x8000089Eu, 1, "VRML 2 compatibility warning", "name too long (limit is 50 octets); loading anyway"},
    {0x8000089Fu, 1, "VRML 2 error", "missing '{'; aborting"},
    {0x800008A0u, 1, "VRML 2 error", "missing 'TRUE' or 'FALSE'; aborting"},
    {0x800008A1u, 1, "VRML 2 error", "missing integer literal; aborting"},
    {0x800008A2u, 1, "VRML 2 error", "missing floating-point literal; aborting"},
    {0x800008A3u, 1, "VRML 2 error", "missing string literal; aborting"},
    {0x800008A4u, 1, "VRML 2 error", "missing 'TO' in 'ROUTE' statement; aborting"},
    {0x800008A5u, 1, "VRML 2 error", "missing node definition, prototype definition, or 'ROUTE'; aborting"},
    {0x800008A6u, 1, "VRML 2 error", "missing prototype name; aborting"},
    {0x800008A7u, 0, "VRML 2 warning", "wrong node type; assuming 'NULL'"},
    {0x800008A8u, 0, "VRML 2 compatibility warning", "axis not normalized; normalizing"},
    {0x800008A9u, 1, "VRML 2 warning", "'Script' nodes cannot define 'exposedField'; ignoring"},
    {0x800008AAu, 1, "VRML 2 error", "field not found; aborting"},
    {0x800008ABu, 1, "VRML 2 compatibility warning", "multiply defined field; ignoring definition"},
    {0x800008ACu, 1, "VRML 2 error", "'IS' outside prototype; aborting"},
    {0x800008ADu, 1, "VRML 2 error", "'IS' parameter not found; aborting"},
    {0x800008AEu, 1, "VRML 2 error", "'IS' parameter mismatch; aborting"},
    {0x800008AFu, 0, "VRML 2 error", "empty 'PROTO'; aborting"},
    {0x800008B0u, 0, "VRML error", "nesting is too deep (limit is 127); aborting"},
    {0x800008B1u, 1, "VRML error", "'USE' without 'DEF'; aborting"},
    {0x800008B2u, 0, "VRML warning", "'SFRotation' axis zero or infinite; assuming Z"},
    {0x800008B3u, 0, "VRML warning", "'SFRotation' angle infinite; assuming zero"},
    {0x800008B4u, 0, "VRML error", "array too long (limit is 2^31); aborting"},
    {0x800008B5u, 0, "VRML error", "image width zero or larger than 65535 pixels; aborting"},
    {0x800008B6u, 0, "VRML error", "image height zero or larger than 65535 pixels; aborting"},
    {0x800008B7u, 0, "VRML error", "image does not have 1, 2, 3, or 4 components; aborting"},
    {0x800008B8u, 0, "VRML 1 warning", "normals are 'PER_FACE' but seem like 'PER_VERTEX_INDEXED'; assuming the latter"},
    {0x800008B9u, 0, "VRML 1 warning", "normals are 'PER_VERTEX_INDEXED' but seem like 'PER_VERTEX'; assuming the latter"},
    {0x800008BAu, 0, "VRML 1 warning", "materials are 'PER_FACE' but seem like 'PER_VERTEX_INDEXED'; assuming the latter"},
    {0x800008BBu, 0, "VRML 1 warning", "materials are 'PER_VERTEX_INDEXED' but seem like 'PER_VERTEX'; assuming the latter"},
    {0x800008BCu, 0, "VRML warning", "insufficient normal indices; ignoring"},
    {0x800008BDu, 0, "VRML warning", "insufficient material indices; ignoring"},
    {0x800008BEu, 0, "VRML warning", "insufficient texture coordinate indices; ignoring"},
    {0x800008BFu, 0, "VRML error", "too many children in a node; aborting"},
    {0x800008C0u, 0, "VRML error", "too many triangles in a mesh; aborting"},
};

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string lastText;
uint64_t keepText(void*, uint32_t code, uint64_t argument, const char16_t*) {
  lastText = code == 6 ? reinterpret_cast<const char16_t*>(uintptr_t(argument)) : u"(not a text)";
  return 1;
}
std::u16string format(FormattingSink* sink, uint32_t code, const uint8_t* argument) {
  formatDiagnostic(sink, code, reinterpret_cast<uintptr_t>(argument), nullptr);
  return lastText;
}
}  // namespace

TEST(VrmlCatalogue, EveryWarningAndErrorLine) {
  const std::string file = "#VRML V1.0 ascii\n\nSeparator {\n}\n";
  const uint8_t* text = reinterpret_cast<const uint8_t*>(file.data());
  const uint8_t* onLine3 = text + file.find('S');
  FormattingSink sink;
  formattingSinkInit(&sink, nullptr, keepText);
  formattingSinkSetText(&sink, text, text + file.size());
  uint32_t warnings = 0, errors = 0;
  for (const VrmlLine& line : vrmlLines) {
    std::string head = line.prefix;
    std::string tail = std::string(": ") + line.message;
    EXPECT_EQ(format(&sink, line.code, nullptr), widen(head + tail)) << std::hex << line.code;
    std::string located = line.lineFlag ? head + " (line 3)" + tail : head + tail;
    EXPECT_EQ(format(&sink, line.code, onLine3), widen(located)) << std::hex << line.code;
    (line.code >> 30 == 1 ? warnings : errors) += 1;
  }
  // The tables hold exactly these rows: one past each end has no text.
  EXPECT_EQ(warnings, vrmlMessageTable(1).count);
  EXPECT_EQ(errors, vrmlMessageTable(2).count);
  EXPECT_EQ(format(&sink, 0x40000880u + warnings, onLine3), u"<unknown>");
  EXPECT_EQ(format(&sink, 0x80000880u + errors, onLine3), u"<unknown>");
}

TEST(VrmlCatalogue, NoticeBitAndClassElevenReadTheSameRows) {
  FormattingSink sink;
  formattingSinkInit(&sink, nullptr, keepText);
  for (const VrmlLine& line : vrmlLines) {
    std::u16string expected = widen(std::string(line.prefix) + ": " + line.message);
    EXPECT_EQ(format(&sink, line.code | 0x10000000u, nullptr), expected) << std::hex << line.code;
    if (line.code >> 30 == 2) {
      EXPECT_EQ(format(&sink, line.code | 0xC0000000u, nullptr), expected) << std::hex << line.code;
    }
  }
}

TEST(VrmlCatalogue, PrefixNumbers) {
  const char* const expected[12] = {
      "VRML info",    "VRML 1 info",    "VRML 2 info",    "VRML warning",
      "VRML 1 warning", "VRML 2 warning", "VRML compatibility warning", "VRML 1 compatibility warning",
      "VRML 2 compatibility warning", "VRML error", "VRML 1 error", "VRML 2 error"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(vrmlPrefixes[i], expected[i]) << i;
  EXPECT_EQ(vrmlNoPrefix, 12);
  for (const VrmlLine& line : vrmlLines) {
    VrmlMessageTable table = vrmlMessageTable(line.code >> 30);
    const VrmlMessage& row = table.rows[(line.code & 0x0FFFFFFFu) - 0x880];
    ASSERT_LT(row.prefix, vrmlNoPrefix);
    EXPECT_STREQ(vrmlPrefixes[row.prefix], line.prefix) << std::hex << line.code;
    EXPECT_EQ(row.lineFlag, line.lineFlag) << std::hex << line.code;
  }
  VrmlMessageTable notices = vrmlMessageTable(0);
  for (uint32_t i = 0; i < notices.count; ++i) EXPECT_EQ(notices.rows[i].prefix, vrmlNoPrefix);
}
