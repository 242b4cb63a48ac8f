// Scenes made of several files (VRML 2.0 Inline, VRML 1.0 WWWInline) through the load job:
// the groups and meshes they give, the textures found next to each file, and the lines a user
// reads for files that are missing, refused, circular, too deep or broken.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "formats/vrml/vrml2_parser.h"
#include "loading/document.h"
#include "mesh/mesh_scene.h"
#include "mesh/vrml2_convert.h"
#include "mesh/vrml_inline.h"
#include "tests/support/deflate_writer.h"
#include "tests/support/load_summary.h"

namespace fs = std::filesystem;

namespace {
// A folder of its own per test, filled with the files given as (relative name, content).
struct Folder {
  fs::path root;
  // The folder is emptied before use, not after, so files from an earlier run cannot satisfy an
  // Inline that a test expects to be missing. The name has to differ between tests, or one would
  // wipe the files of the other.
  explicit Folder(const std::string& name) : root(fs::path(::testing::TempDir()) / ("plimm-inline-" + name)) {
    // Both calls take an error_code and so do not throw; a folder that could not be made shows
    // when write() fails to open its file.
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root, error);
  }
  // Subfolders in the name are made on the way, so "parts/sub/axle.wrz" needs no earlier step.
  // ASSERT_NE leaves write() alone, so after a failed open the calling test goes on, already
  // marked as failed.
  void write(const std::string& name, const std::string& bytes) const {
    fs::path path = root / name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // Binary mode keeps the bytes as given; translated line ends would ruin the gzip data.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::u16string path(const std::string& name) const { return (root / name).u16string(); }
};

std::string vrml2(const std::string& body) { return "#VRML V2.0 utf8\n" + body; }
std::string vrml1(const std::string& body) { return "#VRML V1.0 ascii\n" + body; }
// The packed bytes travel in a std::string because write() takes one; its length is stored, so
// zero bytes in the gzip data do no harm.
std::string gzipped(const std::string& text) {
  std::vector<uint8_t> bytes = deflate_writer::gzip(text, deflate_writer::Block::dynamic);
  return std::string(bytes.begin(), bytes.end());
}

struct Loaded {
  Document* document;
  // The job runs to its end on the calling thread, so once the constructor returns a test can read
  // the outcome and the text without waiting. The null arguments stand for the hooks, the
  // completion function and its owner, so no renderer takes part.
  explicit Loaded(const std::u16string& path) : document(documentCreate(path.c_str(), nullptr, nullptr, nullptr)) {
    runLoadJob(document);
  }
  ~Loaded() { documentDestroy(document); }
  std::u16string text() const { return load_summary::textOf(document); }
  // The content is read after a successful load; otherwise the answer is null. Callers therefore
  // check the outcome with ASSERT_EQ before they follow the pointer.
  const MeshScene* scene() const {
    return document->outcome == load_outcome::loaded ? document->content.model.model.scene : nullptr;
  }
};

// The title wins over the DEF name, so the group of an included file shows its url even where the
// Inline has a DEF name. A shape named Part with mesh 0 reads "Part#0", a nameless one with mesh 2
// reads "#2".
std::string labelOf(const MeshNode* node) {
  const MeshString s = node->title.length ? node->title : node->name;
  // A std::string must not be built from a null pointer, so an empty literal takes the place of
  // missing bytes.
  std::string label(s.bytes ? s.bytes : "", uint64_t(s.length));
  if (node->kind == meshNodeShape) label += "#" + std::to_string(node->meshIndex);
  return label;
}
// "label{child,child}" of the node tree, shapes with their mesh number.
std::string treeOf(const MeshNode* node) {
  std::string out = labelOf(node);
  // The child list is a byte buffer of 8-byte pointers: 24 used bytes mean three children.
  uint64_t count = node->children.usedBytes / 8;
  if (count == 0) return out;
  out += "{";
  for (uint64_t i = 0; i < count; ++i) {
    MeshNode* child;
    // Copying the pointer out asks for no alignment of the byte buffer and does not read it
    // through another type.
    __builtin_memcpy(&child, node->children.data + 8 * i, 8);
    // A nameless group without children adds nothing between its commas, which is why ",," and
    // ",}" turn up in the expected trees.
    out += (i ? "," : "") + treeOf(child);
  }
  return out + "}";
}
// The names come in the order of the texture numbers, so a position in the result matches a mesh's
// textureIndex.
std::vector<std::string> texturesOf(const MeshScene* scene) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < scene->textureCount; ++i) {
    const MeshString url = scene->textures[i].url;
    names.push_back(std::string(url.bytes, url.length));
  }
  return names;
}
}  // namespace

