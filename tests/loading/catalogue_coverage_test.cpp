// Every code the readers and the mesh conversion declare has its line in the catalogue. The
// code headers are read as text, so a code added without a message is found here without a
// list to keep up to date; the codes that have no text on purpose are named with the reason.
#include <gtest/gtest.h>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "formats/images/bmp_codes.h"
#include "formats/images/games/pcx_tim_codes.h"
#include "loading/formatting_sink.h"
#include "tests/support/formatted_lines.h"
#include "tests/support/test_files.h"

namespace {

struct DeclaredCode {
  std::string header, name;
  DiagnosticCode code;
};

// Every "name = 0x...u" of the code headers.
std::vector<DeclaredCode> declaredCodes() {
  const char* const headers[] = {
      "formats/images/bmp_codes.h", "formats/images/games/iff_codes.h",  "formats/images/games/pcx_tim_codes.h",
      "formats/images/games/wad_sprite_codes.h", "formats/stl/stl_codes.h", "formats/vrml/vrml_codes.h",
      "formats/vrml/vrml1_codes.h", "mesh/mesh_codes.h",           "mesh/vrml1_mesh_codes.h",
  };
  const std::regex declaration(R"((\w+)\s*=\s*(0x[0-9A-Fa-f]{8})u)");
  std::vector<DeclaredCode> out;
  for (const char* header : headers) {
    std::string text = test_support::fileText(std::string(PLIMM_TEST_DATA) + "/../" + header);
    EXPECT_FALSE(text.empty()) << header;
    for (std::sregex_iterator m(text.begin(), text.end(), declaration), end; m != end; ++m)
      out.push_back({header, (*m)[1], DiagnosticCode(std::stoul((*m)[2], nullptr, 16))});
  }
  return out;
}

// The line of a code with an argument that points at zeros, which reads as an empty text, an
// empty coded text or zero bytes, whatever the code takes.
std::u16string lineOf(DiagnosticCode code) {
  alignas(8) static const uint8_t zeros[256] = {};
  formatted_lines::Lines lines;
  FormattingSink sink;
  formattingSinkInit(&sink, &lines, formatted_lines::keepText);
  formatDiagnostic(&sink, code, argumentOf(zeros), nullptr);
  return lines.texts.size() == 1 ? lines.texts[0] : u"(no line)";
}

// The start of every line of a family: the format's name.
std::string familyPrefix(DiagnosticCode code) {
  switch (diag::familyOf(code)) {
    case 0x0: case 0x1: return "BMP ";
    case 0x4: case 0x5: return "IFF ";
    case 0x6: return "PCX ";
    case 0x7: return "SPR ";
    case 0x8: return (code & 0xFF) < 0x80 ? "STL " : "VRML ";
    case 0x9: return "TIM ";
    case 0xA: return "WAD ";
    case 0xF: return "DID SPR ";
    default: return "?";
  }
}

}  // namespace

TEST(Catalogue, EveryDeclaredCodeHasALine) {
  // The icon directory's codes have no texts (the viewer shows them as unknown), and the PCX
  // decoder's note of data after the pixels has no row either.
  const std::set<DiagnosticCode> withoutText = {
      icon_code::fileTooShort, icon_code::directoryBeyondEnd, icon_code::reservedNotZero,
      icon_code::hotspotOutside, icon_code::badPlanes, icon_code::badBitCount,
      icon_code::badDataOffset, icon_code::badDataSize, icon_code::noEntries, pcx_code::dataAfterPixels,
  };
  std::vector<DeclaredCode> codes = declaredCodes();
  EXPECT_GT(codes.size(), 250u);  // the headers were found and read
  for (const DeclaredCode& c : codes) {
    std::u16string wide = lineOf(c.code);
    std::string line(wide.begin(), wide.end());
    bool shown = line != "<unknown>" && line != "(no line)" && !line.empty();
    EXPECT_EQ(shown, !withoutText.count(c.code))
        << c.header << ": " << c.name << " " << std::hex << c.code << " gives \"" << line << "\"";
    if (shown) {
      EXPECT_EQ(line.rfind(familyPrefix(c.code), 0), 0u) << c.name << " " << std::hex << c.code << ": " << line;
    }
  }
}
