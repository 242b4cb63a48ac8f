// What the native file layer opens: regular files only, at once, and names by their bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "foundation/mapped_file.h"
#include "foundation/posix_text.h"

namespace {
std::u16string wide(const std::string& bytes) {
  char16_t out[512];
  return std::u16string(out, posixPathFromBytes(bytes.data(), uint32_t(bytes.size()), out, 512));
}
std::string narrow(const std::u16string& path) {
  char out[1024];
  return posixPathToUtf8(path.c_str(), out, sizeof out) ? std::string(out) : std::string("<too long>");
}
uint32_t openError(const std::u16string& path) {
  MappedFile file;
  uint32_t error = 0;
  struct Context {
    uint32_t* error;
  } context{&error};
  DiagnosticSink sink{&context, [](void* c, uint32_t, uint64_t argument, const char16_t*) -> uint64_t {
                        *static_cast<Context*>(c)->error = uint32_t(argument);
                        return 1;
                      }};
  if (mappedFileOpen(&file, path.c_str(), &sink)) {
    mappedFileClose(&file);
    return 0;
  }
  return error;
}
}  // namespace

TEST(PosixPaths, NamesRoundTripByTheirBytes) {
  const std::string names[] = {
      "plain.wrl",
      "\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C.wrl",  // valid UTF-8 (Cyrillic)
      "caf\xE9.wrl",                                           // Latin-1 byte: not UTF-8
      "\xFF\xFE\x80.stl",                                      // bytes that never start UTF-8
      "half\xE2\x82.3ds",                                      // a cut three-byte sequence
      "\xED\xA0\x80surrogate",                                 // an encoded surrogate
      "\xEF\xBF\xBD.pcx",                                      // a real U+FFFD stays one character
      "\xF0\x9F\x98\x80.tim",                                  // outside the BMP: a surrogate pair
  };
  for (const std::string& name : names) EXPECT_EQ(narrow(wide(name)), name) << name;
  EXPECT_EQ(wide("caf\xE9"), std::u16string(u"caf\xDCE9"));
  EXPECT_EQ(wide("\xEF\xBF\xBD"), std::u16string(u"\xFFFD"));
  EXPECT_EQ(wide("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(PosixPaths, CapacityStopsBeforeACharacterThatDoesNotFit) {
  char16_t out[3];
  EXPECT_EQ(posixPathFromBytes("ab\xF0\x9F\x98\x80", 6, out, 3), 2u);  // the pair needs two more units
  EXPECT_EQ(posixPathFromBytes("a\xFF\xFE", 3, out, 2), 2u);          // one escaped byte fits
}

TEST(PosixFiles, ANameThatIsNotUtf8OpensByItsBytes) {
  std::string path = std::string(::testing::TempDir()) + "plimm-caf\xE9-\xFF.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("four", f);
  std::fclose(f);
  MappedFile file;
  ASSERT_TRUE(mappedFileOpen(&file, wide(path).c_str(), nullptr));
  EXPECT_EQ(file.size, 4u);
  mappedFileClose(&file);
  std::remove(path.c_str());
}

// A FIFO without a writer would block a plain open for ever; devices and sockets are no files.
TEST(PosixFiles, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  std::string fifo = std::string(::testing::TempDir()) + "plimm-fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(openError(wide(fifo)), 110u);  // ERROR_OPEN_FAILED
  unlink(fifo.c_str());
  EXPECT_EQ(openError(u"/dev/null"), 110u);
  EXPECT_EQ(openError(u"/dev/zero"), 110u);
  EXPECT_EQ(openError(wide(::testing::TempDir())), 5u);  // a folder, as CreateFileW answers
}
