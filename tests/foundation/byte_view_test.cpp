// Bounded reads: inside the view they read the bytes, past the end they give 0 and leave a
// mark that a decoder checks once; the checked reads beside them.
#include <gtest/gtest.h>
#include <cstdint>
#include "foundation/byte_view.h"

namespace {
// Each value is its offset plus one, so a wrong offset or byte order shows in the result: u16le(4)
// takes 05 06 and gives 0x0605.
const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
}

TEST(ByteView, ReadsInsideTheViewLeaveNoMark) {
  ByteView view(bytes, sizeof bytes);
  EXPECT_EQ(view.u8(5), 0x06);
  EXPECT_EQ(view.u16le(4), 0x0605);
  EXPECT_EQ(view.u16be(4), 0x0506);
  EXPECT_EQ(view.u32le(2), 0x06050403u);
  EXPECT_EQ(view.u32be(0), 0x01020304u);
  EXPECT_FALSE(view.overrun);
}

TEST(ByteView, AReadPastTheEndGivesZeroAndMarksTheView) {
  struct Case {
    const char* what;
    // The view comes in as const, yet the test expects its mark afterwards, so a const read has to
    // be able to set overrun.
    uint64_t (*read)(const ByteView&);
  };
  // The multi-byte cases begin inside the six bytes and run out of them: u32le(3) needs offsets 3
  // to 6. In the last case offset plus four wraps round to 2, so a check that adds before it
  // compares would accept it.
  const Case cases[] = {
      {"u8 at the size", [](const ByteView& v) -> uint64_t { return v.u8(6); }},
      {"u16le across the end", [](const ByteView& v) -> uint64_t { return v.u16le(5); }},
      {"u16be across the end", [](const ByteView& v) -> uint64_t { return v.u16be(5); }},
      {"u32le across the end", [](const ByteView& v) -> uint64_t { return v.u32le(3); }},
      {"u32be across the end", [](const ByteView& v) -> uint64_t { return v.u32be(4); }},
      {"f32le across the end", [](const ByteView& v) -> uint64_t { return v.f32le(3) == 0.0f ? 0 : 1; }},
      {"an offset that would wrap", [](const ByteView& v) -> uint64_t { return v.u32le(UINT64_MAX - 1); }},
  };
  for (const Case& c : cases) {
    // A new view for each case, since a mark left by the case before would make the overrun check
    // pass by itself.
    ByteView view(bytes, sizeof bytes);
    EXPECT_EQ(c.read(view), 0u) << c.what;
    EXPECT_TRUE(view.overrun) << c.what;
    EXPECT_EQ(view.u8(0), 0x01) << c.what;  // the bytes that are there still read
  }
  // A default view holds no bytes, so even offset 0 lies past its end.
  ByteView empty;
  EXPECT_EQ(empty.u8(0), 0);
  EXPECT_TRUE(empty.overrun);
}

TEST(ByteView, ACutSliceMarksItsParentNotItself) {
  ByteView view(bytes, sizeof bytes);
  ByteView inside = view.slice(2, 4);
  EXPECT_FALSE(view.overrun);
  EXPECT_EQ(inside.size, 4u);
  // Two bytes remain at offset 4, so a request for ten is cut to size 2. The slice itself starts
  // unmarked: code that decodes from it learns of the cut only from the parent.
  ByteView cut = view.slice(4, 10);
  EXPECT_TRUE(view.overrun);
  EXPECT_FALSE(cut.overrun);
  EXPECT_EQ(cut.size, 2u);
  EXPECT_EQ(cut.u16le(0), 0x0605);
  // An offset past the end is clamped to it: 9 becomes 6, which gives an empty slice pointing one
  // past the last byte.
  ByteView beyond = ByteView(bytes, sizeof bytes).slice(9, 1);
  EXPECT_EQ(beyond.size, 0u);
  EXPECT_EQ(beyond.data, bytes + 6);
}

TEST(ByteCursor, ValueReadsStopAtTheEndAndMarkTheCursor) {
  ByteCursor cursor{ByteView(bytes, sizeof bytes), 0};
  EXPECT_EQ(cursor.u16le(), 0x0201);
  EXPECT_EQ(cursor.u8(), 0x03);
  EXPECT_FALSE(cursor.overrun);
  EXPECT_EQ(cursor.u32be(), 0u);  // three bytes left: nothing is read
  EXPECT_TRUE(cursor.overrun);
  // The failed four-byte read moves the cursor from 3 to the end, so a smaller read after it
  // cannot pick up bytes from the middle of a value.
  EXPECT_EQ(cursor.offset, 6u);
  EXPECT_EQ(cursor.u8(), 0);  // everything after the overrun reads as 0
  EXPECT_EQ(cursor.left(), 0u);
}

TEST(ByteCursor, CheckedReadsFailWithoutMoving) {
  ByteCursor cursor{ByteView(bytes, sizeof bytes), 3};
  uint32_t word = 7;
  // Three bytes are left, one short of a word. Output, offset and mark all stay as they were, so
  // the caller can still try a shorter read.
  EXPECT_FALSE(cursor.readU32le(&word));
  EXPECT_EQ(word, 7u);
  EXPECT_EQ(cursor.offset, 3u);
  EXPECT_FALSE(cursor.overrun);
  uint16_t half = 0;
  EXPECT_TRUE(cursor.readU16be(&half));
  EXPECT_EQ(half, 0x0405);
  ByteView rest;
  // The two-byte read moved the cursor to 5, so one byte is left: taking two is refused without
  // moving, and taking one then succeeds.
  EXPECT_FALSE(cursor.take(2, &rest));
  EXPECT_TRUE(cursor.take(1, &rest));
  EXPECT_EQ(rest.u8(0), 0x06);
  EXPECT_EQ(cursor.left(), 0u);
}
