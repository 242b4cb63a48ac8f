// The outline the panes show: labels, the node tree of every model kind with kinds, links and
// initial visibility, the textures list texts and the pages list lines.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "formats/images/image.h"
#include "loading/load.h"
#include "loading/outline.h"
#include "mesh/mesh_scene.h"
#include "tests/support/test_files.h"

namespace {
// The pointer holds while the string lives unchanged, so callers pass strings that outlast the
// load.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string fileBytes(const std::string& relative) {
  return test_support::fileText(std::string(PLIMM_TEST_DATA) + "/" + relative);
}

// Takes the label by its length and checks that a zero follows, so comparisons made through it
// test the terminator too.
std::u16string textOf(OutlineText text) {
  EXPECT_EQ(text.text[text.length], u'\0') << "labels are zero-terminated";
  return std::u16string(text.text, text.length);
}

// A model loaded from bytes with its outline; the bytes stay alive beside it, as a mapped file.
struct Outlined {
  std::string bytes;
  Arena arena = arenaCreate();
  ModelRecord record{};
  ModelOutline outline{};
  // Kept apart from built so that a test can tell a failed load from a failed outline; after a
  // failed load no outline is tried and built stays false.
  bool loaded = false;
  bool built = false;

  // The file is moved into the member first and the pointers are taken from the member, because
  // those of the parameter would be stale once the constructor ends.
  Outlined(std::string file, const char16_t* path = nullptr) : bytes(std::move(file)) {
    // model_kind::none leaves it to loadModel to find the kind from the bytes, so one helper
    // serves VRML, STL and 3DS.
    loaded = loadModel(&record, model_kind::none, bytesOf(bytes), bytesOf(bytes) + bytes.size(), arena, nullptr);
    if (loaded) built = buildModelOutline(&record, path, arena, &outline, nullptr);
  }
  ~Outlined() {
    // A 3DS model brings an arena of its own through the record, and after a successful load it is
    // the caller's to destroy. The null check covers models without one.
    if (loaded && record.modelArena) arenaDestroy(record.modelArena);
    arenaDestroy(arena);
  }
};

// The tree depth first from the root as "label kind visibility (children)": kind g, s or l
// (group, shape, level of detail), visibility + or -. Checks on the way that every child
// names its parent and that the walk meets the nodes in the order of their numbers.
std::u16string treeOf(const ModelOutline& outline) {
  // Without nodes there is no nodes[0] to start from.
  if (outline.nodeCount == 0) return u"";
  std::u16string out;
  uint32_t expected = 0;
  // A lambda cannot name itself, so it is handed to itself as the first argument. The counter is
  // shared by the nested calls and goes up by one per visit. For a root with children A and C,
  // where A holds B, the walk must meet root 0, A 1, B 2 and C 3.
  auto walk = [&](auto& self, uint32_t n) -> void {
    const OutlineNode& node = outline.nodes[n];
    EXPECT_EQ(n, expected++) << "pre-order numbering";
    out += textOf(node.label);
    out += u' ';
    out += node.kind == outlineGroup ? u'g' : node.kind == outlineShape ? u's' : u'l';
    out += node.visible ? u'+' : u'-';
    if (node.childCount == 0) return;
    out += u" (";
    for (uint32_t c = 0; c < node.childCount; ++c) {
      if (c) out += u", ";
      EXPECT_EQ(outline.nodes[node.children[c]].parent, n);
      self(self, node.children[c]);
    }
    out += u')';
  };
  EXPECT_EQ(outline.nodes[0].parent, outlineNoNode);
  walk(walk, 0);
  // A node that no child list mentions would leave the counter short of nodeCount.
  EXPECT_EQ(expected, outline.nodeCount) << "every node hangs from the root";
  return out;
}

std::vector<std::u16string> texturesOf(const ModelOutline& outline) {
  std::vector<std::u16string> out;
  for (uint32_t i = 0; i < outline.textureCount; ++i) out.push_back(textOf(outline.textures[i]));
  return out;
}

