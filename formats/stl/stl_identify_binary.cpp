// Exporters of binary STL files, told by the 80-byte header.
#include "formats/stl/stl_codes.h"
#include "formats/stl/stl_identify.h"
#include "formats/stl/stl_reader.h"
#include "formats/stl/stl_signatures.h"
#include "foundation/memory.h"

namespace {
constexpr uint64_t headerBytes = 80;

// Returns the view's size when there is no zero, so the result always works as an end position.
uint64_t firstZero(ByteView h, uint64_t from) {
  for (uint64_t i = from; i < h.size; ++i)
    if (h.u8(i) == 0) return i;
  return h.size;
}
bool isDigit(uint8_t c) { return uint8_t(c - '0') < 10; }
// Setting bit 0x20 folds upper case onto lower, and the cast to a byte makes anything below 'a'
// wrap to a large value, so one comparison checks both ends of the range.
bool isLetter(uint8_t c) { return uint8_t((c | 0x20) - 'a') < 26; }
bool allZero(ByteView h, uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i)
    if (h.u8(i) != 0) return false;
  return true;
}
// Accepts upper case only; lower-case digits give -1 like any other byte.
int hexDigit(uint8_t c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Goes through the table in order and takes the first row whose text starts the header, so where
// one text begins with another, the longer must stand first.
bool applySignature(ByteView h, Identification& id) {
  ProducerSignatureTable table = producerSignatures();
  for (uint32_t i = 0; i < table.count; ++i) {
    const ProducerSignature& row = table.rows[i];
    if (!bytesAt(h, 0, row.text, row.length)) continue;
    // Three two-bit fields: axis, unit, colour. Flags 0x11 give up 1, unit 0 and colour 1, meaning
    // Y up, millimetres and redLow. Values without a branch below leave the setting unknown for
    // later steps.
    uint8_t up = row.flags & 3, unit = (row.flags >> 2) & 3, colour = (row.flags >> 4) & 3;
    if (up == 0) id.zUp();
    else if (up == 1) id.yUp();
    if (unit == 0) id.millimetres();
    if (colour == 1) id.colourConvention(stl_colour::redLow);
    else if (colour == 2) id.colourConvention(stl_colour::redHigh);
    id.found(row.producer);
    return true;
  }
  return false;
}

// "STLB ATF <version>": versions below 9 wrote Y up.
void fusion360(ByteView h, Identification& id) {
  id.found("Autodesk Fusion 360");
  // The version starts at byte 9. In "9.1" the dot at byte 10 makes byte 9 the whole major number,
  // while in "10.2" byte 10 is a digit and the major number has two digits. "8.1" passes neither
  // test and gives Y up.
  bool zUp = (h.u8(10) == '.' && h.u8(9) >= '9') || isDigit(h.u8(10));
  if (zUp) id.zUp();
  else id.yUp();
}

// "STLB ASM 2<release>": release 1d is the year 2006 + d, release 2d the year 2016 + d.
void inventor(ByteView h, Identification& id) {
  id.yUp();
  uint8_t series = h.u8(10), d = h.u8(11);
  if ((series == '1' || series == '2') && isDigit(d)) {
    // For release "219" the series is '1' and d is 9, so the year is 2000 + 9 + 6 = 2015.
    uint32_t year = 2000 + (d - '0') + (series == '1' ? 6 : 16);
    char name[] = "Autodesk Inventor 2000";
    // Overwrites the four digits at positions 18 to 21 of the name from the right.
    for (int i = 21; i >= 18; --i, year /= 10) name[i] = char('0' + year % 10);
    id.found(name);
  } else {
    id.found("Autodesk Inventor");
  }
}

// "ArchiCAD_STL_Unit=MM_Scale=100": the unit and a scale factor.
void archiCad(ByteView h, Identification& id, DiagnosticSink* sink) {
  struct UnitName { const char* text; uint64_t length; double metres; };
  // The underscore belongs to each text so that a unit matches only as a whole word.
  static constexpr UnitName units[] = {{"M_", 2, 1.0}, {"MM_", 3, 0.001}, {"CM_", 3, 0.01}};
  double metres = 0;
  uint64_t after = 12;
  if (bytesAt(h, 12, "_Unit=")) {
    for (const UnitName& u : units)
      if (bytesAt(h, 18, u.text, u.length)) {
        metres = u.metres;
        after = 18 + u.length;
        break;
      }
  }
  // Without a unit the scale cannot be applied, so unitScale stays NaN and unitFromHeader or the
  // defaults fill it later.
  if (metres == 0) report(sink, stl_code::archicadUnknownUnit);
  double factor = 1;
  for (uint64_t at = after; at + 6 <= h.size; ++at) {
    if (!bytesAt(h, at, "Scale=")) continue;
    uint64_t value = 0, digits = 0;
    // Ten digits at most keep the value far from overflow. For "_Unit=MM_Scale=100" the search
    // starts at byte 21, reads 100 and sets 100 * 0.001 = 0.1 metres per unit. A missing "Scale="
    // leaves the factor at 1 without a warning.
    for (uint64_t i = at + 6; i < h.size && digits < 10 && isDigit(h.u8(i)); ++i, ++digits)
      value = value * 10 + (h.u8(i) - '0');
    if (digits > 0 && value >= 1 && value <= 1000000000) factor = double(value);
    else report(sink, stl_code::archicadUnknownScale);
    break;
  }
  if (metres != 0) id.unit(float(factor * metres));
  id.zUp();
  id.found("ArchiCAD");
}

// "solid <name>" written into a binary header.
void solidHeader(ByteView h, Identification& id) {
  uint64_t zero = firstZero(h, 6);
  // No zero means the name fills the header or is padded with blanks, which are trimmed from the
  // description.
  if (zero == h.size) {
    id.found("SketchUp or SolidWorks");
    id.describe(h.data + 6, trimmedEnd(h, 6, h.size, ' ') - 6);
    return;
  }
  bool stlOutput = false;
  // Looks only behind the zero that ends the name, so the same words inside the name do not count.
  for (uint64_t at = zero + 1; at < 69 && !stlOutput; ++at) stlOutput = bytesAt(h, at, "STL Output");
  if (stlOutput) {
    id.found("unknown (STL Output)");
  } else {
    id.found("unknown (solid zero)");
    id.yUp();
  }
  id.describe(h.data + 6, zero - 6);
}

// A header that starts with a path on a drive.
void drivePath(ByteView h, Identification& id) {
  if (bytesAt(h, 69, "_C")) {
    id.found("Materialise VisCAM");
    id.colourConvention(stl_colour::redHigh);
    // Here the path is padded with underscores up to and including byte 69. Since `from` is 0, the
    // returned position is also the length.
    id.writtenTo(h.data, trimmedEnd(h, 0, 70, '_'));
  } else if (h.u8(79) == 0) {
    id.writtenTo(h.data, trimmedEnd(h, 0, h.size, 0));
  }
}

// A header that starts with a quoted object name.
void quotedName(ByteView h, Identification& id) {
  // Stops at the closing quote, at a zero or at the header's end, so an unclosed name can give 80
  // and a description of 79 bytes.
  uint64_t close = 1;
  while (close < h.size && h.u8(close) != '"' && h.u8(close) != 0) ++close;
  // The byte two after the mark must lie inside the header to count.
  if (close >= 79 || (close + 2 < h.size && h.u8(close + 2) == 0)) {
    id.found("DesignSpark (RS Components)");
    id.zUp();
    id.millimetres();
  } else if (artOfIllusionFollows(h.slice(close, h.size - close))) {
    id.millimetres();
    // The slice shrinks as the object name grows. The export date needs 66 bytes, so it is
    // reported only when the closing quote is at byte 14 or earlier, that is for names of up to 13
    // bytes.
    id.artOfIllusion(h.slice(close, h.size - close));
  }
  id.describe(h.data + 1, close - 1);
}

// One chain in which the first matching branch wins, so the specific texts stand before the loose
// tests on a drive letter or a quote. The SpaceClaim branch is empty because spaceClaimUnitTag
// does all the work when it returns true, and it must precede quotedName, which accepts any header
// that starts with a quote.
bool applyRules(ByteView h, Identification& id, DiagnosticSink* sink) {
  if (applySignature(h, id)) return true;
  if (bytesAt(h, 0, "STLEXP ")) {
    id.zUp();
    id.millimetres();
    id.found("Autodesk 3ds Max");
    id.describe(h.data + 7, firstZero(h, 7) - 7);
  } else if (bytesAt(h, 0, "STLB ATF ")) {
    fusion360(h, id);
  } else if (bytesAt(h, 0, "STLB ASM 2")) {
    inventor(h, id);
  } else if (bytesAt(h, 0, "ArchiCAD_STL")) {
    archiCad(h, id, sink);
  } else if (bytesAt(h, 0, "Exported from Blender-")) {
    id.zUp();
    // A dot at byte 23 means a one-digit major version, and the four bytes from 22 replace the
    // dots in the name: "2.80" gives "Blender 2.80".
    if (h.u8(23) == '.') {
      char name[] = "Blender ....";
      byteCopy(name + 8, h.data + 22, 4);
      id.found(name);
    } else {
      id.found("Blender");
    }
  } else if (bytesAt(h, 0, "Binary STL output from Blender: ")) {
    id.zUp();
    id.found("Blender");
    id.writtenTo(h.data + 32, trimmedEnd(h, 32, h.size, ' ') - 32);
  } else if (bytesAt(h, 0, "CAD Exchanger ")) {
    id.zUp();
    uint64_t end = 14;
    while (end < h.size && h.u8(end) != ' ') ++end;  // the version ends at a blank or the header's end
    // Room for all 80 header bytes and the terminator, since `end` can reach 80.
    char name[headerBytes + 1] = "CAD Exchanger ";
    byteCopy(name + 14, h.data + 14, end - 14);
    name[end] = 0;
    id.found(name);
  } else if (bytesAt(h, 0, "CURA BINARY STL EXPORT. ") || bytesAt(h, 0, "Uranium STLWriter ")) {
    // The date follows directly after the prefix, which is 24 bytes long for one text and 18 for
    // the other.
    uint64_t date = h.u8(0) == 'C' ? 24 : 18;
    id.zUp();
    id.millimetres();
    id.found("Ultimaker Cura");
    id.detail(h.data + date, 24, 20127);
  } else if (bytesAt(h, 0, "flashforge stl export")) {
    id.zUp();
    id.millimetres();
    id.found("Flashforge");
    id.detail(h.data + 25, 17, 20127);
  } else if (bytesAt(h, 0, "COLOR=") && bytesAt(h, 10, ",MATERIAL=")) {
    id.zUp();
    id.millimetres();
    id.colourConvention(stl_colour::redLow);
    id.found("Materialise Magics");
  } else if (bytesAt(h, 0, "MASTERCAM STL DATA")) {
    id.zUp();
    id.millimetres();
    id.found("CNC Mastercam");
    if (bytesAt(h, 60, "ENTITY COLOR:#")) {
      int digits[6];
      bool valid = true;
      // The mark fills bytes 60 to 73, so the six digits end exactly at the header's last byte.
      // "FF8000" becomes 255, 128, 0. One bad digit discards the whole colour.
      for (int i = 0; i < 6; ++i) valid = (digits[i] = hexDigit(h.u8(74 + i))) >= 0 && valid;
      if (valid) {
        StlMetadata& m = id.metadata();
        for (int c = 0; c < 3; ++c) m.defaultColour[c] = uint8_t(digits[2 * c] << 4 | digits[2 * c + 1]);
        m.defaultColour[3] = 255;
      }
    }
  } else if (allZero(h, 0, h.size)) {
    id.zUp();
    id.millimetres();
    id.found("Onshape or Microsoft 3D Builder");
  } else if (bytesAt(h, 0, "COLOR=") && bytesAt(h, 10, "MATERIAL") && h.u8(18) == '=' && h.u8(30) == ' ') {
    id.zUp();
    id.millimetres();
    id.found("OpenSCAD");
  } else if (bytesAt(h, 0, "Rhinoceros Binary STL (")) {
    id.found("Rhino");
    if (h.u8(36) == ')') id.detail(h.data + 24, 11, 20127);
    id.zUp();
    id.millimetres();
  } else if (bytesAt(h, 0, "solid ")) {
    solidHeader(h, id);
  } else if (bytesAt(h, 0, "SketchUp STL ")) {
    id.found("SketchUp");
    id.yUp();
    uint64_t start = 13;
    // Without this mark the unit stays open, and unitFromHeader still gets a chance to find one.
    if (bytesAt(h, 13, ":mm:")) {
      id.millimetres();
      start = 17;
    }
    id.describe(h.data + start, trimmedEnd(h, start, h.size, ' ') - start);
  } else if (id.spaceClaimUnitTag(h.slice(0, firstZero(h, 0)))) {
  } else if (bytesAt(h, 0, "COLOR=") && allZero(h, 10, h.size)) {
    id.found("Autodesk Tinkercad");
    id.colourConvention(stl_colour::redLow);
    id.millimetres();
    id.zUp();
  } else if (bytesAt(h, 0, ">3D Systems - View: ")) {
    id.found("3D Systems VIEW");
    id.describe(h.data + 20, trimmedEnd(h, 20, h.size, ' ') - 20);
  } else if (bytesAt(h, 75, "3DV*")) {
    id.found("unknown (3DV)");
    id.describe(h.data, trimmedEnd(h, 0, 75, ' '));
  } else if (isLetter(h.u8(0)) && bytesAt(h, 1, ":\\")) {
    drivePath(h, id);
  } else if (h.u8(0) == '"') {
    quotedName(h, id);
  }
  return true;
}

// A colour named anywhere in the header: "COLOR=" and three bytes of red, green and blue.
void defaultColour(ByteView h, Identification& id) {
  // Runs whichever rule matched, and the first mark wins. At the last start, 70, the colour bytes
  // are 76 to 78, still inside the header.
  for (uint64_t at = 0; at <= 70; ++at) {
    if (!bytesAt(h, at, "COLOR=")) continue;
    StlMetadata& m = id.metadata();
    for (int c = 0; c < 3; ++c) m.defaultColour[c] = h.u8(at + 6 + c);
    m.defaultColour[3] = 255;
    return;
  }
}

// Clearing bit 0x20 turns lower case into upper, so `upper` must hold capitals only. The caller
// keeps at + length within the header.
bool matchesFolded(ByteView h, uint64_t at, const char* upper, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i)
    if ((h.u8(at + i) & 0xDF) != uint8_t(upper[i])) return false;
  return true;
}

