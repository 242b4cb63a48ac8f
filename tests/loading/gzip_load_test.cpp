// Compressed files through the load job: the lines a user reads for every damaged member, and
// VRML files that load from their gzip form exactly as from their plain form.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "foundation/inflate.h"
#include "loading/catalogue.h"
#include "loading/document.h"
#include "mesh/mesh_scene.h"
#include "tests/support/deflate_writer.h"
#include "tests/support/load_summary.h"
#include "tests/support/test_files.h"

namespace {
using deflate_writer::Block;
using Bytes = std::vector<uint8_t>;

// Writes plain and gzip files to scratch paths, runs the load job on each and compares the
// outcome, the messages and the loaded content. Loaded does the whole load in its constructor and
// destroys the document at the end of its scope, so tests look at a finished document. The gzip
// bytes come from the deflate writer or are assembled by hand, and some are then damaged, cut or
// extended. The last test needs no file and looks the inflater's codes up in the catalogue.
std::string writeFile(const std::string& name, const Bytes& bytes) {
  return test_support::scratchFile("plimm-gzip-" + name, bytes);
}
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Owns the document. No copy operations are declared, so a copied Loaded would destroy the same
// document twice; pass it by reference.
struct Loaded {
  Document* document;
  // The path is widened one char at a time, which is right for ASCII paths only.
  explicit Loaded(const std::string& path, bool cancelled = false)
      : document(documentCreate(std::u16string(path.begin(), path.end()).c_str(), nullptr, nullptr, nullptr)) {
    // The flag is set before the job starts, so the result does not depend on timing.
    if (cancelled) document->cancelled.store(1);
    runLoadJob(document);
  }
  ~Loaded() { documentDestroy(document); }
  std::u16string text() const { return load_summary::textOf(document); }
};

std::string summaryOf(const Loaded& load) { return load_summary::summaryOf(load.document); }

const std::string vrml2Scene =
    "#VRML V2.0 utf8\n"
    "# a scene with messages on known lines\n"
    "DEF Box01 Transform {\n"
    "  translation 0 0.5 0\n"
    "  translation 0 1 0\n"  // line 5: given twice
    "  children [\n"
    "    Shape {\n"
    "      appearance Appearance { material Material { diffuseColor 0.8 0.2 0.2 } texture ImageTexture { url \"box.png\" } }\n"
    "      geometry DEF IFS IndexedFaceSet {\n"
    "        coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n"
    "        coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ]\n"
    "      }\n"
    "    }\n"
    "    Shape { geometry USE IFS }\n"
    "    Shape { geometry Sphere { radius 2 } }\n"
    "  ]\n"
    "}\n"
    "Shape { geometry Box { size 1 2 3 } }\n";

// The two colours, bound PER_FACE, match the two faces listed in coordIndex.
const std::string vrml1Scene =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
    "  MaterialBinding { value PER_FACE }\n"
    "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ] }\n"
    "  Translation { translation 3 0 0 }\n"
    "  Cube { width 1 }\n"
    "  DEF Info Info { string \"x\" }\n"
    "}\n"
    "Separator { Sphere { radius 0.5 } Cone {} }\n";
}  // namespace

TEST(GzipLoad, VrmlLoadsFromItsCompressedFormAsFromItsPlainForm) {
  // The name and comment add optional header fields, which the inflater has to step over to reach
  // the data.
  deflate_writer::GzipFields named;
  named.name = "scene.wrl";
  named.comment = "a comment";
  for (const std::string* text : {&vrml2Scene, &vrml1Scene}) {
    Loaded plain(writeFile("plain.wrl", bytesOf(*text)));
    // Stops here if the plain form does not load; otherwise two equal failures could pass as equal
    // scenes.
    ASSERT_EQ(plain.document->outcome, load_outcome::loaded);
    // These are the three block types of deflate, so each way of decoding is run on both scenes.
    for (Block kind : {Block::stored, Block::fixed, Block::dynamic}) {
      Loaded packed(writeFile("packed.wrz", deflate_writer::gzip(*text, kind, named, 100)));
      EXPECT_EQ(summaryOf(packed), summaryOf(plain));
      EXPECT_EQ(packed.document->inflated.size, text->size());
    }
  }
  // The line numbers are those of the inflated text.
  Loaded packed(writeFile("lines.wrz", deflate_writer::gzip(vrml2Scene, Block::dynamic)));
  EXPECT_NE(packed.text().find(u"VRML 2 compatibility warning (line 5): multiply defined field; ignoring definition\r\n"),
            std::u16string::npos);
}

