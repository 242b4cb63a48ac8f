// VRML 2.0 parses through the message formatter: the exact lines a user reads.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Receives each message from the formatting sink. The context is the lines vector handed to
// formattingSinkInit, and for finishedText the integer argument is really a pointer to
// zero-terminated UTF-16 text. The text is copied into a string of its own, so the vector does not
// depend on the sink's buffer after the call. Other codes are dropped, and the return value is 1
// either way.
uint64_t keepText(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code == diag::finishedText)
    static_cast<std::vector<std::u16string>*>(context)->push_back(reinterpret_cast<const char16_t*>(argument));
  return 1;
}

// One input and the complete output expected for it.
struct LineCase {
  // Labels the case when a check fails; it plays no part in the parse.
  const char* what;
  std::string body;  // after the header line
  // True only if both parsing and expansion succeed. It may be true while lines are still
  // expected, because warnings do not stop a load.
  bool ok;
  // Compared as a whole vector, so a missing, extra or reordered line fails the case as much as a
  // changed word.
  std::vector<std::u16string> lines;
};

std::vector<LineCase> lineCases() {
  return {
      {"string", "WorldInfo {\n title \"abc", false, {u"VRML 2 error (line 3): invalid string literal; aborting"}},
      {"identifier", "WorldInfo {\n title " + std::string(65536, 'x'), false,
       {u"VRML 2 error (line 3): identifier too long (limit is 65535 octets); aborting"}},
      {"whitespace", "Group {\n" + std::string(65536, ' ') + "}", false,
       {u"VRML 2 error (line 2): whitespace too long (limit is 65535 consecutive octets); aborting"}},
      {"names", "DEF 1a Group {}\nDEF " + std::string(51, 'n') + " Group {}", true,
       {u"VRML 2 compatibility warning (line 2): name starts with a digit; loading anyway",
        u"VRML 2 compatibility warning (line 3): name too long (limit is 50 octets); loading anyway"}},
      {"missing name", "DEF\n{", false, {u"VRML 2 error (line 3): missing name; aborting"}},
      {"missing brace", "Group\n]", false, {u"VRML 2 error (line 3): missing '{'; aborting"}},
      {"literals", "Cylinder {\n side yes }", false, {u"VRML 2 error (line 3): missing 'TRUE' or 'FALSE'; aborting"}},
      {"integer", "Switch {\n whichChoice one }", false, {u"VRML 2 error (line 3): missing integer literal; aborting"}},
      {"float", "Sphere {\n\n radius one }", false, {u"VRML 2 error (line 4): missing floating-point literal; aborting"}},
      {"string literal", "WorldInfo { title\n [ }", false, {u"VRML 2 error (line 3): missing string literal; aborting"}},
      {"route", "ROUTE a.b\n c.d", false, {u"VRML 2 error (line 3): missing 'TO' in 'ROUTE' statement; aborting"}},
      {"statement", "\n]", false,
       {u"VRML 2 error (line 3): missing node definition, prototype definition, or 'ROUTE'; aborting"}},
      {"unknown type", "Group {}\nThing {}", false, {u"VRML 2 error (line 3): missing prototype name; aborting"}},
      {"unknown field", "Group {\n size 1 }", false, {u"VRML 2 error (line 3): field not found; aborting"}},
      {"field twice", "Sphere { radius 1\n radius 2 }", true,
       {u"VRML 2 compatibility warning (line 3): multiply defined field; ignoring definition"}},
      {"script", "Script {\n exposedField SFBool b TRUE }", true,
       {u"VRML 2 warning (line 3): 'Script' nodes cannot define 'exposedField'; ignoring"}},
      {"use", "Group { children\n USE nothing }", false, {u"VRML error (line 3): 'USE' without 'DEF'; aborting"}},
      {"end", "Group {", false, {u"VRML 2 error: unexpected end of file; aborting"}},
      {"nesting", repeat("Group { children ", 128) + "Group {}" + repeat("}", 128), false,
       {u"VRML error: nesting is too deep (limit is 127); aborting"}},
      {"values", "Transform { translation 1e39 0 0 rotation 0 0 2 1 }\nMaterial { diffuseColor 2 2 2 }", true,
       {u"VRML warning: invalid vector; assuming zero", u"VRML 2 compatibility warning: axis not normalized; normalizing",
        u"VRML warning: color too bright; assuming integer"}},
      {"rotations", "Transform { rotation 0 0 0 1e39 }", true,
       {u"VRML warning: 'SFRotation' axis zero or infinite; assuming Z",
        u"VRML warning: 'SFRotation' angle infinite; assuming zero"}},
      {"image", "PixelTexture { image 1 1 9 0 }", false,
       {u"VRML error: image does not have 1, 2, 3, or 4 components; aborting"}},
      {"role", "PROTO P [\n SFFloat f 1 ] { Group {} }", false, {u"VRML 2 error (line 3): missing field role; aborting"}},
      {"type", "PROTO P [ field\n SFReal f 1 ] { Group {} }", false, {u"VRML 2 error (line 3): missing field type; aborting"}},
      {"is outside", "Sphere { radius IS r\n }", false, {u"VRML 2 error (line 3): 'IS' outside prototype; aborting"}},
      {"is unknown", "PROTO P [ field SFFloat r 1 ] { Sphere { radius IS s\n } }", false,
       {u"VRML 2 error (line 3): 'IS' parameter not found; aborting"}},
      {"is mismatch", "PROTO P [ field SFInt32 r 1 ] { Sphere { radius IS r\n } }", false,
       {u"VRML 2 error (line 3): 'IS' parameter mismatch; aborting"}},
      {"empty proto", "PROTO P [] {}\nP {}", false, {u"VRML 2 error: empty 'PROTO'; aborting"}},
      {"several nodes", "PROTO P [] { Group {} Group {} }\nP {}", true,
       {u"VRML 2 warning: 'PROTO' contains more than one node; ignoring excess nodes"}},
      {"externproto", "EXTERNPROTO X [] \"x.wrl\"\nX {}", true,
       {u"VRML 2 warning: cannot find 'EXTERNPROTO' definition; ignoring all instances"}},
      {"proto fields", "PROTO P [" + repeat(" field SFFloat f 1", 256) + "] { Group {} }", false,
       {u"VRML error: array too long (limit is 2^31); aborting"}},
      {"externproto fields", "EXTERNPROTO P [" + repeat(" field SFFloat f", 256) + "] \"p.wrl\"", false,
       {u"VRML 1 error: custom node has too many fields (limit is 255); aborting"}},
      {"producer", "# Produced by 3D Studio MAX VRML97 exporter, Version 8, Revision 0.12\n"
                   "# MAX File: box.max, Date: Mon Jan 02 10:00:00 2006\n#" + std::string(200, ' ') + "\nGroup {}",
       true,
       {u"VRML info: written by Autodesk 3ds Max 8, Revision 0.12", u"VRML info: exported from \"box.max\"",
        u"VRML info: written Mon Jan 02 10:00:00 2006"}},
  };
}