TEST(Inline, NestedFilesBecomeGroupsLabelledWithTheirUrls) {
  Folder f("nested");
  f.write("main.wrl", vrml2("DEF Part Transform { translation 1 0 0 children Inline { url \"parts/wheel.wrl\" } }\n"
                            "Inline { url [ \"parts/wheel.wrl\" \"elsewhere.wrl\" ] }\n"
                            "Shape { geometry Box {} }\n"
                            "Transform { translation 1 1 1\n translation 2 2 2 }\n"));
  f.write("parts/wheel.wrl", vrml2("DEF Part Shape {\n"
                                   "  appearance Appearance { texture ImageTexture { url \"wood.png\" } }\n"
                                   "  geometry Sphere {}\n"
                                   "}\n"
                                   "Transform { translation 0 0 0 translation 1 1 1 }\n"
                                   "WorldInfo { title \"not the scene's title\" }\n"
                                   "Inline { url \"sub/axle.wrz\" }\n"
                                   "Inline { url \"missing.wrl\" }\n"));
  // This file sits one folder deeper and names its texture through "..". The folder is put in
  // front and the result is not shortened, hence "parts/sub/../metal.png" in the expected list.
  f.write("parts/sub/axle.wrz", gzipped(vrml2("Shape {\n"
                                               " appearance Appearance { texture ImageTexture { url \"../metal.png\" } }\n"
                                               " geometry Cylinder {}\n}\n")));
  // wheel.wrl is parsed once but its nodes are reached from two places. That is why the warning
  // about its doubled field comes once and the one about missing.wrl twice.
  Loaded load(f.path("main.wrl"));
  ASSERT_EQ(load.document->outcome, load_outcome::loaded) << std::string(load.text().begin(), load.text().end());
  // The included file is read once (after the loaded one, when its Inline is reached): its
  // message shows once, with its name and its own line.
  EXPECT_EQ(load.text(),
            u"VRML 2 compatibility warning (line 6): multiply defined field; ignoring definition\r\n"
            u"parts/wheel.wrl: VRML 2 compatibility warning (line 6): multiply defined field; ignoring definition\r\n"
            u"parts/wheel.wrl: VRML warning (line 9): included file \"missing.wrl\" not found; ignoring\r\n"
            u"parts/wheel.wrl: VRML warning (line 9): included file \"missing.wrl\" not found; ignoring\r\n");
  const MeshScene* scene = load.scene();
  ASSERT_NE(scene, nullptr);
  // Every place shows the file again; their meshes are made once and shared.
  EXPECT_EQ(treeOf(scene->nodes[0]),
            "{Part{parts/wheel.wrl{Part#0,,sub/axle.wrz{#1},missing.wrl}},parts/wheel.wrl{Part#0,,sub/axle.wrz{#1},missing.wrl},#2,}");
  // The tree shows five shapes, the sphere and the cylinder twice and the box once, on three
  // meshes. The numbers follow the order in which the shapes are reached, so the box of main.wrl
  // is #2.
  EXPECT_EQ(uint32_t(scene->meshCount), 3u);
  EXPECT_EQ(uint64_t(scene->nodes[0]->title.length), 0u);  // an included WorldInfo is not the scene's
  // Texture names resolve against the folder of the file that names them.
  EXPECT_EQ(texturesOf(scene), (std::vector<std::string>{"parts/wood.png", "parts/sub/../metal.png"}));
}