TEST(GzipLoad, DamagedMembersEndWithTheirOwnLine) {
  Bytes good = deflate_writer::gzip(vrml2Scene, Block::dynamic);
  Bytes crc = good, size = good;
  // A gzip member ends with 4 bytes of CRC-32 and 4 of length, both little-endian. Six from the
  // end is a CRC byte, and four from the end is the lowest byte of the length. One flipped bit in
  // each gives each copy its own message.
  crc[crc.size() - 6] ^= 0x10;
  size[size.size() - 4] ^= 0x01;
  Bytes trailing = good;
  // Bytes after the trailer give a warning only, and the scene still loads with its usual message
  // after it.
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t outcome;
    std::u16string text;
  };
  // The last case is a bare ten-byte header. Its flag byte 0xE0 sets the three reserved bits, and
  // that is reported before the absent data is.
  const Case cases[] = {
      {"crc.wrz", crc, load_outcome::failed, u"GZIP error: CRC-32 does not match (the data is corrupted); aborting\r\n"},
      {"size.wrz", size, load_outcome::failed, u"GZIP error: uncompressed size does not match the trailer; aborting\r\n"},
      {"trailing.wrz", trailing, load_outcome::loaded,
       u"GZIP warning: data after the end of the compressed stream; ignoring\r\n"
       u"VRML 2 compatibility warning (line 5): multiply defined field; ignoring definition\r\n"},
      {"method.gz", Bytes{0x1F, 0x8B, 8, 0xE0, 0, 0, 0, 0, 0, 3}, load_outcome::failed,
       u"GZIP error: reserved header flags are set; aborting\r\n"},
  };
  for (const Case& c : cases) {
    Loaded load(writeFile(c.name, c.bytes));
    EXPECT_EQ(load.document->outcome, c.outcome) << c.name;
    EXPECT_EQ(load.text(), c.text) << c.name;
    // The inflated text must be kept when the load succeeds and be null when it fails.
    EXPECT_EQ(load.document->inflated.data == nullptr, c.outcome != load_outcome::loaded) << c.name;
  }
}

TEST(GzipLoad, EveryCutOfASmallFileSaysWhereTheFileEnded) {
  deflate_writer::GzipFields named;
  named.name = "cut.wrl";
  // The scene is cut off at 200 characters, which does not matter here: each load fails in the
  // gzip layer before any VRML message appears.
  Bytes whole = deflate_writer::gzip(vrml2Scene.substr(0, 200), Block::fixed, named);
  // Ten fixed bytes, seven of name and its closing zero make a header of 18 bytes. The trailer is
  // the last 8.
  size_t header = 10 + named.name.size() + 1, trailer = whole.size() - 8;
  for (size_t cut = 3; cut < whole.size(); ++cut) {  // shorter is not a gzip member at all
    Loaded load(writeFile("cut.wrz", Bytes(whole.begin(), whole.begin() + cut)));
    // A cut exactly at a boundary belongs to the next part: with 18 bytes the header is whole and
    // the data is reported as missing.
    const char16_t* expected = cut < header    ? u"GZIP error: unexpected end of file in header; aborting\r\n"
                               : cut < trailer ? u"GZIP error: unexpected end of file in compressed data; aborting\r\n"
                                               : u"GZIP error: unexpected end of file in trailer; aborting\r\n";
    EXPECT_EQ(load.document->outcome, load_outcome::failed) << cut;
    EXPECT_EQ(load.text(), expected) << cut;
  }
  Loaded two(writeFile("two.wrz", Bytes(whole.begin(), whole.begin() + 2)));  // "\x1F\x8B": unrecognised
  EXPECT_EQ(two.document->outcome, load_outcome::failed);
  EXPECT_EQ(two.text(), u"");
}

