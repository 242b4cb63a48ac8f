// The probe's batch run end to end: a temporary tree of real fixtures of every format, with
// the awkward entries a library holds (a FIFO, an unreadable file and folder, links in and out
// of the tree, a dangling link), checked in one run and compared with one run per file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "tests/support/probe_process_posix.h"

namespace fs = std::filesystem;
using probe_process::Launch;
using probe_process::run;

namespace {
// Only text that ends in a newline becomes a line: "a\nb" gives just "a", and empty output gives
// an empty vector. Check the size before calling back() on the result.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// the caller links the file, changes its mode or runs the probe on it.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The depth-first sorted order of a walk: paths compared folder name by folder name.
bool walkOrder(const std::string& a, const std::string& b) {
  // Comparing whole strings would give another order, because '.' and '-' sort before '/'. As
  // strings "a.c" comes before "a/b"; split into names, "a" is less than "a.c", so the content of
  // folder a comes first.
  auto parts = [](const std::string& path) {
    std::vector<std::string> out;
    for (const auto& part : fs::path(path)) out.push_back(part.string());
    return out;
  };
  return parts(a) < parts(b);
}

// For the runs that meet the entries of mode 0. Permission bits do not hold back root, so the
// "Access is denied." expectations depend on the probe running as an ordinary user.
const Launch unprivileged{true, false, false, 120};

// tree/ holds the fixtures of every format under images/ and models/, samples under
// models/deeper/, and the awkward entries at the top.
class BatchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_process::probeIsBuilt()) GTEST_SKIP() << "plimm-probe is not built";
    base = fs::path(::testing::TempDir()) / "plimm-batch";
    // A run that was cut short leaves the closed folder with mode 0, and remove_all, which throws
    // here, could not list it.
    restorePermissions();
    fs::remove_all(base);
    // The probe gets this text as its argument, and the expected paths are built from the same
    // text, so the two can be compared as plain strings.
    tree = (base / "tree").string();
    fs::create_directories(base / "tree" / "models" / "deeper");
    fs::create_directories(base / "tree" / "images");
    const fs::path seeds = fs::path(PLIMM_TEST_DATA) / "fuzz-seeds";
    for (const char* folder : {"bmp", "iff", "pcx", "tim", "sprite", "wad"}) copySeeds(seeds / folder, "images");
    for (const char* folder : {"stl", "vrml", "vrml1", "3ds", "gzip", "loading"}) copySeeds(seeds / folder, "models");
    // The test of the exit status needs a folder in which everything loads. The cube loads without
    // warnings and the tetrahedron with two.
    for (const char* sample : {"cube.wrl", "tetrahedron.stl"}) {
      fs::copy_file(fs::path(PLIMM_TEST_DATA) / "samples" / sample, base / "tree" / "models" / "deeper" / sample);
      files.push_back(tree + "/models/deeper/" + sample);
    }
    writeBytes(base / "tree" / "empty.bin", "");
    writeBytes(base / "tree" / "garbage.bin", std::string(200, 'g'));
    ASSERT_EQ(mkfifo((base / "tree" / "fifo").c_str(), 0644), 0);
    // A copy of a sample that loads, so that only its mode can make it fail.
    fs::copy_file(fs::path(PLIMM_TEST_DATA) / "samples" / "tetrahedron.stl", base / "tree" / "locked.stl");
    fs::create_directory(base / "tree" / "closed");
    // This file is not in the expected list: the walk cannot look into the folder and reports the
    // folder itself as one entry.
    writeBytes(base / "tree" / "closed" / "inner.stl", "solid x\nendsolid x\n");
    writeBytes(base / "outside.stl", "solid x\nendsolid x\n");
    // Link targets are resolved from the folder that holds the link, so this one stays inside the
    // tree and the next one climbs out to base.
    fs::create_symlink("models/deeper/tetrahedron.stl", base / "tree" / "inside-link.stl");
    fs::create_symlink("../outside.stl", base / "tree" / "outside-link.stl");
    // Entering this link would report everything under models/ a second time.
    fs::create_directory_symlink("models", base / "tree" / "folder-link");
    fs::create_symlink("nowhere.wrl", base / "tree" / "dangling.wrl");
    // Modes are taken away last, since inner.stl could not be written into the folder once it is
    // closed.
    chmod((base / "tree" / "locked.stl").c_str(), 0);
    chmod((base / "tree" / "closed").c_str(), 0);
    // outside-link.stl and folder-link are missing here on purpose: the walk must not report them.
    for (const char* name : {"empty.bin", "garbage.bin", "fifo", "locked.stl", "closed", "inside-link.stl", "dangling.wrl"})
      files.push_back(tree + "/" + name);
    // directory_iterator gives no fixed order, and the names above were added as they were made.
    // Sorting lets the tests compare files with the output entry by entry.
    std::sort(files.begin(), files.end(), walkOrder);
  }
  // The modes come back first, or the closed folder could not be emptied. The overload with an
  // error code keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    restorePermissions();
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  // SetUp calls this before the tree exists, so the results of chmod are ignored: a missing path
  // is the normal case on a first run.
  void restorePermissions() {
    chmod((base / "tree" / "locked.stl").c_str(), 0644);
    chmod((base / "tree" / "closed").c_str(), 0755);
  }
  // Copies one level only. A subfolder among the seeds would make copy_file throw, so seed folders
  // have to stay flat.
  void copySeeds(const fs::path& from, const char* to) {
    for (const auto& entry : fs::directory_iterator(from)) {
      if (entry.path().filename() == "README.md") continue;
      fs::path target = base / "tree" / to / entry.path().filename();
      if (fs::exists(target)) continue;  // the same name in two seed folders
      fs::copy_file(entry.path(), target);
      // Reached only for a copy that was made, so a name shared by two seed folders is expected
      // once, just as it exists once in the tree.
      files.push_back(tree + "/" + to + "/" + entry.path().filename().string());
    }
  }
  // The ": " is part of the comparison, so a path does not match a longer one that begins with it.
  // An empty result means that no line names the path, which the check of outside-link.stl relies
  // on.
  std::string lineOf(const std::vector<std::string>& lines, const std::string& path) {
    for (const std::string& line : lines)
      if (line.compare(0, path.size() + 2, path + ": ") == 0) return line;
    return "";
  }

  // Holds the tree and also what must lie outside it, such as outside.stl and the folder of the
  // interrupt test. Removing base clears it all.
  fs::path base;
  std::string tree;
  std::vector<std::string> files;  // every entry the walk must report, in walk order
};

