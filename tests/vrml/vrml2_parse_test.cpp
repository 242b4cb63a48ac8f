// VRML 2.0 texts and the exact diagnostics (code and line) their parse and expansion give.
#include <gtest/gtest.h>
#include "formats/vrml/vrml2_node_table.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Each row carries a text and the outcome its parse and expansion must give. GiveTheirDiagnostics
// runs once per row and loads the text twice: with a recording sink, whose report string must
// match exactly, and with no sink, where only success or failure can be compared. The stop test
// below uses its own short texts instead, because there the sink's answer changes the outcome.
struct Case {
  // Serves as the printed parameter and, with its punctuation replaced, as part of the test name.
  const char* what;
  // A std::string rather than a literal because several rows build their text with repeat or a
  // lambda.
  std::string body;  // after the header line
  // False when either the parse or the expansion fails. A true row may still list reports, since a
  // load can go on after a warning.
  bool ok;
  const char* reports;  // "CODE@line ..." in order; line 0 when the code carries no position
};

const Case cases[] = {
    {"comments only", "# nothing\n  # more\n", true, ""},
    {"one group", "Group {}\n", true, ""},
    {"commas are white space", "Transform { translation 1,2,3 }", true, ""},
    {"field outside a node", "translation 1 2 3\n", false, "8000089F@2"},
    {"unknown node type", "Group {}\nThing {\n}\n", false, "800008A6@3"},
    {"unknown field", "Group {\n foo 1 }", false, "800008AA@3"},
    {"missing brace", "Group\n[ ]", false, "8000089F@3"},
    {"end inside a body", "Group {\n", false, "80000896@0"},
    {"end where a node is required", "Shape { geometry\n", false, "80000896@0"},
    {"statement starting with a brace", "}\n", false, "800008A5@2"},
    {"unterminated string", "WorldInfo {\n title \"abc", false, "80000897@3"},
    {"escaped quote inside a string", "WorldInfo { title \"a\\\"b\" }", true, ""},
    {"backslash before the closing quote runs on", "WorldInfo { title \"a\\\" }\n", false, "80000897@3"},
    {"unquoted string word", "WorldInfo { title plain }", true, ""},
    {"string given a bracket", "WorldInfo { title\n { }", false, "800008A3@3"},
    {"boolean", "Cylinder { side TRUE top FALSE }", true, ""},
    {"boolean lower case", "Cylinder {\n side true }", false, "800008A0@3"},
    {"integer forms", "Switch { whichChoice -0x10 } Switch { whichChoice 010 }", true, ""},
    {"integer with a fraction", "Switch {\n\n whichChoice 1.5 }", false, "800008A1@4"},
    {"float with garbage", "Sphere {\n radius 1x }", false, "800008A2@3"},
    {"float forms", "Sphere { radius 1.5D3 } Sphere { radius .5 } Sphere { radius 5. } Sphere { radius +2e-1 }", true, ""},
    {"float exponent without digits", "Sphere { radius 1e }", false, "800008A2@2"},
    {"time", "TimeSensor { cycleInterval 1e300 }", true, ""},
    {"vec2f not finite", "TextureTransform { center 1e39 0 }", true, "4000088F@0"},
    {"vec3f not finite", "Transform { translation 0 1e39 0 }", true, "4000088F@0"},
    {"color bright", "Material { diffuseColor 1.5 0.2 0.2 }", true, "40000891@0"},
    {"color negative", "Material { diffuseColor -0.1 0 0 }", true, "40000890@0"},
    {"rotation within tolerance", "Transform { rotation 0 0 1.0004 1 }", true, ""},
    {"rotation off unit", "Transform { rotation 0 0 2 1 }", true, "800008A8@0"},
    {"rotation zero axis", "Transform { rotation 0 0 0 1 }", true, "800008B2@0"},
    {"rotation infinite angle", "Transform { rotation 0 1 0 1e39 }", true, "800008B3@0"},
    {"image empty", "PixelTexture { image 0 0 0 }", true, ""},
    {"image 2x1", "PixelTexture { image 2 1 3 0xFF0000 0x00FF00 }", true, ""},
    {"image too wide", "PixelTexture { image 32768 1 1 }", false, "800008B5@0"},
    {"image negative height", "PixelTexture { image 1 -1 1 }", false, "800008B6@0"},
    {"image five components", "PixelTexture { image 1 1 5 0 }", false, "800008B7@0"},
    {"image bigger than its text", "PixelTexture { image 32767 32767 4 1 2 3 }", false, "800008A1@2"},
    {"image short of pixels", "PixelTexture { image 2 2 1 1 2 3\n}", false, "800008A1@3"},
    {"empty list", "Coordinate { point [] }", true, ""},
    {"lists of every type",
     "Background { skyColor [ 0 0 1, 1 1 1 ] skyAngle [ 1.5 ] backUrl [ \"a.png\" b.png ] }\n"
     "OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 1, 1 0 0 2 ] }\n"
     "TextureCoordinate { point [ 0 0, 1 1 ] } IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }\n"
     "Coordinate { point [ 0 0 0 ] } Group { children [ Group {} NULL ] }",
     true, ""},
    {"list element of the wrong type", "Background {\n skyColor [ 0 0 1, TRUE ] }", false, "800008A2@3"},
    {"single value without brackets", "Coordinate { point 1 2 3 }", true, ""},
    {"list of wrong values", "Coordinate { point [ 1 2 3\n 4 5 ] }", false, "800008A2@3"},
    {"name with a leading digit", "DEF 1a\nGroup {}", true, "8000089D@3"},
    {"name too long", "DEF " + std::string(51, 'n') + "\nGroup {}", true, "8000089E@3"},
    {"name of 50 bytes", "DEF " + std::string(50, 'n') + " Group {}", true, ""},
    {"keyword as name", "DEF TRUE Group {}", false, "8000089C@2"},
    {"true is an ordinary word", "DEF true Group {}", true, ""},
    {"USE without DEF", "Group { children [\n USE\n a ] }", false, "800008B1@4"},
    {"USE before its DEF", "Group { children USE a }\nDEF a Group {}", false, "800008B1@2"},
    {"USE not followed by a name", "Group { children USE\n { } }", false, "8000089C@3"},
    {"DEF then USE", "DEF a Group {} Group { children [ USE a USE a ] }", true, ""},
    {"top-level NULL", "NULL Group {}", true, ""},
    {"NULL in a node list", "Group { children [ NULL Group {} ] }", true, ""},
    {"ROUTE", "DEF a TimeSensor {} ROUTE a.time TO b.set_fraction", true, ""},
    {"ROUTE without TO", "ROUTE a.b\nc.d", false, "800008A4@3"},
    {"ROUTE in a children list", "Group { children [ ROUTE a.b TO c.d Group {} ] }", true, ""},
    {"ROUTE in a node body", "Group { ROUTE a.b TO c.d }", true, ""},
    {"field given twice", "Transform { translation 1 2 3\n translation 4 5 6 }", true, "800008AB@3"},
    {"event field given a value", "ScalarInterpolator { set_fraction 0.5 }", true, ""},
    {"MovieTexture has no key", "MovieTexture { key 1 }", false, "800008AA@2"},
    {"script field", "Script { field SFFloat f 1 url \"a.js\" }", true, ""},
    {"script exposedField", "Script {\n exposedField SFFloat f 1 }", true, "800008A9@3"},
    {"script eventIn", "Script { eventIn SFFloat f eventOut SFBool b }", true, ""},
    {"script field of the wrong value", "Script { field SFFloat f\n TRUE }", false, "800008A2@3"},
    {"script unknown type", "Script { field SFThing\n f 1 }", false, "8000089B@2"},
    {"nesting of 128 bodies", repeat("Group { children ", 127) + "Group {}" + repeat("}", 127), true, ""},
    {"nesting of 129 bodies", repeat("Group { children ", 128) + "Group {}" + repeat("}", 128), false, "800008B0@0"},
    {"PROTO bodies count towards the nesting", repeat("PROTO P [] { ", 200), false, "800008B0@0"},
    {"PROTO body and nodes count together", "PROTO P [] { " + repeat("Group { children ", 127) + "Group {}" + repeat("}", 128),
     false, "800008B0@0"},
    {"expanded graph deeper than the limit",
     "DEF a " + repeat("Group { children ", 99) + "Group {}" + repeat("}", 99) + "\n" + repeat("Group { children ", 40) +
         "USE a" + repeat("}", 40),
     false, "800008B0@0"},
    {"prototype bodies instancing each other in a chain",
     [] {
       // P0 is the base that ends the chain. It comes first because a prototype is unknown until
       // it has been defined, as the row "PROTO defined later is unknown" shows.
       std::string s = "PROTO P0 [] { Group {} }\n";
       // Round 1 writes "PROTO P1 [] { P0 {} }" and round 200 lets P200 instance P199. Each body
       // nests just one instance in the text, so the depth comes from following the instances, not
       // from the braces.
       for (int i = 1; i <= 200; ++i)
         s += "PROTO P" + std::to_string(i) + " [] { P" + std::to_string(i - 1) + " {} }\n";
       // The instance enters the chain at its far end, from where P200 leads down through P199 to
       // P0.
       return s + "P200 {}";
     }(),
     false, "800008B0@0"},
    {"prototype defaults instancing each other in a chain",
     [] {
       // The same depth is built here through default values instead of bodies, so the limit has
       // to hold on that path too.
       std::string s = "PROTO P0 [] { Group {} }\n";
       // Round 1 writes "PROTO P1 [ field SFNode n P0 {} ] { Collision { proxy IS n } }". The
       // previous prototype appears only as the default of n and enters the body through IS.
       for (int i = 1; i <= 200; ++i)
         s += "PROTO P" + std::to_string(i) + " [ field SFNode n P" + std::to_string(i - 1) +
              " {} ] { Collision { proxy IS n } }\n";
       // No value is given for n, so the default applies, and it in turn instances a prototype
       // whose n is also left to its default.
       return s + "P200 {}";
     }(),
     false, "800008B0@0"},
    {"a chain of 100 prototype bodies", [] {
       // Counterpart of the 200-link chain: the same construction at half the length must load
       // without a report, which shows that chaining as such is not refused.
       std::string s = "PROTO P0 [] { Group {} }\n";
       // The bound is inclusive, giving P0 to P100, so the instance written after the loop names a
       // prototype that exists.
       for (int i = 1; i <= 100; ++i)
         s += "PROTO P" + std::to_string(i) + " [] { P" + std::to_string(i - 1) + " {} }\n";
       return s + "P100 {}";
     }(), true, ""},
    // Prototypes.
    {"PROTO instance", "PROTO Box2 [ field SFVec3f s 1 1 1 ] { Box { size IS s } }\nBox2 { s 2 2 2 } Box2 {}", true, ""},
    {"PROTO never used", "PROTO E [] { }", true, ""},
    {"PROTO empty body", "PROTO E [] { }\nE {}", false, "800008AF@0"},
    {"PROTO of several nodes", "PROTO T [] { Group {} Group {} } T {}", true, "4000088E@0"},
    {"PROTO uses its own name", "PROTO R [] {\n R\n {} }", false, "800008A6@3"},
    {"PROTO defined later is unknown", "Q {}\nPROTO Q [] { Group {} }", false, "800008A6@2"},
    {"PROTO defined after a body began is not seen in it", "PROTO Outer [] {\n Later {} }\nPROTO Later [] { Group {} }",
     false, "800008A6@3"},
    {"PROTO of a body is not seen outside", "PROTO Outer [] { PROTO In [] { Group {} } In {} }\nIn {}", false,
     "800008A6@3"},
    {"PROTO inside a node body", "Group { PROTO Q [] { Group {} } children Q {} }", true, ""},
    {"PROTO unknown field", "PROTO Q [ field SFFloat r 1 ] { Sphere { radius IS r } }\nQ {\n x\n 1 }", false, "800008AA@4"},
    {"PROTO missing role", "PROTO Q [\n SFFloat r ] { Group {} }", false, "8000089A@3"},
    {"PROTO missing type", "PROTO Q [ field\n SFWhat r ] { Group {} }", false, "8000089B@3"},
    {"PROTO missing brace", "PROTO Q [ ]\n Group {}", false, "8000089F@3"},
    {"PROTO body runs to the end", "PROTO Q [ ] { Group {}", false, "800008A5@2"},
    {"IS outside a prototype", "Sphere { radius IS r\n}", false, "800008AC@3"},
    {"IS to an unknown parameter", "PROTO Q [ field SFFloat r 1 ] { Sphere { radius IS s\n } }", false, "800008AD@3"},
    {"IS to a parameter of another type", "PROTO Q [ field SFInt32 r 1 ] { Sphere { radius IS r\n } }", false,
     "800008AE@3"},
    {"IS between exposedField and eventIn", "PROTO Q [ eventIn SFFloat r ] { Sphere { radius IS r } } Q {}", true, ""},
    {"DEF inside a body is local", "PROTO Q [] { DEF in Group {} } Q {} Group { children USE in }", false,
     "800008B1@2"},
    {"DEF outside is not seen in a body", "DEF out Group {} PROTO Q [] { Group { children USE out } }", false,
     "800008B1@2"},
    {"EXTERNPROTO instances", "EXTERNPROTO X [ field SFFloat r ] \"x.wrl#X\"\nX {} X { r 1 } Group { children X {} }",
     true, "4000088D@0 4000088D@0 4000088D@0"},
    {"EXTERNPROTO url list", "EXTERNPROTO X [ ] [ \"a.wrl\" \"b.wrl\" ] Group {}", true, ""},
    {"PROTO of 255 fields", "PROTO P [" + repeat(" field SFFloat f 1", 255) + "] { Group {} } P {}", true, ""},
    {"PROTO of 256 fields", "PROTO P [" + repeat(" field SFFloat f 1", 256) + "] { Group {} }", false, "800008B4@0"},
    {"EXTERNPROTO of 256 fields", "EXTERNPROTO P [" + repeat(" field SFFloat f", 256) + "] \"p.wrl\"", false,
     "80000893@0"},
    // A DEF name used inside its own node refers to that node.
    {"a Script holds itself", "DEF S Script {\n field SFNode me USE S\n field MFNode all [ Group {}, USE S ] }", true, ""},
    {"a Script in a body holds itself", "PROTO N [] { DEF S Script { field SFNode me USE S } } N {}", true, ""},
    {"a group holds itself", "DEF G Group { children [ Shape { geometry Box {} } USE G ] }", true, ""},
    {"an instance holds itself",
     "PROTO T [ field SFNode me NULL ] { Script { field SFNode me IS me } }\nDEF t T { me USE t } Group { children USE t }",
     true, ""},
    {"a body group holds itself above an IS",
     "PROTO P [ field SFFloat r 1 ] { DEF G Group { children [ Shape { geometry Sphere { radius IS r } } USE G ] } }\n"
     "P { r 2 } P {}",
     true, ""},
    // Every exposedField has the events set_x and x_changed of its type, reached through IS.
    {"exposedField events through IS",
     "PROTO Node [ eventIn MFNode set_children eventOut MFNode children_changed ] {\n"
     " Group { set_children IS set_children children_changed IS children_changed } } Node {}",
     true, ""},
    {"x_changed of a Transform field", "PROTO M [ eventOut SFVec3f moved ] { Transform { translation_changed IS moved } } M {}",
     true, ""},
    {"an exposedField event beside its field's value",
     "PROTO N [ eventIn MFNode add ] { Group { children Shape {} set_children IS add } } N {}", true, ""},
    {"set_ of a field that is not exposed", "PROTO Q [ eventIn SFVec3f c ] { Group {\n set_bboxCenter IS c } }", false,
     "800008AA@3"},
    {"an exposedField event of another type", "PROTO Q [ eventIn SFNode c ] { Group { set_children\n IS c } }", false,
     "800008AE@3"},
    {"an exposedField event given a value", "PROTO Q [ eventIn MFNode c ] { Group {\n set_children [ Group {} ] } }",
     false, "800008AA@3"},
    {"an exposedField event outside a prototype", "Group { children_changed IS\n c }", false, "800008AC@3"},
    {"set_ alone", "PROTO Q [ eventIn MFNode c ] { Group {\n set_ IS c } }", false, "800008AA@3"},
    {"instance inside a body takes the outer value",
     "PROTO In [ field MFNode n [] ] { Transform { children IS n } }\n"
     "PROTO Out [ field SFFloat r 1 ] { In { n Sphere { radius IS r } } }\n"
     "Out { r 2 } Out { r 3 }",
     true, ""},
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay in the same one.
// Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The fixture has no state of its own; it ties the row type to the suite name that TEST_P and the
// instantiation share.
class Vrml2Cases : public ::testing::TestWithParam<Case> {};

// Both loads build everything anew from c.body, so nothing the first one leaves behind can
// influence the second.
TEST_P(Vrml2Cases, GiveTheirDiagnostics) {
  const Case& c = GetParam();
  Vrml2Parse parse(vrml2(c.body));
  // These are EXPECT checks, so a wrong outcome still lets the codes be compared and the run
  // without a sink take place.
  EXPECT_EQ(parse.ok(), c.ok);
  // The whole string is compared, so the number and order of reports count as well. An empty
  // expectation means that nothing may be reported.
  EXPECT_EQ(parse.codes(), c.reports);
  // Without a sink (the thumbnail handler) the outcome is the same: warnings go on.
  ExactText text(vrml2(c.body));
  // The arena is handed to the parser for this scene, so it has to live until the expansion has
  // finished with it.
  Arena arena = arenaCreate();
  // The braces zero the scene, so the parser does not start from indeterminate members.
  VrmlScene scene{};
  // The && keeps the order: expansion works on the scene that the parse filled, and it is skipped
  // when the parse fails. Both calls get a null sink.
  bool quiet = parseVrml2(&scene, text.begin(), text.end(), arena, nullptr) &&
               expandVrml2Scene(&scene, text.bytes.size(), nullptr);
  // Destroyed only after both steps have run. The check that follows needs nothing but the bool,
  // so it does not touch the scene.
  arenaDestroy(arena);
  // Compared with the same expectation as the first load, so having no sink may neither rescue a
  // bad text nor reject one that only draws warnings.
  EXPECT_EQ(quiet, c.ok);
}

// A sink that answers stop to every diagnostic ends the load at the first warning.
TEST(Vrml2Stop, WarningsEndTheLoadOnStop) {
  const char* warned[] = {"DEF 1a Group {}", "Material { diffuseColor 2 2 2 }", "Transform { rotation 0 0 2 1 }",
                          "EXTERNPROTO X [] \"x\" X {}", "PROTO T [] { Group {} Group {} } T {}",
                          "Script { exposedField SFBool b TRUE }"};
  // All texts share one test, so each check streams the body to tell which one failed.
  for (const char* body : warned) {
    // The final 0 is the sink's answer to every diagnostic, here meaning stop.
    Vrml2Parse parse(vrml2(body), true, 0);
    EXPECT_FALSE(parse.ok()) << body;
    // Exactly one report shows that the load ended there; a second would mean that work went on
    // after the stop.
    EXPECT_EQ(parse.recorder.reports.size(), 1u) << body;
  }
  // A field given twice is read again whatever the sink answers.
  Vrml2Parse twice(vrml2("Sphere { radius 1 radius 2 }"), true, 0);
  // The row "field given twice" shows that this does raise 800008AB, so success here means that
  // the stop answer was passed over for that code.
  EXPECT_TRUE(twice.ok());
}

// The lambda supplies the last part of each test name, which GoogleTest restricts to letters,
// digits and underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Texts, Vrml2Cases, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  // The cast to uint8_t matters because isalnum is undefined for negative values, which a signed
  // char above 0x7F would give.
  for (char ch : std::string(info.param.what)) name += isalnum(uint8_t(ch)) ? ch : '_';
  // The index keeps names apart even if two descriptions become equal after the replacement: row
  // 1, "one group", becomes one_group_1. Inserting a row therefore renames all the tests after it.
  return name + "_" + std::to_string(info.index);
});
}  // namespace
