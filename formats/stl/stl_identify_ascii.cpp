// Exporters of ASCII STL files, told by the first solid's name and the text's layout.
#include "formats/stl/stl_identify.h"
#include "formats/stl/stl_reader.h"

namespace {
constexpr uint64_t layoutStart = 18;
constexpr uint64_t layoutWindow = 768;

// Names that do not settle the exporter alone but decide between layouts in byLayout.
enum class NameHint { other, empty, lowerAscii, upperAscii, solidname };

// The line layouts exporters are known by; each is looked for anywhere in the window.
enum Layout : uint32_t {
  crLfF = 1,                  // CR LF "f"
  crLfBlankF = 2,             // CR LF " f"
  crLfLoopV = 4,              // CR LF "outer loop" CR LF "v"
  crLfLoop2V3 = 8,            // two blanks before "outer loop", three before "v"
  crLfLoop2V4 = 16,           // two blanks before "outer loop", four before "v"
  crLfLoop4Vertex6 = 32,      // four blanks, six blanks, "vertex" and three blanks
};
struct LayoutPattern {
  const char* text;
  uint64_t length;
  uint32_t bit;
};
#define PATTERN(text, bit) {text, sizeof(text) - 1, bit}
constexpr LayoutPattern layoutPatterns[] = {
    PATTERN("\r\nf", crLfF),
    PATTERN("\r\n f", crLfBlankF),
    PATTERN("\r\nouter loop\r\nv", crLfLoopV),
    PATTERN("\r\n  outer loop\r\n   v", crLfLoop2V3),
    PATTERN("\r\n  outer loop\r\n    v", crLfLoop2V4),
    PATTERN("\r\n    outer loop\r\n      vertex   ", crLfLoop4Vertex6),
};
#undef PATTERN
// Length of the last pattern, the longest in the table. A longer pattern needs a larger value
// here, or its comparison could run past the window.
constexpr uint64_t longestPattern = 33;

// Scans positions 18 to min(size, 768) - 33; a short file has no such positions.
uint32_t scanLayout(ByteView text) {
  uint64_t window = text.size < layoutWindow ? text.size : layoutWindow;
  // Below 51 bytes there is no position to scan, and for very short texts the unsigned subtraction
  // in the loop would wrap. With a full window of 768 the last position is 735.
  if (window < layoutStart + longestPattern) return 0;
  uint32_t seen = 0;
  for (uint64_t at = layoutStart; at <= window - longestPattern; ++at) {
    // Each pattern begins with CR, so other bytes are skipped cheaply. A text with bare LF line
    // ends therefore yields no bits at all.
    if (text.u8(at) != '\r') continue;
    for (const LayoutPattern& p : layoutPatterns)
      if (bytesAt(text, at, p.text, p.length)) seen |= p.bit;
  }
  return seen;
}

bool nameIs(ByteView name, const char* text, uint64_t length) {
  return name.size == length && bytesAt(name, 0, text, length);
}
template <uint64_t N>
bool nameIs(ByteView name, const char (&text)[N]) { return nameIs(name, text, N - 1); }

// Up axis and unit both known: no default warnings follow.
void done(Identification& id, bool yUp, const char* producer) {
  if (yUp) id.yUp();
  else id.zUp();
  id.millimetres();
  id.found(producer);
}

// "decided" means axis and unit are both set and the caller returns at once. "finished" means the
// producer is known but the defaults still run. "scanLayout" hands the text and the hint to
// byLayout.
enum class NameRule { decided, finished, scanLayout };

// Tests the first solid's name from top to bottom and stops at the first rule that settles it.
// Names that match nothing fall through to the layout scan, with the hint left at "other" unless
// one of the special words was seen.
NameRule byName(ByteView n, Identification& id, NameHint* hint) {
  if (n.size == 0) {
    *hint = NameHint::empty;
    return NameRule::scanLayout;
  }
  // The comma operator runs done() first and then returns the rule.
  if (nameIs(n, "stl file generated from AC3D")) return done(id, false, "Inivis AC3D"), NameRule::decided;
  if (n.size >= 46 && bytesAt(n, 0, "\"Object-0\"; Produced by Art of Illusion")) {
    id.millimetres();
    // Byte 9 is the quote that closes "Object-0", where artOfIllusion starts counting. The minimum
    // of 46 bytes leaves 37 from there, enough for the version, which ends at 36. The date is
    // added only from 75 bytes on.
    id.artOfIllusion(n.slice(9, n.size - 9));
    return NameRule::finished;
  }
  if (n.size >= 14 && bytesAt(n, 0, "CAD Exchanger ")) {
    id.yUp();
    id.found("CAD Exchanger");
    return NameRule::finished;
  }
  if (nameIs(n, "shape, STL ascii file, created with Open CASCADE Technology")) {
    id.yUp();
    id.found("Open CASCADE Technology");
    return NameRule::finished;
  }
  if (id.spaceClaimUnitTag(n)) return NameRule::finished;
  if (nameIs(n, "created by TurboCAD")) {
    id.found("IMSI/Design TurboCAD");
    return NameRule::finished;
  }
  if (nameIs(n, "ASCII")) *hint = NameHint::upperAscii;
  if (nameIs(n, "ascii")) *hint = NameHint::lowerAscii;
  if (n.size == 5) return NameRule::scanLayout;
  if (n.size == 9) {
    if (nameIs(n, "CATIA STL")) return done(id, false, "Dassault CATIA Digitized Shape Editor"), NameRule::decided;
    if (nameIs(n, "stl_item0")) return done(id, false, "Autodesk Tinkercad"), NameRule::decided;
    if (nameIs(n, "solidname")) *hint = NameHint::solidname;
    return NameRule::scanLayout;
  }
  if (n.size >= 32 && bytesAt(n, 0, "STL file created by Vectorworks")) {
    // Skips the 20 bytes of "STL file created by ", so the report starts at the product name and
    // carries whatever follows it, up to 64 bytes.
    uint64_t length = n.size - 20 < 64 ? n.size - 20 : 64;
    id.found(n.data + 20, length);
    return NameRule::finished;
  }
  if (n.size >= 7 && bytesAt(n, 0, "MYSOLID")) {
    if (bytesAt(n, 7, " created by IVCON")) id.found("IVCON");
    else if (bytesAt(n, 7, " created by IVREAD")) id.found("IVREAD");
    else id.found("IVCON/IVREAD");
    return NameRule::finished;
  }
  if (nameIs(n, "OpenSCAD_Model")) return done(id, false, "OpenSCAD"), NameRule::decided;
  return NameRule::scanLayout;
}

void byLayout(ByteView text, NameHint hint, Identification& id) {
  uint32_t seen = scanLayout(text);
  // True only when all the requested bits were seen, not just one of them.
  auto has = [seen](uint32_t bits) { return (seen & bits) == bits; };
  // The order matters because the four-blank "v" layout also belongs to the Netfabb test below. A
  // text named "solidname" with CR LF " f" and that loop gives 2 + 16 = 18 and reaches Netfabb,
  // but if CR LF "f" occurs too, this line wins.
  if (has(crLfF | crLfLoop2V4)) id.found("SketchUp");
  else if (has(crLfBlankF | crLfLoop2V3)) done(id, false, "Visualization Toolkit");
  else if (has(crLfBlankF | crLfLoop2V4) && hint == NameHint::solidname) done(id, false, "Autodesk Netfabb");
  else if (hint == NameHint::empty && has(crLfLoopV)) id.found("T-Flex CAD");
  else if (has(crLfLoop4Vertex6) && hint == NameHint::lowerAscii) done(id, false, "Autodesk 123D");
  else if (has(crLfLoop4Vertex6) && hint == NameHint::upperAscii) done(id, true, "Autodesk Fusion 360");
}
}  // namespace