// The JSON line of a file without its "path": what a single --json run prints for it.
std::string withoutPath(const std::string& line, std::string* path) {
  // For {"path":"/t/a","outcome":"loaded"} this sets path to /t/a and returns
  // {"outcome":"loaded"}. The path is taken as written, without undoing JSON escapes, so it equals
  // the real name only if nothing in it needed escaping. A line of another shape gives "" and
  // leaves path untouched.
  const std::string start = "{\"path\":\"";
  if (line.compare(0, start.size(), start) != 0) return "";
  size_t end = line.find("\",", start.size());
  if (end == std::string::npos) return "";
  *path = line.substr(start.size(), end - start.size());
  // Skips the closing quote and the comma but keeps the opening quote of the next field.
  return "{" + line.substr(end + 2);
}
}  // namespace

TEST_F(BatchTree, EveryFileAnswersAsItsSingleRunDoesInWalkOrder) {
  // Four workers can finish files out of order, so the comparison of paths with files at the end
  // also checks that results are put back into walk order.
  probe_process::Run batch = run({"--json", "-r", "-j", "4", tree}, unprivileged);
  EXPECT_EQ(batch.status, 1);  // some fixtures fail on purpose
  std::vector<std::string> lines = linesOf(batch.out);
  std::vector<std::string> paths;
  for (const std::string& line : lines) {
    std::string path;
    std::string fields = withoutPath(line, &path);
    ASSERT_FALSE(fields.empty()) << line;
    paths.push_back(path);
    if (path == tree + "/fifo")  // never opened: a FIFO without a writer would hold the open
      EXPECT_EQ(fields, R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":["The system cannot open the device or file specified. "]})");
    if (path == tree + "/closed") {  // a folder: named alone it is a run of its own
      EXPECT_EQ(fields, R"({"outcome":"failed","class":"none","imageKind":0,"modelKind":0,"diagnostics":["Access is denied. "]})");
      continue;
    }
    probe_process::Run single = run({"--json", path}, unprivileged);
    // linesOf took the newline off the batch line, while the output of the single run still has
    // it.
    EXPECT_EQ(fields + "\n", single.out) << path;
  }
  EXPECT_EQ(paths, files);
  // The closing count goes to standard error, so that standard output stays JSON Lines.
  EXPECT_NE(batch.err.find(std::to_string(files.size()) + " files: "), std::string::npos) << batch.err;
}