// One triangle in ASCII STL, enough to give a solid some geometry.
std::string facet() { return "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"; }
}  // namespace

TEST(Outline, LabelsFromBytesShowControlCharactersAndNameTheEmpty) {
  struct Case {
    std::string bytes;
    uint32_t codePage;
    std::u16string label;
  };
  // A control byte below 0x20 shows as U+2400 plus its value, so a line feed, 0x0A, becomes
  // U+240A; 0x7F has its own sign, U+2421. The "nul" case needs its length of 5, or the
  // std::string would stop at the zero byte.
  const Case cases[] = {
      {"", 0, u"(Unnamed)"},
      {"cube", 0, u"cube"},
      {"two\nlines\ttab\r", 0, u"two\u240Alines\u2409tab\u240D"},
      {std::string("nul\0x", 5), 20127, u"nul\u2400x"},
      {"del\x7F", 0, u"del\u2421"},
      {"caf\xC3\xA9", 0, u"caf\u00E9"},                                          // well-formed UTF-8
      {"\xCF\xF0\xE8\xE2\xE5\xF2", 0, u"\u041F\u0440\u0438\u0432\u0435\u0442"},  // Windows-1251 bytes
      {"caf\xE9", 0, u"caf\u00E9"},                                              // else the ANSI code page (1252 here)
      {"\x1F", 65001, u"\u241F"},
  };
  for (const Case& c : cases) {
    std::u16string out(treeLabelCapacity(c.bytes.size()), u'\0');
    // The arguments, out.data() and out.size() among them, are evaluated before resize() runs. The
    // label is thus written into the full buffer, and the string is then cut to the returned
    // length.
    out.resize(treeLabelFromBytes(bytesOf(c.bytes), uint32_t(c.bytes.size()), c.codePage, out.data(), uint32_t(out.size())));
    EXPECT_EQ(out, c.label) << c.bytes;
  }
  char16_t out[16];
  EXPECT_EQ(treeLabelFromUtf16(u"a\u000Ab", 3, out, 16), 3u);
  EXPECT_EQ(std::u16string(out, 3), u"a\u240Ab");
  // Empty input gives the placeholder, whose nine characters are counted without a closing zero.
  EXPECT_EQ(treeLabelFromUtf16(u"", 0, out, 16), 9u);
  EXPECT_EQ(std::u16string(out, 9), u"(Unnamed)");
  // Either slash ends a folder name and the last one decides, so a path may mix both kinds. A path
  // without a slash is the file name itself.
  EXPECT_EQ(std::u16string(fileNameOfPath(u"C:\\models/dir\\part.stl")), u"part.stl");
  EXPECT_EQ(std::u16string(fileNameOfPath(u"plain.stl")), u"plain.stl");
}

