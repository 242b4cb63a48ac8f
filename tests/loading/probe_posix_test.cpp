// The probe program end to end: its output and exit status for files whose load outcome is
// known. The probe sits beside this test program in the same bin/ folder.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/deflate_writer.h"
#include "tests/support/probe_runner_posix.h"
#include "tests/support/test_files.h"

namespace {
using test_support::ProbeRun;
using test_support::runProbe;

// A scratch file for the probe, as a quoted shell argument.
std::string writeFile(const char* name, const std::string& bytes) {
  // Single quotes make the shell pass the bytes through unchanged, including those above 127. The
  // path itself must not contain a single quote.
  return "'" + test_support::scratchFile(std::string("plimm-probe-") + name, bytes) + "'";
}

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::probeIsBuilt()) GTEST_SKIP() << "plimm-probe is not built";
  }
};
}  // namespace

TEST_F(Probe, OutcomesOfFilesThatDoNotLoad) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, since the content may hold zero bytes, as long.lmp
    // does.
    std::string bytes;
    const char* text;
    const char* json;
  };
  // Each case just misses a format or has none. short.wrl has its header line without the newline,
  // and long.lmp is one byte longer than the screen that loads in RawScreenLoads. A file that is
  // not recognised prints nothing in plain mode, so only the status tells.
  const Case cases[] = {
      {"empty.bin", "", "", R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":[]})"},
      {"garbage.bin", std::string(200, 'g'), "",
       R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":[]})"},
      {"short.wrl", "#VRML V2.0 utf8", "",
       R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":[]})"},
      {"long.lmp", "war " + std::string(64769, '\0'), "",
       R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":[]})"},
  };
  for (const Case& c : cases) {
    std::string path = writeFile(c.name, c.bytes);
    ProbeRun text = runProbe(path);
    EXPECT_EQ(text.status, 1) << c.name;
    EXPECT_EQ(text.out, c.text) << c.name;
    ProbeRun json = runProbe("--json " + path);
    EXPECT_EQ(json.status, 1) << c.name;
    EXPECT_EQ(json.out, std::string(c.json) + "\n") << c.name;
  }
}

TEST_F(Probe, MissingFileShowsTheSystemText) {
  std::string path = std::string(::testing::TempDir()) + "plimm-probe-none.bin";
  // A file left under this name would be opened and spoil the test. If there is none, remove
  // simply fails.
  std::remove(path.c_str());
  ProbeRun text = runProbe("'" + path + "'");
  EXPECT_EQ(text.status, 1);
  // The space before the newline belongs to the system text.
  EXPECT_EQ(text.out, "The system cannot find the file specified. \n");
  ProbeRun json = runProbe("--json '" + path + "'");
  EXPECT_EQ(json.out,
            R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":["The system cannot find the file specified. "]})"
            "\n");
}

TEST_F(Probe, DetectionNumbersOfTinyModels) {
  std::string threeDs = "MM";
  // The length is given because the literal holds zero bytes; without it only the first byte would
  // be added. Together with "MM" this is a 3DS main chunk of six bytes, whose size field, low byte
  // first, says 6.
  threeDs += std::string("\x06\x00\x00\x00", 4);
  ProbeRun json = runProbe("--json " + writeFile("tiny.3ds", threeDs));
  EXPECT_NE(json.out.find(R"("modelKind":6)"), std::string::npos) << json.out;
  // With the extra byte the file has seven bytes while the chunk still says 6, so it no longer
  // counts as a 3DS model.
  json = runProbe("--json " + writeFile("mismatch.3ds", threeDs + "x"));
  EXPECT_NE(json.out.find(R"("modelKind":0)"), std::string::npos) << json.out;
  json = runProbe("--json " + writeFile("v1.wrl", "#VRML V1.0 ascii\n"));
  EXPECT_NE(json.out.find(R"("modelKind":2)"), std::string::npos) << json.out;
}

