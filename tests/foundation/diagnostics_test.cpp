/*
 * Checks how report, warn, fail and reportProgress hand a code and its argument to a sink and turn
 * the sink's answer into "go on" or "stop". A sink pairs a context pointer with a callback; here
 * the context is a Seen, which remember fills with what arrived and from which it takes the answer
 * to return.
 */
#include <gtest/gtest.h>
#include <string>
#include "foundation/diagnostics.h"

namespace {
struct Seen {
  uint32_t code = 0;
  uint64_t argument = 0;
  bool hadTrace = false;
  std::u16string trace;
  // 1 means go on and 0 means stop, so a Seen lets the caller continue unless a test changes this.
  uint64_t answer = 1;
};
uint64_t remember(void* context, uint32_t code, uint64_t argument, const char16_t* trace) {
  Seen* seen = static_cast<Seen*>(context);
  seen->code = code;
  seen->argument = argument;
  seen->hadTrace = trace != nullptr;
  // A string cannot be built from a null pointer, so a missing trace becomes empty text and
  // hadTrace keeps the two apart.
  seen->trace = trace ? trace : u"";
  return seen->answer;
}
}  // namespace

TEST(Report, ErrorsCarryATraceOthersDoNot) {
  struct Case {
    uint32_t code;
    bool trace;
  };
  // The top bit makes a code an error: 0x7FFFFFFF and 0x80000000 are the neighbours on either side
  // of that border.
  const Case cases[] = {{0x7FFFFFFFu, false}, {0x40000885u, false}, {3, false},
                        {0x80000000u, true},  {0x80000b00u, true},  {0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    Seen seen;
    DiagnosticSink sink{&seen, remember};
    EXPECT_EQ(report(&sink, c.code, 77), 1u);
    EXPECT_EQ(seen.code, c.code);
    EXPECT_EQ(seen.argument, 77u);
    EXPECT_EQ(seen.hadTrace, c.trace) << std::hex << c.code;
    if (c.trace) {
      EXPECT_NE(seen.trace.find(u'+'), std::u16string::npos);
    }
  }
}

// The thumbnail handler runs every reader without a sink: reporting to none is a quiet "go on".
TEST(Report, ANullSinkReportsNothingAndMeansGoOn) {
  EXPECT_EQ(report(nullptr, 0x80000005u), 1u);
  EXPECT_EQ(report(nullptr, 0x40000885u, 9), 1u);
  EXPECT_FALSE(fail(nullptr, 0x80000005u));
  EXPECT_TRUE(warn(nullptr, 0x40000885u));
}

TEST(Report, AnswerDecidesWarningsButNeverErrors) {
  Seen seen;
  seen.answer = 0;
  DiagnosticSink sink{&seen, remember};
  EXPECT_FALSE(warn(&sink, 0x40000885u));
  EXPECT_TRUE(warn(nullptr, 0x40000885u));
  EXPECT_FALSE(fail(&sink, 0x80000005u));
  EXPECT_EQ(seen.code, 0x80000005u);
  // Progress goes through the same callback as code 3 without a trace, and a 0 answer stops it as
  // it stops a warning.
  EXPECT_FALSE(reportProgress(&sink, 500));
  EXPECT_EQ(seen.code, 3u);
  EXPECT_FALSE(seen.hadTrace);
  EXPECT_TRUE(reportProgress(nullptr, 500));
}