// One scene node per case: the title wins over the DEF name, the DEF name over the information
// text; a VRML 1.0 scene (code page 0) decodes with the ANSI code page, not from the bytes.
TEST(Outline, SceneNodeLabelsTakeTitleElseDefNameElseInfo) {
  struct Case {
    const char* title;
    const char* name;
    const char* info;
    uint32_t codePage;
    std::u16string label;
  };
  // The last row holds the same six bytes that LabelsFromBytes decodes as Cyrillic with code page
  // 0. In a scene, 0 has to give six Latin letters instead, so the outline must not pass that 0 on
  // as it stands.
  const Case cases[] = {
      {"Title", "Def", "Info", 65001, u"Title"},
      {"", "Def", "Info", 65001, u"Def"},
      {"", "", "Info", 65001, u"Info"},
      {"", "", "", 65001, u"(Unnamed)"},
      {"", "tab\there", "", 65001, u"tab\u2409here"},
      {"caf\xC3\xA9", "", "", 65001, u"caf\u00E9"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "", "", 0, u"\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2"},
  };
  for (const Case& c : cases) {
    // The scene is put together by hand from locals, which keeps the parsers out and lets each row
    // set the three texts freely. Its one node is also the root.
    MeshNode node{};
    node.kind = meshNodeShape;
    // The node is a hidden shape, and the checks at the end expect kind and visibility to reach
    // the outline unchanged.
    node.visible = 0;
    node.name = MeshString{c.name, std::char_traits<char>::length(c.name)};
    node.title = MeshString{c.title, std::char_traits<char>::length(c.title)};
    node.info = MeshString{c.info, std::char_traits<char>::length(c.info)};
    MeshNode* nodes[] = {&node};
    MeshScene scene{};
    scene.nodes = nodes;
    scene.nodeCount = 1;
    scene.codePage = c.codePage;
    ModelRecord record{};
    // In this table a code page of 0 marks the VRML 1.0 row, so the kind follows from it.
    record.kind = c.codePage ? model_kind::vrml2 : model_kind::vrml1;
    record.scene = &scene;
    Arena arena = arenaCreate();
    ModelOutline outline{};
    ASSERT_TRUE(buildModelOutline(&record, nullptr, arena, &outline, nullptr));
    ASSERT_EQ(outline.nodeCount, 1u);
    EXPECT_EQ(textOf(outline.nodes[0].label), c.label) << c.title << "/" << c.name << "/" << c.info;
    EXPECT_EQ(outline.nodes[0].kind, outlineShape);
    EXPECT_EQ(outline.nodes[0].visible, 0);
    arenaDestroy(arena);
  }
}

TEST(Outline, VrmlTreeKeepsKindsOrderAndTheInitialVisibility) {
  // Choices count from 0, so whichChoice 1 shows Chosen and hides Hidden, while the LOD starts
  // with its first level, Near. The WorldInfo labels the root and makes no node. The tab in its
  // title and the line feed in the url must both come out as visible signs.
  Outlined v(
      "#VRML V2.0 utf8\n"
      "WorldInfo { title \"Two\tparts\" info [ \"about\" ] }\n"
      "DEF Left Transform { children [\n"
      "  Shape { appearance Appearance { texture ImageTexture { url \"wood\n.png\" } } geometry Box {} }\n"
      "  Switch { whichChoice 1 choice [ DEF Hidden Shape { geometry Sphere {} } DEF Chosen Group {} ] }\n"
      "] }\n"
      "DEF Levels LOD { level [ DEF Near Group {} DEF Far Shape { geometry Cone {} } ] }\n"
      "Shape { appearance Appearance { texture ImageTexture {} } geometry Box {} }\n");
  ASSERT_TRUE(v.loaded);
  ASSERT_TRUE(v.built);
  EXPECT_EQ(treeOf(v.outline),
            u"Two\u2409parts g+ (Left g+ ((Unnamed) s+, (Unnamed) g+ (Hidden s-, Chosen g+)), "
            u"Levels l+ (Near g+, Far s-), (Unnamed) s+)");
  // An ImageTexture without a url still takes a place in the list, so the list positions keep
  // matching the texture numbers.
  EXPECT_EQ(texturesOf(v.outline), (std::vector<std::u16string>{u"wood\u240A.png", u"(Unnamed)"}));
}

TEST(Outline, StlRootIsTheFileNameAndEverySolidAVisiblePart) {
  // The second solid has no name and must appear under the placeholder instead of being dropped or
  // merged with the first.
  const std::string two = "solid first\n" + facet() + "endsolid first\nsolid\n" + facet() + "endsolid\n";
  Outlined named(two, u"C:\\models\\two\tsolids.stl");
  ASSERT_TRUE(named.loaded);
  ASSERT_TRUE(named.built);
  EXPECT_EQ(treeOf(named.outline), u"two\u2409solids.stl g+ (first s+, (Unnamed) s+)");
  EXPECT_EQ(named.outline.textureCount, 0u);
  // Without a path there is no file name to take, so the root falls back to the placeholder; the
  // parts stay the same.
  Outlined unnamed(two);
  EXPECT_EQ(treeOf(unnamed.outline), u"(Unnamed) g+ (first s+, (Unnamed) s+)");
}