// Runs each body through parser and expansion with one sink, so that messages from both stages
// land in the same vector in the order they were raised.
TEST(Vrml2Lines, WhatTheUserReads) {
  for (const LineCase& c : lineCases()) {
    ExactText text(vrml2(c.body));
    std::vector<std::u16string> lines;
    FormattingSink sink;
    formattingSinkInit(&sink, &lines, keepText);
    // The sink is given the same range the parser reads, after its initialisation and before the
    // first message can arrive.
    formattingSinkSetText(&sink, text.begin(), text.end());
    Arena arena = arenaCreate();
    VrmlScene scene{};
    // Expansion runs only after a successful parse, so a syntax error leaves the parser's lines
    // alone in the vector. Messages raised while prototypes are expanded need the second call.
    bool ok = parseVrml2(&scene, text.begin(), text.end(), arena, &sink.head) &&
              expandVrml2Scene(&scene, text.bytes.size(), &sink.head);
    // The arena can go before the checks because they read only the flag and the copied strings,
    // not the scene.
    arenaDestroy(arena);
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// Through the loader: the kind is detected from the header and the parse reports its lines.
TEST(Vrml2Lines, ThroughTheLoader) {
  ExactText text(vrml2("Group {\n children [ USE x ] }"));
  std::vector<std::u16string> lines;
  FormattingSink sink;
  formattingSinkInit(&sink, &lines, keepText);
  formattingSinkSetText(&sink, text.begin(), text.end());
  Arena arena = arenaCreate();
  ModelRecord record{};
  // The caller names no particular format here: it passes kind 0 and relies on the header.
  EXPECT_FALSE(loadModel(&record, ModelKind(0), text.begin(), text.end(), arena, &sink.head));
  EXPECT_EQ(lines, std::vector<std::u16string>{u"VRML error (line 3): 'USE' without 'DEF'; aborting"});
  arenaDestroy(arena);
}
}  // namespace
