// Real STL files written by other programs: each loads with the diagnostics its exporter's
// fingerprints give, and its triangle count agrees with assimp's and admesh's where they are
// installed and read the file. Skips when the corpus folder is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/stl/stl_model.h"
#include "formats/stl/stl_summary.h"
#include "loading/detect.h"
#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "tests/support/test_files.h"

namespace {
namespace fs = std::filesystem;
// Sends STL files through detection and loading, then checks the counts and messages that come
// out. load() does this for one file in a private arena and returns plain results, while keepText
// collects the finished message texts during the load. The first test compares the counts with
// external tools run through toolCount, where -1 means there is nothing to compare. The second
// needs no tools and holds chosen files to fixed counts and exact messages.
const fs::path folderStl = fs::path(PLIMM_CORPUS) / "models" / "assimp" / "STL";

std::string contents(const fs::path& path) { return test_support::fileText(path.string()); }

// The first number after `label` in a tool's output, or -1 when the tool is absent or silent.
int64_t toolCount(const char* tool, const std::string& arguments, const char* format) {
#ifdef _WIN32
  return -1;
#else
  if (!fs::exists(tool)) return -1;
  std::string command = std::string(tool) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  long long count = -1;
  // sscanf matches the format from the start of each line, so unrelated lines leave count at -1
  // and reading goes on until the first match or the end of the output.
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, format, &count) == 1) break;
  pclose(pipe);
  return count;
#endif
}
int64_t assimpFaces(const fs::path& p) { return toolCount("/usr/bin/assimp", "info '" + p.string() + "' -r", "Faces: %lld"); }
int64_t admeshFacets(const fs::path& p) {
  // A blank in a scanf format matches any run of blanks, so the label is still found when the tool
  // pads it before the colon.
  return toolCount("/usr/bin/admesh", "'" + p.string() + "'", "Number of facets : %lld");
}

struct Lines {
  std::vector<std::string> texts;
};
// For this one code the argument carries the address of zero-terminated UTF-16 text, so other
// codes must return before the cast. The text is copied at once, with each unit from 128 up turned
// into '?'.
uint64_t keepText(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code != diag::finishedText) return 1;
  std::string narrow;
  for (const char16_t* p = reinterpret_cast<const char16_t*>(argument); *p; ++p) narrow += char(*p < 128 ? *p : '?');
  static_cast<Lines*>(context)->texts.push_back(narrow);
  return 1;
}

struct Loaded {
  bool ok = false;
  ModelKind kind = 0;
  StlCounts counts{};
  std::vector<std::string> lines;
};

// The sink needs the file's byte range before loading starts, and bytes must outlive the call
// because only pointers into it are passed on.
Loaded load(const std::string& bytes) {
  Loaded out;
  Lines lines;
  FormattingSink sink;
  formattingSinkInit(&sink, &lines, keepText);
  const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data());
  formattingSinkSetText(&sink, first, first + bytes.size());
  Arena arena = arenaCreate();
  ModelRecord record{};
  out.kind = detectModelKind(first, bytes.size(), bytes.size());
  out.ok = loadModel(&record, out.kind, first, first + bytes.size(), arena, &sink.head);
  // Counting has to come before arenaDestroy, since the model is loaded into that arena. After a
  // failed load the counts stay zero.
  if (out.ok) out.counts = countStlModel(record.stl);
  arenaDestroy(arena);
  out.lines = lines.texts;
  return out;
}

TEST(CorpusStl, RealFilesLoadWithOtherReadersTriangleCounts) {
  if (!fs::is_directory(folderStl)) GTEST_SKIP() << "no corpus at " << folderStl;
  uint32_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderStl)) {
    const fs::path& path = entry.path();
    Loaded loaded = load(contents(path));
    ++files;
    ASSERT_TRUE(loaded.ok) << path;
    EXPECT_TRUE(loaded.kind == model_kind::asciiStl || loaded.kind == model_kind::binaryStl) << path;
    EXPECT_GT(loaded.counts.triangles, 0u) << path;
    // Corners are counted per triangle without sharing: 1368 triangles must give 4104 vertices.
    EXPECT_EQ(loaded.counts.vertices, 3 * loaded.counts.triangles);
    int64_t assimp = assimpFaces(path);
    if (assimp >= 0) {
      EXPECT_EQ(int64_t(loaded.counts.triangles), assimp) << path << " (assimp)";
    }
    // admesh reads one solid per file and refuses files of several.
    int64_t admesh = loaded.counts.parts == 1 ? admeshFacets(path) : -1;
    if (admesh >= 0) {
      EXPECT_EQ(int64_t(loaded.counts.triangles), admesh) << path << " (admesh)";
    }
  }
  // An empty folder would run no checks in the loop and pass, so a minimum number of files is
  // required.
  EXPECT_GE(files, 9u);
}

TEST(CorpusStl, ExportersAndSolidsOfKnownFiles) {
  struct Known {
    const char* file;
    uint32_t parts;
    uint64_t triangles;
    std::vector<std::string> lines;
  };
  // A solid without triangles still counts as a part, hence 2 parts but 1 triangle for the file
  // with the empty solid.
  const Known known[] = {
      {"3DSMaxExport.STL", 1, 2000, {"STL info: written by Autodesk 3ds Max"}},
      {"Spider_binary.stl", 1, 1368, {"STL info: written by Caligari's trueSpace"}},
      {"Wuson.stl", 1, 3732,
       {"STL info: written by Blender", "STL info: written to \"j:\\Programmieren\\ASSIMP\\assimp3\\trunk\\test\\STL\\W\"",
        "STL warning: unknown unit; assuming millimeters"}},
      {"triangle_with_empty_solid.stl", 2, 1,
       {"STL warning: missing name after 'endsolid'", "STL warning: missing name after 'endsolid'",
        "STL warning: unknown coordinate space; assuming Z up", "STL warning: unknown unit; assuming millimeters"}},
      {"triangle_with_two_solids.stl", 2, 2,
       {"STL warning: missing name after 'endsolid'", "STL warning: missing name after 'endsolid'",
        "STL warning: unknown coordinate space; assuming Z up", "STL warning: unknown unit; assuming millimeters"}},
  };
  if (!fs::is_directory(folderStl)) GTEST_SKIP() << "no corpus at " << folderStl;
  for (const Known& k : known) {
    Loaded loaded = load(contents(folderStl / k.file));
    ASSERT_TRUE(loaded.ok) << k.file;
    EXPECT_EQ(loaded.counts.parts, k.parts) << k.file;
    // The model has one node more than it has solids, so two solids give three nodes.
    EXPECT_EQ(loaded.counts.nodes, k.parts + 1u) << k.file;
    EXPECT_EQ(loaded.counts.triangles, k.triangles) << k.file;
    // Whole lists are compared: an extra, lost or reordered message fails the test.
    EXPECT_EQ(loaded.lines, k.lines) << k.file;
  }
}
}  // namespace