TEST_F(BatchTree, OutputDoesNotDependOnTheNumberOfWorkers) {
  // Plain and JSON output are both compared, and the two ways of writing the option, "-j 1" and
  // "-j8", are both used.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-r", "--verbose"}, std::vector<std::string>{"-r", "--json"}}) {
    std::vector<std::string> one = options, eight = options;
    one.insert(one.end(), {"-j", "1", tree});
    eight.insert(eight.end(), {"-j8", tree});
    probe_process::Run a = run(one, unprivileged), b = run(eight, unprivileged);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.status, b.status);
    // Two runs that printed nothing would agree as well, so equality alone proves little.
    EXPECT_FALSE(a.out.empty());
  }
}

TEST_F(BatchTree, PlainLinesAndTheClosingCount) {
  probe_process::Run batch = run({"-r", tree}, unprivileged);
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, "");  // no progress bar on a pipe
  std::vector<std::string> lines = linesOf(batch.out);
  // One line per entry and the closing count, which goes to standard output when --json is not
  // given. The loop below pairs lines[i] with files[i], so a wrong size has to stop the test here.
  ASSERT_EQ(lines.size(), files.size() + 1);
  EXPECT_EQ(lineOf(lines, tree + "/empty.bin"), tree + "/empty.bin: not recognised");
  EXPECT_EQ(lineOf(lines, tree + "/garbage.bin"), tree + "/garbage.bin: not recognised");
  // The system text ends in a space, as the JSON diagnostics show; the plain line drops it.
  EXPECT_EQ(lineOf(lines, tree + "/fifo"), tree + "/fifo: failed: The system cannot open the device or file specified.");
  EXPECT_EQ(lineOf(lines, tree + "/locked.stl"), tree + "/locked.stl: failed: Access is denied.");
  EXPECT_EQ(lineOf(lines, tree + "/closed"), tree + "/closed: failed: Access is denied.");
  EXPECT_EQ(lineOf(lines, tree + "/dangling.wrl"), tree + "/dangling.wrl: failed: The system cannot find the file specified.");
  EXPECT_EQ(lineOf(lines, tree + "/models/deeper/tetrahedron.stl"), tree + "/models/deeper/tetrahedron.stl: loaded, 2 warnings");
  // A link to a file is reported under its own name with the result of its target.
  EXPECT_EQ(lineOf(lines, tree + "/inside-link.stl"), tree + "/inside-link.stl: loaded, 2 warnings");
  EXPECT_EQ(lineOf(lines, tree + "/models/deeper/cube.wrl"), tree + "/models/deeper/cube.wrl: loaded");
  EXPECT_EQ(lineOf(lines, tree + "/outside-link.stl"), "");  // leads out of the tree
  EXPECT_EQ(batch.out.find("folder-link"), std::string::npos);  // linked folders are not entered

  // Each failure names the first error line of its single run; the count adds the lines up.
  uint64_t loaded = 0, warned = 0, failed = 0, unrecognised = 0;
  // Stops before the last line, which is the closing count and belongs to no file.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Cuts off the path and the ": ", so "<path>: not recognised" becomes "not recognised".
    std::string rest = line.substr(files[i].size() + 2);
    if (rest.compare(0, 6, "loaded") == 0) {
      ++loaded;
      // Adds one per file, not per warning: "loaded, 2 warnings" raises warned by 1, and the file
      // stays counted in loaded too.
      warned += rest != "loaded";
    } else if (rest == "not recognised") {
      ++unrecognised;
    } else {
      ASSERT_EQ(rest.compare(0, 8, "failed: "), 0) << line;
      ++failed;
      if (files[i] == tree + "/closed") continue;  // a folder: asserted above
      probe_process::Run single = run({files[i]}, unprivileged);
      std::vector<std::string> singleLines = linesOf(single.out);
      std::string reason = rest.substr(8);
      bool named = false;
      // Compares only the beginning, because the line of the single run may still have the
      // trailing space that the batch line lost.
      for (const std::string& s : singleLines) named |= s.compare(0, reason.size(), reason) == 0;
      EXPECT_TRUE(named) << line << "\n" << single.out;
    }
  }
  // Totals made only of zeros would match as well, so the tree must really yield loaded files and
  // warnings.
  EXPECT_GT(loaded, 0u);
  EXPECT_GT(warned, 0u);
  EXPECT_EQ(lines.back(), std::to_string(files.size()) + " files: " + std::to_string(loaded) + " loaded (" +
                              std::to_string(warned) + " with warnings), " + std::to_string(failed) + " failed, " +
                              std::to_string(unrecognised) + " not recognised");
}

