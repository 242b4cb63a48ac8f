/*
 * Runs gzipInflate over streams made by deflate_writer, over members written bit by bit, and over
 * stored seed files, and checks the text, the reported codes and the peak allocation. The helper
 * inflate copies its input to a block of its own, collects the codes through a recording sink,
 * copies the text out and frees both blocks. Damaged input has to end in false with one code,
 * trailing bytes in true with a warning, and a stop answer in false with no code. Other tests
 * bound the memory used when the size in the trailer is false or the data expands enormously.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "foundation/inflate.h"
#include "foundation/memory.h"
#include "tests/support/deflate_writer.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {
using deflate_writer::Block;
using Bytes = std::vector<uint8_t>;

using Seen = test_support::RecordingSink;

// The text is filled only on success, while codes and peakBytes are kept after a failure too,
// because the limit tests look at what a refused stream had allocated.
struct Result {
  bool ok;
  std::string text;
  std::vector<uint32_t> codes;
  uint64_t peakBytes;
};

// The input in a block of exactly its size, so that a read past its end trips the sanitizer.
Result inflate(const Bytes& input, uint64_t limit = inflateSizeCap, uint64_t progressAnswer = 1) {
  Seen seen;
  seen.progressAnswer = progressAnswer;
  // Empty input still gets a block of one byte, while the size handed to gzipInflate stays 0.
  uint8_t* exact = static_cast<uint8_t*>(processAllocate(input.size() ? input.size() : 1));
  if (!input.empty()) byteCopy(exact, input.data(), input.size());
  InflatedBytes out;
  bool ok = gzipInflate(exact, input.size(), platformProcessHeap(), limit, &seen.sink, &out);
  // Text and peak are copied here because inflatedFree comes next, and the bytes are read only on
  // success because a failure leaves out.data null.
  Result r{ok, ok ? std::string(reinterpret_cast<char*>(out.data), out.size) : std::string(), seen.codes(), out.peakBytes};
  // Success means a block even when the text is empty, so a null pointer can stand for failure
  // alone.
  EXPECT_EQ(out.data != nullptr, ok);
  inflatedFree(&out);
  processFree(exact);
  return r;
}

// A VRML-like text: numbers that repeat with variations, long runs, short ones.
std::string sampleText(size_t bytes) {
  std::string s = "#VRML V2.0 utf8\n";
  // The fixed start and the unsigned wrap-around at 2^32 make the text the same on every run.
  uint32_t x = 12345;
  while (s.size() < bytes) {
    x = x * 1103515245u + 12345u;
    s += "  point [ " + std::to_string(x % 1000) + " " + std::to_string((x >> 10) % 97) + ".5 0, ";
    // Runs reach 299 spaces, more than the 258 bytes that one deflate match can copy.
    if (x % 7 == 0) s += std::string(x % 300, ' ');
    if (x % 11 == 0) s += "\n";
  }
  // The loop adds whole pieces and so overshoots; this cuts the text to the exact length.
  s.resize(bytes);
  return s;
}

std::string noise(size_t bytes) {
  std::string s(bytes, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : s) {
    // Each of the three steps can be undone, so a state that starts non-zero never becomes zero,
    // where it would stay for ever.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x >> 24);
  }
  return s;
}

// The first argument is taken by value, so a caller can extend a stream such as `good` and still
// use the original.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fixed-Huffman member whose deflate data the test writes itself, with the right trailer for
// `text` (whatever the data decodes to).
template <class Write>
Bytes fixedMember(Write write, const std::string& text = "") {
  deflate_writer::BitWriter w;
  write(w);
  // Deflate data may end in the middle of a byte, but the trailer has to start on a whole one.
  w.align();
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  // The trailer holds the CRC-32 and then the length modulo 2^32, each with its low byte first.
  for (uint32_t v : {deflate_writer::crc32(text), uint32_t(text.size())})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
// Codes of the fixed literal/length alphabet.
void fixedSymbol(deflate_writer::BitWriter& w, int s) {
  // The ranges have codes of 8, 9, 7 and 8 bits: 'a' (97) becomes 0x30 + 97 = 0x91 in 8 bits, and
  // end of block (256) becomes seven zero bits. Symbol 286 also gets a code, 0xC6, though deflate
  // gives it no meaning; the bad-symbol case relies on that.
  if (s < 144) w.code(0x30 + s, 8);
  else if (s < 256) w.code(0x190 + s - 144, 9);
  else if (s < 280) w.code(s - 256, 7);
  else w.code(0xC0 + s - 280, 8);
}

// One literal zero, then `matches` copies of 258 bytes at distance 1: 1,032 output bytes per
// input byte with one-bit codes, the most deflate allows.
Bytes bomb(uint32_t matches) {
  // The literal has to come first, since a match at distance 1 needs one byte already written to
  // copy from.
  std::vector<deflate_writer::Token> tokens = {{0, 0}};
  tokens.insert(tokens.end(), matches, deflate_writer::Token{258, 1});
  deflate_writer::BitWriter w;
  deflate_writer::writeDynamic(w, tokens, true);
  w.align();
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  // The whole output is built so that the trailer is right: 8,000 matches give 1 + 8,000 * 258 =
  // 2,064,001 bytes. The product is taken in 64 bits so that a large count does not wrap.
  std::string text(1 + uint64_t(matches) * 258, '\0');
  for (uint32_t v : {deflate_writer::crc32(text), uint32_t(text.size())})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
}  // namespace

TEST(Inflate, EveryBlockKindGivesBackItsText) {
  struct Case {
    const char* what;
    std::string text;
    Block kind;
    size_t blockBytes;
  };
  // A stored block has a 16-bit length and so holds at most 65,535 bytes; the 200,000-byte case
  // has to span at least four of them.
  const Case cases[] = {
      {"empty stored", "", Block::stored, 65536},
      {"empty fixed", "", Block::fixed, 65536},
      {"empty dynamic", "", Block::dynamic, 65536},
      {"one byte fixed", "a", Block::fixed, 65536},
      {"stored in 65,535-byte pieces", sampleText(200000), Block::stored, 200000},
      {"fixed", sampleText(100000), Block::fixed, 65536},
      {"dynamic", sampleText(300000), Block::dynamic, 65536},
      {"dynamic, small blocks", sampleText(50000), Block::dynamic, 1000},
      {"dynamic noise", noise(70000), Block::dynamic, 65536},
      {"long runs", std::string(100000, 'x') + std::string(100000, ' '), Block::dynamic, 65536},
  };
  for (const Case& c : cases) {
    Result r = inflate(deflate_writer::gzip(c.text, c.kind, {}, c.blockBytes));
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_TRUE(r.codes.empty()) << c.what;
    EXPECT_EQ(r.text.size(), c.text.size()) << c.what;
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of
    // characters.
    EXPECT_TRUE(r.text == c.text) << c.what;
    // The trailer's size is believed: one block of the right size, no growth.
    EXPECT_LE(r.peakBytes, std::max<uint64_t>(c.text.size(), 4096) + 16) << c.what;
  }
}

TEST(Inflate, HeaderFieldsAreSkippedAndTheHeaderChecksumChecked) {
  deflate_writer::GzipFields fields;
  // The length 8 is given because the field contains a zero byte, at which a plain C string would
  // end. Inside it are a two-byte id, the length 4 with its low byte first, and four bytes of
  // data.
  fields.extra = std::string("AP\x04\x00wxyz", 8);
  fields.name = "scene.wrl";
  fields.comment = "made for the test";
  fields.headerCrc = true;
  std::string text = sampleText(5000);
  Result r = inflate(deflate_writer::gzip(text, Block::dynamic, fields));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.text == text);
}

TEST(Inflate, MembersFollowOneAnother) {
  std::string a = sampleText(3000), b = noise(2000);
  // The second member starts right after the first one's trailer, and the output is both texts
  // joined, although the members use different block kinds.
  Result r = inflate(concat(deflate_writer::gzip(a, Block::fixed), deflate_writer::gzip(b, Block::stored)));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.text == a + b);
  EXPECT_TRUE(r.codes.empty());
}

TEST(Inflate, DamagedFilesEndWithTheirOwnCode) {
  std::string text = sampleText(4000);
  Bytes good = deflate_writer::gzip(text, Block::dynamic);
  // Works on a copy, so each case differs from the good stream in one byte only.
  auto changed = [&](size_t at, uint8_t byte) {
    Bytes b = good;
    b[at] = byte;
    return b;
  };
  deflate_writer::GzipFields withCrc;
  withCrc.headerCrc = true;
  Bytes badHeaderCrc = deflate_writer::gzip(text, Block::fixed, withCrc);
  // With no name, comment or extra field, the header checksum follows the ten fixed bytes
  // directly, at offset 10.
  badHeaderCrc[10] ^= 1;
  deflate_writer::GzipFields reserved;
  reserved.flags = 0x20;
  Bytes storedBad = deflate_writer::gzip("abc", Block::stored);
  // The ten-byte header is followed by one byte with the block header, then LEN at 11 and its
  // complement NLEN at 13.
  storedBad[13] ^= 1;  // NLEN
  // The two magic bytes match, so this counts as a member with a method other than 8 and is an
  // error, unlike trailing bytes without the magic.
  Bytes laterMember = concat(good, {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3});
  // Over-subscribed code lengths: 19 code-length codes of one bit each.
  Bytes oversubscribed = fixedMember([](deflate_writer::BitWriter& w) {
    // A last block of dynamic type with 257 literal/length codes, one distance code and 15 + 4 =
    // 19 code-length codes.
    w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(15, 4);
    // One bit can tell two codes apart, not nineteen.
    for (int i = 0; i < 19; ++i) w.bits(1, 3);
  });
  // A complete code-length code whose lengths leave the end-of-block code without a code.
  Bytes noEndOfBlock = fixedMember([](deflate_writer::BitWriter& w) {
    w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(14, 4);  // 257 + 1 lengths, 18 given
    // Deflate sends the code-length lengths in this order. Symbol 1 is the 18th entry, so 18
    // lengths have to be written to reach it.
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 18; ++i) w.bits(order[i] == 18 || order[i] == 1 ? 1 : 0, 3);  // 1 -> code 0, 18 -> code 1
    // Symbol 18 repeats zero 11 times plus its seven-bit value: 127 + 11 = 138 here and 108 + 11 =
    // 119 next, together the 257 literal/length codes.
    w.code(1, 1), w.bits(127, 7);  // 138 zeros
    w.code(1, 1), w.bits(108, 7);  // 119 zeros: symbols 0-256 all without a code
    w.code(0, 1);                  // the distance code has length 1
  });

  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t code;
  };
  // The trailer is the last eight bytes, the CRC at size - 8 and the length at size - 4. The
  // length 4,000 is 0x0FA0, so its low byte goes from 0xA0 to 0xA1 while the CRC stays right,
  // which leaves the length as the only thing to report.
  const Case cases[] = {
      {"wrong CRC", changed(good.size() - 8, good[good.size() - 8] ^ 0x40), gzip_code::crcMismatch},
      {"wrong size", changed(good.size() - 4, good[good.size() - 4] + 1), gzip_code::sizeMismatch},
      {"wrong header checksum", badHeaderCrc, gzip_code::headerChecksum},
      {"reserved flag", deflate_writer::gzip(text, Block::fixed, reserved), gzip_code::reservedFlags},
      {"block type 3", fixedMember([](deflate_writer::BitWriter& w) { w.bits(1, 1), w.bits(3, 2); }), gzip_code::badBlockType},
      {"stored length", storedBad, gzip_code::storedLength},
      {"match before the start", fixedMember([](deflate_writer::BitWriter& w) {
         w.bits(1, 1), w.bits(1, 2);
         fixedSymbol(w, 257);  // length 3
         w.code(0, 5);         // distance 1, with nothing written yet
       }), gzip_code::distanceTooFar},
      {"literal/length symbol 286", fixedMember([](deflate_writer::BitWriter& w) {
         w.bits(1, 1), w.bits(1, 2);
         // The end of block that follows completes the member: an inflater that skipped 286 would
         // produce no output, match the trailer for empty text and succeed.
         fixedSymbol(w, 286);
         fixedSymbol(w, 256);
       }), gzip_code::badCode},
      {"distance symbol 30", fixedMember([](deflate_writer::BitWriter& w) {
         w.bits(1, 1), w.bits(1, 2);
         fixedSymbol(w, 'a');
         fixedSymbol(w, 257);
         // Five bits can spell 30 and 31, but deflate defines no distance for them, so the decoder
         // has to refuse the symbol itself.
         w.code(30, 5);
         fixedSymbol(w, 256);
       }), gzip_code::badCode},
      {"over-subscribed code lengths", oversubscribed, gzip_code::badCodeLengths},
      {"no end-of-block code", noEndOfBlock, gzip_code::badCodeLengths},
      {"later member of another method", laterMember, gzip_code::unknownMethod},
  };
  for (const Case& c : cases) {
    Result r = inflate(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    // An assertion that ends the test, because codes[0] below must not be read from an empty list.
    ASSERT_EQ(r.codes.size(), 1u) << c.what;
    EXPECT_EQ(r.codes[0], c.code) << c.what << std::hex << " got " << r.codes[0];
  }
}

TEST(Inflate, BytesAfterTheLastMemberAreIgnoredWithAWarning) {
  std::string text = sampleText(3000);
  // None of these tails starts with the gzip magic, not even the ten zeros that are as long as a
  // header, so none is taken for a further member.
  for (const Bytes& tail : {Bytes{0}, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes{'x', 'y', 'z'}}) {
    Result r = inflate(concat(deflate_writer::gzip(text, Block::dynamic), tail));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.text == text);
    EXPECT_EQ(r.codes, std::vector<uint32_t>{gzip_code::trailingData});
  }
}

// Every cut of a small file: in the header, in the data, in the trailer.
TEST(Inflate, EveryCutEndsAsTruncated) {
  deflate_writer::GzipFields fields;
  fields.name = "cut.wrl";
  for (Block kind : {Block::stored, Block::fixed, Block::dynamic}) {
    Bytes whole = deflate_writer::gzip(sampleText(700), kind, fields, 300);
    // The name is followed by a zero byte, so the header is 10 + 7 + 1 = 18 bytes long, and the
    // trailer is the last eight.
    size_t header = 10 + fields.name.size() + 1, trailer = whole.size() - 8;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      // Keeps the bytes before `cut`. A cut at exactly `header` therefore leaves a whole header
      // with no data, and one at `trailer` leaves whole data with no trailer.
      Result r = inflate(Bytes(whole.begin(), whole.begin() + cut));
      uint32_t expected = cut < header    ? gzip_code::headerTruncated
                          : cut < trailer ? gzip_code::dataTruncated
                                          : gzip_code::trailerTruncated;
      EXPECT_FALSE(r.ok) << cut;
      ASSERT_EQ(r.codes.size(), 1u) << cut;
      EXPECT_EQ(r.codes[0], expected) << "cut at " << cut << " of " << whole.size() << std::hex << ": " << r.codes[0];
      // The last four bytes of a cut file are not the true size field, so a size taken from them
      // could be anything; the allocation has to stay in proportion to the input.
      EXPECT_LE(r.peakBytes, std::max<uint64_t>(4096, cut * inflateRatioCap) + 16) << cut;
    }
  }
}

TEST(Inflate, ABombStopsAtTheLimit) {
  const uint64_t limit = 1 << 20;
  Bytes honest = bomb(8000);  // 2 MB from about 2 KB
  Result r = inflate(honest, limit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.codes, std::vector<uint32_t>{gzip_code::tooLarge});
  EXPECT_EQ(r.peakBytes, 0u);  // measured first: nothing was allocated

  Bytes lying = honest;  // the trailer claims 1,000 bytes
  // 1,000 is 0x03E8, written with its low byte first.
  lying[lying.size() - 4] = 0xE8, lying[lying.size() - 3] = 0x03, lying[lying.size() - 2] = 0, lying[lying.size() - 1] = 0;
  r = inflate(lying, limit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.codes, std::vector<uint32_t>{gzip_code::tooLarge});
  // The false size passes the first check, so a block is allocated and grows, and the limit has to
  // stop the output while it is being written.
  EXPECT_GT(r.peakBytes, 0u);
  EXPECT_LE(r.peakBytes, limit + 16);

  // Within the limit the same stream inflates whole.
  r = inflate(honest, 4 << 20);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text.size(), 1u + 8000u * 258);
}

// A trailer that understates the size makes the block grow while matches cross the progress
// marks: every byte still lands inside the block (the sanitizer build would see it otherwise).
TEST(Inflate, AGrowingOutputStaysInsideItsBlockAcrossProgressMarks) {
  Bytes b = bomb(40000);  // 10 MB
  b[b.size() - 4] = 0xE8, b[b.size() - 3] = 0x03, b[b.size() - 2] = 0, b[b.size() - 1] = 0;
  Seen seen;
  InflatedBytes out;
  // Called directly because Result does not keep the progress calls that are checked below.
  EXPECT_FALSE(gzipInflate(b.data(), b.size(), platformProcessHeap(), inflateSizeCap, &seen.sink, &out));
  // The data and its CRC are right, so the false length shows only at the end, after all
  // 10,320,001 bytes have been written; that is why the peak covers the full output despite the
  // failure.
  EXPECT_EQ(seen.codes(), std::vector<uint32_t>{gzip_code::sizeMismatch});
  EXPECT_GE(seen.progress.size(), 2u);
  EXPECT_GE(out.peakBytes, 1u + 40000u * 258);
}

TEST(Inflate, TheRatioCapHoldsEveryFileBelowElevenHundredTimesItsSize) {
  Bytes b = bomb(8000);
  Result r = inflate(b, inflateSizeCap);
  EXPECT_TRUE(r.ok);  // deflate's own ceiling (1,032 to 1) stays below the cap
  EXPECT_LT(r.text.size(), b.size() * inflateRatioCap);
}

TEST(Inflate, AStopAnswerEndsTheInflationQuietly) {
  // Long enough for progress to be reported during the inflation; a short text could finish
  // without asking, and the 0 answer would have no effect.
  std::string text = sampleText(10 << 20);
  Bytes compressed = deflate_writer::gzip(text, Block::fixed);
  Result r = inflate(compressed, inflateSizeCap, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.codes.empty());
  // The same bytes with the answer 1 succeed, so it was the answer and not the data that ended the
  // first run.
  r = inflate(compressed);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.text == text);
}

TEST(Inflate, Crc32MatchesTheReference) {
  std::string text = noise(1000) + "123456789";
  // Lengths on both sides of eight, then the whole text. Continuing from an earlier result must
  // equal one pass: 8 bytes split into 2 and 6, while lengths 0 and 1 start with an empty piece.
  for (size_t length : {0, 1, 7, 8, 9, 1009}) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(crc32Update(0, p, length), deflate_writer::crc32(p, length)) << length;
    // Continued in two pieces.
    EXPECT_EQ(crc32Update(crc32Update(0, p, length / 3), p + length / 3, length - length / 3), deflate_writer::crc32(p, length));
  }
  // The well-known check value of CRC-32, which does not depend on deflate_writer being right.
  EXPECT_EQ(crc32Update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(Inflate, OnlyGzipDeflateMembersAreRecognised) {
  const uint8_t gzip[] = {0x1F, 0x8B, 8}, other[] = {0x1F, 0x8B, 7};
  EXPECT_TRUE(isGzipMember(gzip, 3));
  // Magic and method take three bytes, so the length has to be checked first: shorter input, a
  // null pointer with size 0 included, is simply no member.
  EXPECT_FALSE(isGzipMember(gzip, 2));
  EXPECT_FALSE(isGzipMember(other, 3));
  EXPECT_FALSE(isGzipMember(nullptr, 0));
}

namespace {
std::string readTestFile(const std::string& relative) {
  return test_support::fileText(std::string(PLIMM_TEST_DATA) + "/" + relative);
}
}  // namespace

// The gzip seeds were written by zlib (levels 0, 1, 6 and 9; default, fixed, Huffman-only and
// run-length strategies; header fields and two members): a second opinion on the inflater.
TEST(Inflate, FilesWrittenByZlibGiveBackTheirText) {
  std::string v2 = readTestFile("fuzz-seeds/vrml/scene-with-shared-geometry.wrl");
  std::string v1 = readTestFile("fuzz-seeds/vrml1/separators-and-state.wrl");
  std::string values = readTestFile("fuzz-seeds/vrml/values-of-every-kind.wrl");
  // Has to equal the text inside run-lengths.wrz byte for byte: 16 + 5,000 + 300 * 9 = 7,716
  // bytes.
  std::string runs = "#VRML V2.0 utf8\n" + std::string(5000, ' ');
  for (int i = 0; i < 300; ++i) runs += "Group {}\n";
  ASSERT_FALSE(v2.empty() || v1.empty() || values.empty());
  const std::pair<const char*, std::string> cases[] = {
      {"vrml2-scene.wrz", v2},           {"vrml1-separators-fast.wrz", v1},
      {"stored-blocks.wrz", values},     {"fixed-codes-two-members.wrz", v2},
      {"header-fields.wrz", v1},         {"run-lengths.wrz", runs},
  };
  for (const auto& [seed, plain] : cases) {
    std::string gz = readTestFile(std::string("fuzz-seeds/gzip/") + seed);
    ASSERT_FALSE(gz.empty()) << seed;
    Result r = inflate(Bytes(gz.begin(), gz.end()));
    EXPECT_TRUE(r.ok) << seed;
    EXPECT_TRUE(r.codes.empty()) << seed;
    EXPECT_TRUE(r.text == plain) << seed;
  }
}