TEST(Inline, FilesThatCannotBeIncludedAreLeftOutWithAWarning) {
  Folder f("refused");
  f.write("main.wrl", vrml2("Inline { url \"gone.wrl\" }\n"
                            "Inline { url \"/abs/x.wrl\" }\n"
                            "Inline { url \"C:x.wrl\" }\n"
                            "Inline { url \"\\\\\\\\server\\\\share\\\\x.wrl\" }\n"
                            "Inline { url \"x.wrl:stream\" }\n"
                            "Inline { url \"http://example.com/x.wrl\" }\n"
                            "Inline { url \"old.wrl\" }\n"
                            "Inline { url \"notes.txt\" }\n"
                            "Inline { url \"folder\" }\n"
                            "Inline { url \"main.wrl\" }\n"
                            "Inline { url \"./sub/../MAIN.wrl\" }\n"
                            "Inline { url [] }\n"
                            "Shape { geometry Box {} }\n"));
  // A sound VRML 1.0 file, so its version alone gets it refused; its Cube must not show in the
  // mesh count at the end.
  f.write("old.wrl", vrml1("Cube {}\n"));
  f.write("notes.txt", "some text that is not a scene\n");
  // Something by this name does exist, so the expected message is "cannot read" and not "not
  // found".
  fs::create_directories(f.root / "folder");
  Loaded load(f.path("main.wrl"));
  ASSERT_EQ(load.document->outcome, load_outcome::loaded);
  // The test makes neither a folder "sub" nor a file spelled MAIN.wrl, yet that name must count as
  // the loaded file itself: the dots are folded and letter case is ignored in the comparison.
  EXPECT_EQ(load.text(),
            u"VRML warning (line 2): included file \"gone.wrl\" not found; ignoring\r\n"
            u"VRML warning (line 3): included file \"/abs/x.wrl\" is not a relative file name; ignoring\r\n"
            u"VRML warning (line 4): included file \"C:x.wrl\" is not a relative file name; ignoring\r\n"
            u"VRML warning (line 5): included file \"\\\\\\\\server\\\\share\\\\x.wrl\" is not a relative file name; ignoring\r\n"
            u"VRML warning (line 6): included file \"x.wrl:stream\" is not a relative file name; ignoring\r\n"
            u"VRML warning (line 7): included file \"http://example.com/x.wrl\" is not a relative file name; ignoring\r\n"
            u"VRML warning (line 8): included file \"old.wrl\" is not a file of the same VRML version; ignoring\r\n"
            u"VRML warning (line 9): included file \"notes.txt\" is not a file of the same VRML version; ignoring\r\n"
            u"VRML warning (line 10): cannot read included file \"folder\"; ignoring\r\n"
            u"VRML warning (line 11): included file \"main.wrl\" includes itself; ignoring\r\n"
            u"VRML warning (line 12): included file \"./sub/../MAIN.wrl\" includes itself; ignoring\r\n");
  EXPECT_EQ(uint32_t(load.scene()->meshCount), 1u);
}

