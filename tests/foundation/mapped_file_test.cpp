/*
 * Checks what mappedFileOpen gives for a full, an empty and a missing file and for a folder, and
 * then the edge cases of the memory helpers. scratch writes a file and returns its path as UTF-16,
 * and remember copies each report into the Seen that the sink carries as its context. A view may
 * be read only between a successful open and mappedFileClose, which sets it back to null and size
 * 0.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "foundation/mapped_file.h"
#include "foundation/memory.h"
#include "tests/support/test_files.h"

namespace {
struct Seen {
  uint32_t code = 0;
  uint64_t argument = 0;
  // Tells "nothing was reported" apart from a report whose fields happen to be 0.
  int calls = 0;
};
uint64_t remember(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  Seen* seen = static_cast<Seen*>(context);
  seen->code = code;
  seen->argument = argument;
  ++seen->calls;
  return 1;
}
std::u16string scratch(const char* name, const char* bytes, size_t size) {
  std::string path = test_support::scratchFile(std::string("plimm-map-") + name, std::string(bytes, size));
  // Widens byte by byte, which gives the right UTF-16 only for an ASCII path.
  return std::u16string(path.begin(), path.end());
}
}  // namespace

TEST(MappedFile, ContentsSizeAndClose) {
  std::u16string path = scratch("three.bin", "abc", 3);
  MappedFile file;
  ASSERT_TRUE(mappedFileOpen(&file, path.c_str(), nullptr));
  // Ends the test on a wrong size, so that the comparison below cannot read past a shorter view.
  ASSERT_EQ(file.size, 3u);
  EXPECT_EQ(byteCompare(file.view, "abc", 3), 0);
  mappedFileClose(&file);
  EXPECT_EQ(file.view, nullptr);
  EXPECT_EQ(file.size, 0u);
}

TEST(MappedFile, EmptyFileHasNoView) {
  std::u16string path = scratch("empty.bin", "", 0);
  MappedFile file;
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  ASSERT_TRUE(mappedFileOpen(&file, path.c_str(), &sink));
  // A null view alone is no sign of failure: an empty file opens with true and no report, so
  // callers have to go by the return value.
  EXPECT_EQ(file.view, nullptr);
  EXPECT_EQ(file.size, 0u);
  EXPECT_EQ(seen.calls, 0);
  mappedFileClose(&file);
}

TEST(MappedFile, MissingFileReportsWindowsError2) {
  MappedFile file;
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  EXPECT_FALSE(mappedFileOpen(&file, u"/tmp/plimm-certainly-missing/file.bin", &sink));
  EXPECT_EQ(seen.code, 0x80000b00u);
  EXPECT_EQ(seen.argument, 2u);
  EXPECT_EQ(file.view, nullptr);
  EXPECT_FALSE(mappedFileOpen(&file, u"/tmp/plimm-certainly-missing/file.bin", nullptr));  // no sink: dropped
  EXPECT_FALSE(mappedFileOpen(&file, u"/tmp", &sink));  // a folder is refused like CreateFileW does
  EXPECT_EQ(seen.argument, 5u);
}

TEST(Memory, FailedResizeKeepsTheOldBlock) {
  Arena arena = arenaCreate();
  uint8_t* block = static_cast<uint8_t*>(allocateArray(arena, 16, 1, nullptr));
  ASSERT_NE(block, nullptr);
  byteFill(block, 0x5A, 16);
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  // 2^63 * 4 is 2^65, which wraps to 0 in 64 bits; without an overflow check this would look like
  // a request for nothing.
  EXPECT_EQ(reallocateArray(arena, block, uint64_t(1) << 63, 4, &sink), nullptr);
  EXPECT_EQ(seen.code, 0x80000005u);
  EXPECT_EQ(block[15], 0x5A);
  EXPECT_EQ(reallocateArray(arena, block, uint64_t(1) << 50, 1, nullptr), nullptr);  // too big for the heap
  EXPECT_EQ(block[0], 0x5A);
  arenaDestroy(arena);
}

TEST(Memory, ByteCompareGivesTheUnsignedDifference) {
  EXPECT_EQ(byteCompare("abc", "abc", 3), 0);
  EXPECT_EQ(byteCompare("abc", "xyz", 0), 0);
  // Bytes compare as unsigned: 1 - 255 is -254, where signed chars would give 1 - (-1) = 2 and
  // turn the order round.
  EXPECT_EQ(byteCompare("ab\x01", "ab\xFF", 3), 1 - 255);
  EXPECT_EQ(byteCompare("\x90", "\x10", 1), 0x80);
  char moving[8] = "abcdef";
  // The ranges overlap by four bytes; a plain copy from the front would overwrite each byte before
  // reading it and smear the 'a'.
  byteMove(moving + 1, moving, 5);
  EXPECT_STREQ(moving, "aabcde");
}

TEST(Memory, GrowArrayRefusesCountsOf2To32Minus1) {
  // Claims 0xFFFFFFFF elements of eight bytes with no data behind them, so the refusal has to come
  // before the pointer is used, and count keeps its old value.
  GrowArray huge{nullptr, uint64_t(8) * 0xFFFFFFFFu, 0};
  void* data = nullptr;
  uint32_t count = 7;
  EXPECT_FALSE(growArrayFinish(&huge, 8, &data, &count, platformProcessHeap(), nullptr));
  EXPECT_EQ(count, 7u);
}