TEST_F(BatchTree, VerboseAddsTheDiagnosticsUnderTheirFile) {
  std::string file = tree + "/models/deeper/tetrahedron.stl";
  // The files are named against walk order, where empty.bin would come before models/. The
  // expected text keeps the order of the arguments.
  probe_process::Run batch = run({"--verbose", file, tree + "/empty.bin"});
  probe_process::Run single = run({file});
  std::string expected = file + ": loaded, 2 warnings\n";
  // The success line of the single run is left out, as ": loaded" already says it; its other lines
  // follow indented by two spaces.
  for (const std::string& line : linesOf(single.out))
    if (line != "file loaded successfully") expected += "  " + line + "\n";
  expected += tree + "/empty.bin: not recognised\n";
  expected += "2 files: 1 loaded (1 with warnings), 0 failed, 1 not recognised\n";
  EXPECT_EQ(batch.out, expected);
  EXPECT_EQ(batch.status, 1);
}

TEST_F(BatchTree, AFolderWithoutMinusRIsItsOwnFilesOnly) {
  probe_process::Run batch = run({tree}, unprivileged);
  std::vector<std::string> lines = linesOf(batch.out);
  std::vector<std::string> expected;
  // The search starts behind the slash that follows the tree, so a further slash means a file in a
  // subfolder: "/fifo" stays, "/models/deeper/cube.wrl" goes.
  for (const std::string& file : files)  // folders below are left out, readable or not
    if (file.find('/', tree.size() + 1) == std::string::npos && file != tree + "/closed") expected.push_back(file);
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].compare(0, expected[i].size() + 2, expected[i] + ": "), 0) << lines[i];
}