TEST(Inline, ACycleAndTheDepthLimitStopWhereTheyBegin) {
  Folder f("chains");
  f.write("a.wrl", vrml2("Inline { url \"b.wrl\" }\n"));
  f.write("b.wrl", vrml2("Shape { geometry Box {} }\nInline { url \"a.wrl\" }\n"));
  Loaded cycle(f.path("a.wrl"));
  ASSERT_EQ(cycle.document->outcome, load_outcome::loaded);
  EXPECT_EQ(cycle.text(), u"b.wrl: VRML warning (line 3): included file \"a.wrl\" includes itself; ignoring\r\n");
  EXPECT_EQ(treeOf(cycle.scene()->nodes[0]), "{b.wrl{#0,a.wrl}}");

  // d0 includes d1, which includes d2, ...: eight files deep are read, the ninth is not.
  for (int i = 0; i < 10; ++i)
    f.write("d" + std::to_string(i) + ".wrl",
            vrml2("Shape { geometry Sphere {} }\nInline { url \"d" + std::to_string(i + 1) + ".wrl\" }\n"));
  // d9.wrl exists on disk, so it is the limit and not a missing file that ends the chain. As
  // d9.wrl is not read, no message about d10.wrl follows.
  Loaded deep(f.path("d0.wrl"));
  ASSERT_EQ(deep.document->outcome, load_outcome::loaded);
  EXPECT_EQ(deep.text(), u"d8.wrl: VRML warning (line 3): included file \"d9.wrl\" is nested too deep (limit is 8); ignoring\r\n");
  // One sphere each from d0.wrl, the loaded file, to d8.wrl.
  EXPECT_EQ(uint32_t(deep.scene()->meshCount), 9u);
}

TEST(Inline, DefNamesOfAnIncludedFileStayItsOwn) {
  Folder f("names");
  // Both files DEF the name X, and the USE here comes after the Inline. If names leaked out of
  // defs.wrl, that USE would find the sphere and the last group would read {X#1} instead of {X#0}.
  f.write("main.wrl", vrml2("DEF X Shape { geometry Box {} }\n"
                            "Inline { url \"defs.wrl\" }\n"
                            "Group { children USE X }\n"));
  f.write("defs.wrl", vrml2("DEF X Shape { geometry Sphere {} }\nGroup { children USE X }\n"));
  Loaded load(f.path("main.wrl"));
  ASSERT_EQ(load.document->outcome, load_outcome::loaded);
  EXPECT_EQ(load.text(), u"");
  EXPECT_EQ(treeOf(load.scene()->nodes[0]), "{X#0,defs.wrl{X#1,{X#1}},{X#0}}");
}

TEST(Inline, AnErrorInAnIncludedFileEndsTheLoadAndNamesTheFile) {
  Folder f("broken");
  f.write("main.wrl", vrml2("Shape { geometry Box {} }\nInline { url \"parts/bad.wrl\" }\n"));
  f.write("parts/bad.wrl", vrml2("Group {\n  colour 1 }\n"));
  f.write("cut.wrl", vrml2("Inline { url \"cut.wrz\" }\n"));
  std::string packed = gzipped(vrml2("Group {}\n"));
  // A gzip file ends in an eight-byte trailer. Cutting three bytes leaves the packed data whole
  // and five bytes of trailer, so the message has to speak of the trailer.
  f.write("cut.wrz", packed.substr(0, packed.size() - 3));
  Loaded bad(f.path("main.wrl"));
  EXPECT_EQ(bad.document->outcome, load_outcome::failed);
  EXPECT_EQ(bad.text(), u"parts/bad.wrl: VRML 2 error (line 3): field not found; aborting\r\n");
  Loaded cut(f.path("cut.wrl"));
  EXPECT_EQ(cut.document->outcome, load_outcome::failed);
  EXPECT_EQ(cut.text(), u"cut.wrz: GZIP error: unexpected end of file in trailer; aborting\r\n");
}

