// The fuzz seeds parse as their names say: the valid ones load, the broken ones fail with
// the diagnostic they were made for.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "tests/vrml/vrml_test_support.h"

namespace {
struct Seed {
  const char* name;
  bool ok;
  const char* firstCode;  // first error-class report, or "" for none
};

// Loading and reporting are separate outcomes: values-of-every-kind.wrl loads and still has
// 800008B2 as its first error-class report, so both columns are checked for each seed.
const Seed seeds[] = {
    {"scene-with-shared-geometry.wrl", true, ""},
    {"prototypes-nested.wrl", true, ""},
    {"script-and-routes.wrl", true, "800008A9"},
    {"values-of-every-kind.wrl", true, "800008B2"},
    {"shared-chain.wrl", true, ""},
    {"unterminated-string.wrl", false, "80000897"},
    {"use-without-def.wrl", false, "800008B1"},
    {"image-larger-than-text.wrl", false, "800008A1"},
    {"empty-proto-instance.wrl", false, "800008AF"},
    {"vector-short.wrl", false, "800008A2"},
    {"truncated-in-list.wrl", false, "80000896"},
    {"is-outside-proto.wrl", false, "800008AC"},
    {"nesting-too-deep.wrl", false, "800008B0"},
    {"proto-nesting-without-end.wrl", false, "800008B0"},
    {"whitespace-too-long.wrl", false, "80000899"},
    {"prototypes-doubling.wrl", true, ""},
    {"script-holds-itself.wrl", true, ""},
    {"exposed-field-events.wrl", true, ""},
};

TEST(VrmlSeeds, BehaveAsNamed) {
  for (const Seed& seed : seeds) {
    std::string text = readSeed("vrml", seed.name);
    // A missing seed reads as empty text. The assertion then ends the whole test, so the rows
    // after it are not run.
    ASSERT_FALSE(text.empty()) << seed.name;
    // The scene is parsed and then expanded, and ok() needs both, so a broken seed may fail in
    // either step.
    Vrml2Parse parse(text);
    EXPECT_EQ(parse.ok(), seed.ok) << seed.name << " " << parse.codes();
    std::string first;
    // Notices such as 0x10000880 lie below 0x80000000 and are passed over; the break keeps the
    // first error.
    for (const RecordedReport& r : parse.recorder.reports)
      if (r.code >= 0x80000000u) {
        char buffer[16];
        // Eight upper-case digits, the spelling used in the table.
        snprintf(buffer, sizeof buffer, "%08X", r.code);
        first = buffer;
        break;
      }
    EXPECT_EQ(first, seed.firstCode) << seed.name;
  }
}
}  // namespace