TEST(Outline, ThreeDsRootShowsUnnamedOverItsMeshes) {
  Outlined pyramid(fileBytes("render/fixtures/pyramid.3ds"));
  ASSERT_TRUE(pyramid.loaded);
  ASSERT_TRUE(pyramid.built);
  EXPECT_EQ(treeOf(pyramid.outline), u"(Unnamed) g+ (pyramid s+)");
  EXPECT_EQ(texturesOf(pyramid.outline), (std::vector<std::u16string>{}));
  Outlined quad(fileBytes("fuzz-seeds/3ds/textured-quad.3ds"));
  ASSERT_TRUE(quad.loaded);
  EXPECT_EQ(treeOf(quad.outline), u"(Unnamed) g+ (Quad s+)");
  EXPECT_EQ(texturesOf(quad.outline), (std::vector<std::u16string>{u"bump.bmp"}));
  // Lights and cameras are named objects too, each a mesh without faces.
  Outlined objects(fileBytes("fuzz-seeds/3ds/lights-cameras-keyframes.3ds"));
  ASSERT_TRUE(objects.loaded);
  EXPECT_EQ(treeOf(objects.outline), u"(Unnamed) g+ (Light01 s+, Camera01 s+, Tri s+)");
  Outlined empty(fileBytes("fuzz-seeds/3ds/version-only.3ds"));
  // A file with no objects still loads, and its outline is the root alone.
  ASSERT_TRUE(empty.loaded);
  EXPECT_EQ(treeOf(empty.outline), u"(Unnamed) g+");
}

TEST(Outline, TreeImagesArePairsOfHiddenAndVisiblePerKind) {
  // The index is 2 + 2 * kind, plus 1 when visible: kind 2 gives 6 hidden and 7 visible.
  const uint32_t expected[3][2] = {{2, 3}, {4, 5}, {6, 7}};
  for (uint32_t kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(outlineImageIndex(kind, false), expected[kind][0]) << kind;
    EXPECT_EQ(outlineImageIndex(kind, true), expected[kind][1]) << kind;
  }
}

TEST(Outline, PageLinesOfEveryRoleAndFormat) {
  struct Case {
    uint32_t page;
    ImagePageInfo info;
    std::u16string line;
  };
  // Role none leaves out the word but not the spaces around it, hence the two spaces after the
  // colon. 99 is no known role or format: the role stays blank and the format reads "unknown". The
  // row with the largest 32-bit value as page, width and height checks that three ten-digit
  // numbers fit into pageLineCapacity.
  const Case cases[] = {
      {0, {320, 200, page_role::page, pixel_format::indexed8, 256}, u"0: Page (320x200), 256 colors (8-bit indexed)"},
      {0, {127, 64, page_role::none, pixel_format::b8g8r8, 0}, u"0:  (127x64), True Color (B8G8R8)"},
      {12, {8, 1, page_role::mipLevel, pixel_format::ham8, 0}, u"12: Mip Level (8x1), 262,144 colors (HAM8 indexed)"},
      {3, {1, 1, page_role::frame, pixel_format::r5g5b5a1, 0}, u"3: Frame (1x1), High Color + Alpha (R5G5B5A1) Little Endian"},
      {2, {4, 2, page_role::palette, pixel_format::b5g6r5, 0}, u"2: Palette (4x2), High Color (B5G6R5) Little Endian"},
      {4294967295u, {4294967295u, 4294967295u, page_role::thumbnail, pixel_format::r6g6b6, 0},
       u"4294967295: Thumbnail (4294967295x4294967295), High Color (R6G6B6)"},
      {1, {2, 2, 99, 99, 0}, u"1:  (2x2), unknown"},
  };
  for (const Case& c : cases) {
    char16_t line[pageLineCapacity];
    uint32_t length = formatPageLine(c.page, c.info, line);
    EXPECT_EQ(std::u16string(line, length), c.line);
    // The returned length leaves out the closing zero, which the buffer must have room for as
    // well.
    EXPECT_EQ(line[length], u'\0');
  }
}