TEST(Inline, Vrml1WwwInlineReadsTheFileLikeTheChildrenOfASeparator) {
  Folder f("vrml1");
  f.write("main.wrl", vrml1("Separator {\n"
                            "  Material { diffuseColor 1 0 0 }\n"
                            "  DEF Wheel WWWInline { name \"parts/part.wrl\" }\n"
                            "  Cube {}\n"
                            "}\n"));
  // The texture is set before the sphere and the blue material after it. Both would reach the Cube
  // in main.wrl if the state of the included file leaked out.
  f.write("parts/part.wrl", vrml1("Texture2 { filename \"grain.bmp\" }\nSphere {}\nMaterial { diffuseColor 0 0 1 }\n"));
  Loaded load(f.path("main.wrl"));
  ASSERT_EQ(load.document->outcome, load_outcome::loaded) << std::string(load.text().begin(), load.text().end());
  EXPECT_EQ(load.text(), u"");
  const MeshScene* scene = load.scene();
  EXPECT_EQ(treeOf(scene->nodes[0]), "{{parts/part.wrl{#0},#1}}");
  // The tree shows the url, so the DEF name has to be checked on the node itself. Node 0 is the
  // root, 1 the Separator and 2 the group of the WWWInline.
  EXPECT_EQ(std::string(scene->nodes[2]->name.bytes, uint64_t(scene->nodes[2]->name.length)), "Wheel");
  EXPECT_EQ(texturesOf(scene), std::vector<std::string>{"parts/grain.bmp"});
  // The included sphere takes the red material of the including file; the blue one it sets
  // stays inside, so the cube after it is red too.
  EXPECT_EQ(uint32_t(scene->meshes[0].textureIndex), 0u);
  // The texture set in the included file must not carry over to the cube.
  EXPECT_EQ(uint32_t(scene->meshes[1].textureIndex), meshNoIndex);
  EXPECT_EQ(uint32_t(scene->meshes[0].vertices[0].diffuse), uint32_t(scene->meshes[1].vertices[0].diffuse));
}

TEST(Inline, TheIncludedTextsShareOneBudget) {
  Folder f("budget");
  f.write("main.wrl", vrml2("Inline { url \"a.wrl\" }\nInline { url \"b.wrl\" }\n"));
  const std::string a = vrml2("Shape { geometry Box {} }\n"), b = vrml2("Shape { geometry Sphere {} }\n");
  f.write("a.wrl", a);
  f.write("b.wrl", b);
  // The parser reads this string, which repeats main.wrl on disk; the path given to
  // inlineLoaderStart tells where a.wrl and b.wrl are looked up.
  const std::string main = vrml2("Inline { url \"a.wrl\" }\nInline { url \"b.wrl\" }\n");
  const uint8_t* text = reinterpret_cast<const uint8_t*>(main.data());
  // The budget counts the included texts and not main.wrl, so the exact sum of the two sizes must
  // be enough. With one byte less a.wrl still fits, but b.wrl is one byte longer than what
  // remains.
  for (uint64_t budget : {a.size() + b.size(), a.size() + b.size() - 1}) {
    Arena parseArena = arenaCreate(), documentArena = arenaCreate();
    VrmlScene vrml{};
    ASSERT_TRUE(parseVrml2(&vrml, text, text + main.size(), parseArena, nullptr));
    std::u16string path = f.path("main.wrl");
    InlineLoader inlines;
    ASSERT_TRUE(inlineLoaderStart(&inlines, path.c_str(), model_kind::vrml2, documentArena, parseArena, nullptr));
    // The steps of the load are done by hand here because the limit has to be set after the loader
    // is started and before the conversion asks for the first included file.
    inlines.textBudget = budget;
    std::vector<uint32_t> codes;
    // Source changes and progress are no faults, so they are filtered out and a good round leaves
    // codes empty. The lambda captures nothing, as the sink holds a plain function pointer, and
    // gets the vector through the context. Returning 1 means go on.
    DiagnosticSink sink{&codes, [](void* context, uint32_t code, uint64_t, const char16_t*) -> uint64_t {
                          if (code != diag::enterSource && code != diag::leaveSource && code != diag::progress)
                            static_cast<std::vector<uint32_t>*>(context)->push_back(code);
                          return 1;
                        }};
    // The loader and the conversion share the sink, so codes catches what either of them reports.
    inlines.sink = &sink;
    MeshScene* scene = nullptr;
    bool ok = convertVrml2Scene(&vrml, documentArena, text, &scene, &sink, &inlines);
    EXPECT_EQ(ok, budget == a.size() + b.size()) << budget;
    EXPECT_EQ(codes, ok ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x800008C1u}) << budget;
    if (ok) EXPECT_EQ(uint32_t(scene->meshCount), 2u);
    arenaDestroy(parseArena);
    arenaDestroy(documentArena);
  }
}
