// Every code the program declares has its line in the catalogue. The code headers are read
// as text, so a code added without a message is found here without a
// list to keep up to date; the codes that have no text on purpose are named with the reason.
#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "formats/images/bmp_codes.h"
#include "formats/images/games/pcx_tim_codes.h"
#include "loading/formatting_sink.h"
#include "render/render_codes.h"
#include "tests/support/formatted_lines.h"
#include "tests/support/test_files.h"

namespace {

struct DeclaredCode {
  std::string header, name;
  DiagnosticCode code;
};

// Every code declared by a "...codes.h" header of the program's folders: each statement that
// declares DiagnosticCode constants, with every "name = 0x...u" in it.
std::vector<DeclaredCode> declaredCodes() {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(PLIMM_TEST_DATA).parent_path();
  const std::regex declaration(R"((\w+)\s*=\s*(0x[0-9A-Fa-f]{8})u)");
  std::vector<DeclaredCode> out;
  for (const char* folder : {"foundation", "formats", "mesh", "render", "viewer", "thumbnails"}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder, error)) {
      std::string name = entry.path().filename().string();
      if (name.size() < 7 || name.compare(name.size() - 7, 7, "codes.h") != 0) continue;
      std::string text = test_support::fileText(entry.path().string());
      std::string header = fs::relative(entry.path(), root).generic_string();
      for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string statement = text.substr(start, end - start);
        if (statement.find("constexpr DiagnosticCode") == std::string::npos) continue;
        for (std::sregex_iterator m(statement.begin(), statement.end(), declaration), last; m != last; ++m)
          out.push_back({header, (*m)[1], DiagnosticCode(std::stoul((*m)[2], nullptr, 16))});
      }
    }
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
    default: return "";  // the viewer's own and Direct3D's lines have several beginnings
  }
}

}  // namespace

TEST(Catalogue, EveryDeclaredCodeHasALine) {
  // The icon directory's codes have no texts (the viewer shows them as unknown), and neither
  // have the PCX decoder's note of data after the pixels and the renderer's note of compute
  // support on 10.x devices.
  const std::set<DiagnosticCode> withoutText = {
      icon_code::fileTooShort,  icon_code::directoryBeyondEnd, icon_code::reservedNotZero,
      icon_code::hotspotOutside, icon_code::badPlanes,         icon_code::badBitCount,
      icon_code::badDataOffset, icon_code::badDataSize,        icon_code::noEntries,
      pcx_code::dataAfterPixels, render_code::computeOn10x,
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