// A unit written as "=inch", "=mm", "=cm" or " inch" somewhere in the header.
void unitFromHeader(ByteView h, Identification& id) {
  // Starts at 1 because the byte before is read, and ends at 75 so that the five bytes of " inch"
  // end at byte 79. The earliest match in the header decides.
  for (uint64_t at = 1; at <= 75; ++at) {
    if (h.u8(at - 1) == '=') {
      // Inches are known in three spellings only, whereas "cm" and "mm" match in any mix of case.
      if (bytesAt(h, at, "INCH") || bytesAt(h, at, "Inch") || bytesAt(h, at, "inch")) return id.unit(0.0254f);
      if (matchesFolded(h, at, "CM", 2)) return id.unit(0.01f);
      if (matchesFolded(h, at, "MM", 2)) return id.millimetres();
    }
    if (bytesAt(h, at, " inch")) return id.unit(0.0254f);
  }
}
}  // namespace

// The order of the steps matters: exporter rules first, then the free-text unit search for
// whatever they left open, and the defaults last, since they would make the unit look known.
void identifyBinaryStl(const StlMesh* mesh, StlMetadata* metadata, DiagnosticSink* sink) {
  *metadata = StlMetadata{};
  metadata->unitScale = __builtin_nanf("");
  // The reset leaves "none", so "unknown" must be set explicitly for headers whose rule says
  // nothing about colours.
  metadata->colourConvention = stl_colour::unknown;
  Identification id(metadata, sink);
  // The rules read fixed offsets up to byte 79, so `source` must point to at least 80 readable
  // bytes. The length is not checked here.
  ByteView h(mesh->source, headerBytes);
  applyRules(h, id, sink);
  defaultColour(h, id);
  if (!id.unitKnown()) unitFromHeader(h, id);
  id.finalDefaults();
}