void identifyAsciiStl(const StlMesh* mesh, StlMetadata* metadata, const uint8_t* first, const uint8_t* end,
                      DiagnosticSink* sink) {
  *metadata = StlMetadata{};
  // The reset leaves 0, which unitKnown() would take for a known unit. NaN is the one value that
  // differs from itself, and that is what the test relies on.
  metadata->unitScale = __builtin_nanf("");
  Identification id(metadata, sink);
  ByteView text(first, uint64_t(end - first));
  if (mesh->solidCount > 0) {
    static constexpr char ironCadEnd[] = "end solid\r\n";
    constexpr uint64_t ironCadLength = sizeof ironCadEnd - 1;
    // The file's last bytes outrank the solid's name, so this check comes before byName.
    if (text.size >= ironCadLength && bytesAt(text, text.size - ironCadLength, ironCadEnd)) {
      done(id, false, "IRONCAD");
      return;
    }
    const StlSolid& solid = mesh->solids[0];
    NameHint hint = NameHint::other;
    NameRule rule = byName(ByteView(solid.name, solid.nameLength), id, &hint);
    if (rule == NameRule::decided) return;
    // A layout match through done() still reaches finalDefaults, which then finds nothing to fill.
    // If no layout matches, no producer is reported and both defaults apply with their warnings.
    if (rule == NameRule::scanLayout) byLayout(text, hint, id);
  }
  id.finalDefaults();
}