TEST(GzipLoad, ABombPastTheSizeCapIsRefusedBeforeAnythingIsInflated) {
  // One literal, then copies of 258 bytes at distance 1 coded in two bits: 1,032 to 1.
  const uint32_t matches = uint32_t((inflateSizeCap + (uint64_t(1) << 20)) / 258);
  // The matches copy from distance 1, so one literal byte must come before them.
  std::vector<deflate_writer::Token> tokens = {{0, 0}};
  tokens.insert(tokens.end(), matches, deflate_writer::Token{258, 1});
  // The stream is built from tokens, so the huge inflated text never has to exist in memory.
  deflate_writer::BitWriter w;
  deflate_writer::writeDynamic(w, tokens, true);
  w.align();
  Bytes file = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  file.insert(file.end(), w.bytes.begin(), w.bytes.end());
  uint64_t size = 1 + uint64_t(matches) * 258;
  // The trailer has a CRC of 0 and then the true length in its low 32 bits, both little-endian.
  for (uint32_t v : {0u, uint32_t(size)})  // the CRC is never reached
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
  // Makes sure the file itself is small, so the refusal can only concern the inflated size.
  ASSERT_LT(file.size(), uint64_t(1) << 21);
  Loaded load(writeFile("bomb.wrz", file));
  EXPECT_EQ(load.document->outcome, load_outcome::failed);
  EXPECT_EQ(load.text(), u"GZIP error: uncompressed data too large; aborting\r\n");
}

TEST(GzipLoad, CancellationStopsTheInflation) {
  std::string big = vrml2Scene;
  while (big.size() < (12u << 20)) big += "Shape { geometry Box { size 1 2 3 } }\n";
  // More than 12 MiB of text gives the inflater real work, but the job is already cancelled when
  // it starts.
  Loaded load(writeFile("big.wrz", deflate_writer::gzip(big, Block::stored)), true);
  EXPECT_EQ(load.document->outcome, load_outcome::cancelled);
  EXPECT_EQ(load.text(), u"");
  // Nothing half inflated may stay in the document after a cancellation, and no message is shown
  // either.
  EXPECT_EQ(load.document->inflated.data, nullptr);
}

TEST(GzipCatalogue, EveryCodeOfTheInflaterHasItsLine) {
  const uint32_t codes[] = {gzip_code::headerTruncated, gzip_code::reservedFlags,  gzip_code::headerChecksum,
                            gzip_code::dataTruncated,   gzip_code::badBlockType,   gzip_code::storedLength,
                            gzip_code::badCodeLengths,  gzip_code::badCode,        gzip_code::distanceTooFar,
                            gzip_code::trailerTruncated, gzip_code::crcMismatch,   gzip_code::sizeMismatch,
                            gzip_code::tooLarge,        gzip_code::unknownMethod,  gzip_code::trailingData};
  for (uint32_t code : codes) {
    EXPECT_EQ(diag::familyOf(code), 0xEu) << std::hex << code;
    const char* text = findFixedText(code);
    // Must stop the test here, because building a string from a null pointer is undefined.
    ASSERT_NE(text, nullptr) << std::hex << code;
    std::string line = text;
    EXPECT_EQ(line.rfind(diag::isError(code) ? "GZIP error: " : "GZIP warning: ", 0), 0u) << line;
    // Both endings are 10 characters long. Errors say the load stops, warnings that it goes on, so
    // the text has to agree with the code's class.
    EXPECT_EQ(line.substr(line.size() - 10), diag::isError(code) ? "; aborting" : "; ignoring")
        << line;
  }
}