TEST_F(BatchTree, ExitStatusSaysWhetherEveryFileLoaded) {
  probe_process::Run deeper = run({tree + "/models/deeper"});
  // Warnings do not spoil the status: the tetrahedron has two, and the run still ends with 0.
  EXPECT_EQ(deeper.status, 0) << deeper.out;
  EXPECT_EQ(linesOf(deeper.out).back(), "2 files: 2 loaded (1 with warnings), 0 failed, 0 not recognised");
  probe_process::Run two = run({"-j", "2", tree + "/models/deeper/cube.wrl", tree + "/models/deeper/tetrahedron.stl"});
  EXPECT_EQ(two.status, 0);
  // Two named files already make a batch, so a closing count follows their two lines.
  EXPECT_EQ(linesOf(two.out).size(), 3u);
  // A worker count of zero, missing or not a number, options for one file used with a folder or
  // two inputs, and -r without a path. The first element spells out its type so that the type of
  // the list can be deduced.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"-j", "0", tree}, {"-j"}, {"-jx", tree}, {"--page", "0", "--out", "x.bmp", tree},
        {"--render", "x.bmp", tree, tree}, {"-r"}})
    EXPECT_EQ(run(usage).status, 2) << usage[0];
}

TEST_F(BatchTree, ProgressBarOnlyWhenStandardErrorIsATerminal) {
  probe_process::Run piped = run({"-r", tree + "/models"});
  EXPECT_EQ(piped.err, "");
  Launch terminal;
  terminal.errorOnTerminal = true;
  probe_process::Run shown = run({"-r", tree + "/models"}, terminal);
  // The bar must leave standard output unchanged, byte for byte.
  EXPECT_EQ(shown.out, piped.out);
  EXPECT_NE(shown.err.find(" files "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("MB/s"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" left"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find('\r'), std::string::npos);
  EXPECT_EQ(shown.err.back(), '\r');  // the bar is taken away at the end
}

namespace {
// A VRML face set of about a megabyte: a few milliseconds of parsing each time.
std::string largeVrml() {
  std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n";
  constexpr int columns = 300;
  for (int y = 0; y < columns; ++y)
    for (int x = 0; x < columns; ++x) text += std::to_string(x) + " " + std::to_string(y) + " 0.25,\n";
  text += "] }\ncoordIndex [\n";
  for (int y = 0; y + 1 < columns; ++y)
    for (int x = 0; x + 1 < columns; ++x) {
      // Points were written row by row, so (x, y) has the index y * 300 + x. For x = 2, y = 1 the
      // triangle is 302, 303, 603. Both loops stop one short of the edge, so the largest index is
      // 89999, the last of the 90000 points.
      int a = y * columns + x;
      text += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + columns + 1) + " -1,\n";
    }
  return text + "] } }\n";
}
}  // namespace

TEST_F(BatchTree, InterruptStopsCleanlyWithTheCountSoFar) {
  fs::path slow = base / "slow";
  fs::create_directory(slow);
  writeBytes(slow / "000.wrl", largeVrml());
  constexpr int copies = 150;  // hard links: one file's bytes, many names
  // Starts at 1 because 000.wrl is the file that the others link to.
  for (int i = 1; i < copies; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.wrl", i);
    fs::create_hard_link(slow / "000.wrl", slow / name);
  }
  Launch interrupt;
  interrupt.interruptAfterFirstLine = true;
  // A single worker and 150 files leave plenty to do when the interrupt arrives after the first
  // line.
  probe_process::Run stopped = run({"-j", "1", slow.string()}, interrupt);
  EXPECT_EQ(stopped.status, 1);
  std::vector<std::string> lines = linesOf(stopped.out);
  // At least one file line and the closing count, so that back() is valid and checked is not zero.
  ASSERT_GE(lines.size(), 2u);
  size_t checked = lines.size() - 1;
  // If all 150 were checked, the interrupt came too late or did nothing.
  EXPECT_LT(checked, size_t(copies));
  // The closing count covers just the files whose lines were printed, and says "file" when there
  // is one.
  EXPECT_EQ(lines.back(), std::to_string(checked) + (checked == 1 ? " file: " : " files: ") + std::to_string(checked) +
                              " loaded (0 with warnings), 0 failed, 0 not recognised");
  EXPECT_NE(stopped.err.find("interrupted"), std::string::npos) << stopped.err;
}