// The pages list of one file of each image kind, as the decoders describe their pages.
TEST(Outline, PageLinesOfEachImageKind) {
  using Lines = std::vector<std::u16string>;
  struct Case {
    std::string file;
    ImageKind kind;
    Lines lines;
  };
  // What counts as a page depends on the format: the TIM file gives one page per palette, the
  // sprites one per frame, and an IFF file with nothing but a palette still gives one page. The
  // DID sprite sets the Frame role where the Half-Life one leaves it blank.
  const Case cases[] = {
      {"war " + std::string(64768, '\0'), image_kind::rawScreen, {u"0:  (320x200), High Color (R6G6B6)"}},
      {fileBytes("fuzz-seeds/bmp/core-pal8.bmp"), image_kind::bmp, {u"0:  (4x2), 256 colors (8-bit indexed)"}},
      {fileBytes("fuzz-seeds/bmp/icon-two-entries.ico"), image_kind::icon,
       {u"0:  (2x2), 256 colors (8-bit indexed)", u"1:  (2x2), 256 colors (8-bit indexed)"}},
      {fileBytes("fuzz-seeds/iff/ham6-sham.iff"), image_kind::iff, {u"0:  (16x2), 4096 colors (HAM6 indexed)"}},
      {fileBytes("fuzz-seeds/iff/palette-only.iff"), image_kind::iff, {u"0: Palette (5x1), True Color (R8G8B8)"}},
      {fileBytes("fuzz-seeds/pcx/cga-2bit.pcx"), image_kind::pcx, {u"0:  (320x200), 4 colors (2-bit indexed)"}},
      {fileBytes("fuzz-seeds/tim/4bit-two-palettes.tim"), image_kind::tim,
       {u"0: Palette (4x2), 16 colors (4-bit indexed)", u"1: Palette (4x2), 16 colors (4-bit indexed)"}},
      {fileBytes("fuzz-seeds/wad/wad2-a4-and-quake.wad"), image_kind::wad,
       {u"0:  (8x8), High Color (B5G6R5) Little Endian", u"1:  (4x4), High Color (B5G6R5) Little Endian",
        u"2:  (2x2), High Color (B5G6R5) Little Endian", u"3:  (1x1), High Color (B5G6R5) Little Endian"}},
      {fileBytes("fuzz-seeds/sprite/half-life-two-frames.spr"), image_kind::halfLifeSprite,
       {u"0:  (2x2), 256 colors (8-bit indexed)", u"1:  (3x1), 256 colors (8-bit indexed)"}},
      {fileBytes("fuzz-seeds/sprite/did-two-frames.spr"), image_kind::didSprite,
       {u"0: Frame (8x2), 256 colors (8-bit indexed)", u"1: Frame (4x1), 256 colors (8-bit indexed)"}},
  };
  for (const Case& c : cases) {
    ImageRecord record{};
    // The pointers go into the string held by the table, which outlives the record. No kind is
    // passed in, so the next check also tests that the format was recognised.
    ASSERT_TRUE(loadImage(&record, bytesOf(c.file), bytesOf(c.file) + c.file.size(), nullptr)) << c.kind;
    EXPECT_EQ(record.kind, c.kind);
    Lines lines;
    // The loop goes by the record's own page count and the whole lists are compared, so a missing
    // or surplus page fails the test.
    for (uint32_t page = 0; page < imagePageCount(&record); ++page) {
      char16_t line[pageLineCapacity];
      uint32_t length = formatPageLine(page, imagePageInfo(&record, page), line);
      lines.emplace_back(line, length);
    }
    EXPECT_EQ(lines, c.lines) << c.kind;
    // Each record is freed in its own round; lines holds copies of the text and does not depend on
    // it.
    imageFree(&record);
  }
}