TEST_F(Probe, CompressedFilesShowTheKindsOfTheirContent) {
  std::vector<uint8_t> gz = deflate_writer::gzip("#VRML V2.0 utf8\nShape { geometry Box {} }\n", deflate_writer::Block::fixed);
  ProbeRun json = runProbe("--json " + writeFile("box.wrz", std::string(gz.begin(), gz.end())));
  EXPECT_EQ(json.status, 0);
  // rfind with position 0 can match only at the very start, so this checks a prefix and leaves the
  // later fields open.
  EXPECT_EQ(json.out.rfind(R"({"outcome":"loaded","class":"model","imageKind":0,"modelKind":3,"compressed":true,)", 0), 0u)
      << json.out;
  // The last byte of a gzip file belongs to its trailer. The compressed data is still complete, so
  // the error has to name the trailer.
  gz.resize(gz.size() - 1);
  ProbeRun text = runProbe(writeFile("cut.wrz", std::string(gz.begin(), gz.end())));
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "GZIP error: unexpected end of file in trailer; aborting\n");
}

TEST_F(Probe, RawScreenLoads) {
  std::string path = writeFile("screen.lmp", "war " + std::string(64768, '\0'));
  ProbeRun text = runProbe(path);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "file loaded successfully\n");
  ProbeRun json = runProbe("--json " + path);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind(R"({"outcome":"loaded","class":"image","imageKind":2,"modelKind":0,"diagnostics":[])", 0), 0u)
      << json.out;
}

// File names are UTF-8 bytes on Linux: the probe opens them by those bytes whatever the
// caller's locale says, with none set at all or with the 7-bit "C" locale.
// A name that is not valid UTF-8 (a Latin-1 byte) is opened by its bytes too.
TEST_F(Probe, NonAsciiNamesOpenWhateverTheLocale) {
  // A hex escape goes on for as long as hex digits follow. Here another escape, '-' or '.' ends
  // each one; a letter from a to f straight after would be read as part of it.
  std::string utf8 = writeFile("\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C-caf\xC3\xA9.lmp",
                               "war " + std::string(64768, '\0'));
  std::string latin1 = writeFile("caf\xE9.lmp", "war " + std::string(64768, '\0'));
  // LC_ALL overrides LC_CTYPE and LANG, so setting it alone is enough for the second case, while
  // the first has to unset each of them.
  for (const char* environment : {"env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE", "env -u LANG LC_ALL=C"})
  for (const std::string& path : {utf8, latin1}) {
    // Built by hand because env has to stand before the program. The path already has its quotes
    // from writeFile. Standard error is joined in, so a stray message there fails the comparison
    // below.
    std::string command = std::string(environment) + " '" + test_support::probePath() + "' " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Called after the output has been read to its end. It waits for the shell and returns a wait
    // status, in which WEXITSTATUS has a meaning only if WIFEXITED holds.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << environment << " " << path;
    EXPECT_EQ(out, "file loaded successfully\n") << environment << " " << path;
  }
}

// A wrong command line gives 2, which keeps it apart from the 1 of a file that does not load.
TEST_F(Probe, UsageErrorsAndHelp) {
  EXPECT_EQ(runProbe("").status, 2);
  EXPECT_EQ(runProbe("--frobnicate x").status, 2);
  EXPECT_EQ(runProbe("-j 0 a b").status, 2);
  EXPECT_EQ(runProbe("--page 0 --out x.bmp a b").status, 2);  // one file's options with several
  // A page number without --out is refused, and so is a page that is not a number.
  EXPECT_EQ(runProbe("--page 1 x").status, 2);
  EXPECT_EQ(runProbe("--page x --out y z").status, 2);
  EXPECT_EQ(runProbe("--render out.bmp --size 0x10 z").status, 2);
  ProbeRun help = runProbe("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: plimm-probe"), std::string::npos);
  // The help quotes the success line, so a change to that wording has to be made there too.
  EXPECT_NE(help.out.find("file loaded successfully"), std::string::npos);
}

// The tree and the textures list as the panes show them: the 3DS root has no name of its own.
TEST_F(Probe, ThreeDsTreeAndTextures) {
  ProbeRun json = runProbe("--json '" + std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/3ds/textured-quad.3ds'");
  EXPECT_EQ(json.status, 0);
  // The delimiter j is needed because the text contains )" after (Unnamed, which would end a plain
  // raw string there. The closing brace at the end also checks that textures is the last field.
  EXPECT_NE(json.out.find(R"j("tree":{"label":"(Unnamed)","visible":true,"children":[{"label":"Quad","visible":true}]},)j"
                          R"j("textures":["bump.bmp"]})j"),
            std::string::npos)
      << json.out;
}
