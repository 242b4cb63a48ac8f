// Real VRML 97 files of a conformance collection: the good ones parse and expand, the bad
// ones give a diagnostic, except where this reader's rules decide otherwise (each listed
// with its reason).
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "foundation/mapped_file.h"
#include "formats/vrml/vrml2_parser.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
const std::string folder = std::string(PLIMM_CORPUS) + "/models/openvrml/tests/vrml97/";

using test_support::readFile;

struct CorpusFile {
  const char* path;
  bool ok;
  const char* reports;  // exact codes and lines
};

const CorpusFile files[] = {
    {"good/def-use-in-proto-default-value.wrl", true, ""},
    {"good/line-number.wrl", true, "800008B2@0"},  // a zero axis is repaired to Z, loading on
    {"good/minimal.wrl", true, ""},
    {"good/proto-containment-2-deep.wrl", true, ""},
    {"good/proto-containment-trivial.wrl", true, ""},
    {"good/proto-field-is-proto.wrl", true, ""},
    {"good/proto-impl-exposedfield-event-is.wrl", true, ""},
    {"good/proto-in-proto-default-value.wrl", true, ""},
    {"good/route-referencing-current-node.wrl", true, ""},
    {"good/self-referential-script-in-proto.wrl", true, ""},
    {"good/self-referential-script.wrl", true, ""},
    {"good/unimplemented-externproto.wrl", true, "4000088D@0"},
    {"good/unrecognized-externproto.wrl", true, "4000088D@0"},

    {"bad/exposedfield-in-script.wrl", true, "800008A9@3"},
    {"bad/is-outside-proto.wrl", false, "800008AC@4"},
    {"bad/is-value-type-mismatch.wrl", false, "800008AE@3"},
    // Interface names are not checked against each other (set_foo beside foo).
    {"bad/proto-eventin-conflict.wrl", true, ""},
    {"bad/proto-eventout-conflict.wrl", true, ""},
    // ROUTE statements are read and dropped: their operands are never looked up.
    {"bad/route-from-field.wrl", true, ""},
    {"bad/route-sfint32-to-sfbool.wrl", true, ""},
    {"bad/route-to-field.wrl", true, ""},
    {"bad/unrecognized-field.wrl", false, "800008AA@3"},
    {"bad/unrecognized-node.wrl", false, "800008A6@2"},
    // Interface defaults are read in the enclosing scope, which shares one DEF map.
    {"bad/use-def-in-different-proto-default-value.wrl", true, ""},
    // An eventIn (set_children of Group's exposedField) takes no value.
    {"bad/value-for-eventin-in-proto.wrl", false, "800008AA@3"},
};

TEST(VrmlCorpus, ConformanceFilesBehaveAsTheRulesSay) {
  std::string probe;
  if (!readFile(folder + "good/minimal.wrl", &probe)) GTEST_SKIP() << "corpus not present";
  for (const CorpusFile& file : files) {
    std::string text;
    ASSERT_TRUE(readFile(folder + file.path, &text)) << file.path;
    Vrml2Parse parse(text);
    EXPECT_EQ(parse.ok(), file.ok) << file.path;
    EXPECT_EQ(parse.codes(), file.reports) << file.path;
  }
}
// Scenes of the same collection and of a model library: they load, except where a rule of
// this reader decides otherwise.
struct SceneFile {
  const char* path;  // under models/
  const char* failure;  // the error that ends the load, or "" when it loads
};

const SceneFile scenes[] = {
    {"openvrml/models/Anchor.wrl", ""},
    {"openvrml/models/Click.wrl", ""},
    {"openvrml/models/EventPROTO.wrl", ""},
    {"openvrml/models/ExternPROTO.wrl", ""},
    {"openvrml/models/Inline.wrl", ""},
    {"openvrml/models/Prox1.wrl", ""},
    {"openvrml/models/RefractiveMaterial.wrl", ""},
    {"openvrml/models/SimplePROTO.wrl", ""},
    {"openvrml/models/TestJSAI.wrl", ""},
    {"openvrml/models/bounce.wrl", ""},
    {"openvrml/models/groundPlane.wrl", ""},
    {"openvrml/models/jsTouch.wrl", ""},
    {"openvrml/models/orbit3.wrl", ""},
    {"openvrml/models/pixtex1.wrl", ""},
    {"openvrml/models/rotation_toy.wrl", ""},
    {"openvrml/models/scale.wrl", ""},
    {"openvrml/models/snoman.wrl", ""},
    {"openvrml/models/warbird.wrl", ""},
    {"assimp/WRL/HelloWorld.wrl", "800008AA@49"},  // Viewpoint.centerOfRotation is not a VRML 97 field
    {"assimp/WRL/Wuson.wrl", ""},
    {"assimp/WRL/MotionCaptureROM.WRL", ""},
};

TEST(VrmlCorpus, ScenesLoad) {
  const std::string models = std::string(PLIMM_CORPUS) + "/models/";
  std::string probe;
  if (!readFile(models + "openvrml/models/Anchor.wrl", &probe)) GTEST_SKIP() << "corpus not present";
  for (const SceneFile& file : scenes) {
    std::string text;
    ASSERT_TRUE(readFile(models + file.path, &text)) << file.path;
    Vrml2Parse parse(text);
    EXPECT_EQ(parse.ok(), file.failure[0] == 0) << file.path;
    std::string codes = parse.codes();
    std::string last = codes.substr(codes.rfind(' ') == std::string::npos ? 0 : codes.rfind(' ') + 1);
    if (!parse.ok()) {
      EXPECT_EQ(last, file.failure) << file.path;
    }
  }
}

TEST(VrmlCorpus, ProducersAreNamed) {
  const std::string models = std::string(PLIMM_CORPUS) + "/models/assimp/WRL/";
  std::string wuson, capture;
  if (!readFile(models + "Wuson.wrl", &wuson) || !readFile(models + "MotionCaptureROM.WRL", &capture))
    GTEST_SKIP() << "corpus not present";
  EXPECT_EQ(Vrml2Parse(wuson).recorder.texts(), (std::vector<std::string>{"by:Blender 2.45", "3/65001:<memory>"}));
  EXPECT_EQ(Vrml2Parse(capture).recorder.texts(),
            (std::vector<std::string>{"by:Autodesk 3ds Max 10, Revision 0,86", "1/20127:Thu Jul 17 14:24:43 2008"}));
}
}  // namespace
