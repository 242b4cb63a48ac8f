// The DXBC writer reproduces containers made by Microsoft's compiler byte for byte, and the
// viewer's two shaders come out as well-formed containers with a valid checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/dxbc_container.h"
#include "render/shader_assembler.h"
#include "render/shader_programs.h"
#include "tests/support/test_files.h"

namespace {

// Checks the shader container code from the bytes up: the checksum, the signature chunks, whole
// containers against stored fixtures, and then the mesh shaders. Containers are built through
// assemble and taken apart again by chunksOf, whose chunk order (input signature, output
// signature, program) the later tests index directly. walk steps through a program to see that its
// instruction lengths add up. The last tests encode single instructions with the assembler's own
// operand encoder and search the pixel program for them, so they depend on its exact registers.
std::vector<uint8_t> readFixture(const char* name) {
  return test_support::fileBytes(std::string(PLIMM_TEST_DATA) + "/render/fixtures/dxbc/" + name);
}

// Puts the word together from single bytes, lowest first, so neither alignment nor the host's byte
// order matters. The bytes 44 58 42 43 (hex) give 0x43425844. The caller must make sure that at +
// 3 is inside the vector.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct ParsedChunk {
  uint32_t fourcc;
  // The payload alone, without the eight bytes of tag and size before it.
  std::vector<uint8_t> data;
};

// Splits a container into its chunks, checking the header's own bookkeeping.
std::vector<ParsedChunk> chunksOf(const std::vector<uint8_t>& b) {
  std::vector<ParsedChunk> chunks;
  EXPECT_GE(b.size(), 32u);
  // EXPECT_GE records a failure but carries on, so this return is what keeps the header reads
  // below inside a short buffer.
  if (b.size() < 32) return chunks;
  EXPECT_EQ(u32At(b, 0), fourCC('D', 'X', 'B', 'C'));
  EXPECT_EQ(u32At(b, 20), 1u);
  EXPECT_EQ(u32At(b, 24), b.size());
  const uint32_t count = u32At(b, 28);
  for (uint32_t i = 0; i < count; ++i) {
    // The offset table follows the 32-byte header with one word per chunk. Three chunks take 12
    // bytes of it, so the first of them can start at 44 at the earliest. Offsets count from the
    // start of the container.
    const uint32_t at = u32At(b, 32 + 4 * i);
    const uint32_t size = u32At(b, at + 4);
    // Widened to 64 bits so that a huge size cannot wrap round and pass the comparison.
    EXPECT_LE(uint64_t(at) + 8 + size, b.size());
    chunks.push_back({u32At(b, at), std::vector<uint8_t>(b.begin() + at + 8, b.begin() + at + 8 + size)});
  }
  return chunks;
}

// Fixes the chunk order that the fixtures have. The tag of the program chunk is left to the
// caller, since the model 4 references use shdr and the model 5 ones shex.
std::vector<uint8_t> assemble(const std::vector<uint8_t>& in, const std::vector<uint8_t>& out,
                              uint32_t programChunk, const std::vector<uint32_t>& program) {
  const DxbcChunk chunks[3] = {{dxbc::isgn, in}, {dxbc::osgn, out}, {programChunk, tokenBytes(program)}};
  return buildDxbcContainer(chunks, 3);
}

TEST(DxbcChecksum, MatchesEveryReferenceContainer) {
  for (const char* name : {"vs_position_float4.dxbc", "vs_position_int4.dxbc", "cs_empty.dxbc", "vs5_pos.dxbc"}) {
    const std::vector<uint8_t> blob = readFixture(name);
    ASSERT_FALSE(blob.empty()) << name;
    uint32_t sum[4];
    dxbcChecksum(blob.data(), blob.size(), sum);
    // The stored checksum fills bytes 4 to 19, directly after the container's tag.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sum[i], u32At(blob, 4 + 4 * i)) << name << " word " << i;
  }
}

TEST(DxbcChecksum, ChangesWithEveryCoveredByteButNotWithTheChecksumItself) {
  std::vector<uint8_t> blob = readFixture("vs5_pos.dxbc");
  ASSERT_FALSE(blob.empty());
  uint32_t before[4], after[4];
  dxbcChecksum(blob.data(), blob.size(), before);
  blob[4] ^= 0xFF;  // inside the stored checksum: not covered
  dxbcChecksum(blob.data(), blob.size(), after);
  EXPECT_EQ(0, std::memcmp(before, after, 16));
  // Byte 4 is still changed here, but the comparison above has shown that it has no influence, so
  // a difference can come only from this flip.
  blob[blob.size() - 1] ^= 1;  // the last program byte: covered
  dxbcChecksum(blob.data(), blob.size(), after);
  EXPECT_NE(0, std::memcmp(before, after, 16));
}

// vs_4_0: float4 main(float4 position : POSITION) : SV_POSITION, and the int4 variant (itof).
TEST(DxbcWriter, RebuildsTheVertexShader40ReferencesExactly) {
  struct Case {
    const char* file;
    uint32_t inputType;
    // The two fixtures spell the name in different case. The comparison is byte for byte, so each
    // needs its own spelling.
    const char* outputName;
    uint32_t opcode;
  };
  const Case cases[] = {{"vs_position_float4.dxbc", dxbc::componentFloat, "SV_POSITION", op::mov},
                        {"vs_position_int4.dxbc", dxbc::componentSint, "SV_Position", op::itof}};
  for (const Case& c : cases) {
    const SignatureElement in = {"POSITION", 0, 0, c.inputType, 0, 0xF, 0xF};
    // The last mask means different things in the two directions. For the input it holds the
    // components read, here 0xF; for the output it holds those never written, and as all four are
    // written it is 0x0.
    const SignatureElement out = {c.outputName, 0, dxbc::systemValuePosition, dxbc::componentFloat, 0, 0xF, 0x0};
    // Program type 1 is a vertex shader; 4 and 0 are the shader model.
    ShaderAssembler a(1, 4, 0);
    a.dclInput(0, "xyzw");
    a.dclOutputSiv(0, "xyzw", 1);
    a.op(c.opcode, o(0), {v(0)});
    a.bare(op::ret);
    const std::vector<uint8_t> built =
        assemble(buildSignatureChunk(&in, 1), buildSignatureChunk(&out, 1), dxbc::shdr, a.finish());
    EXPECT_EQ(built, readFixture(c.file)) << c.file;
  }
}

// vs_5_0 with the global flags and a SHEX chunk; cs_5_0 with empty signatures.
TEST(DxbcWriter, RebuildsTheModel5ReferencesExactly) {
  const SignatureElement in = {"POS", 0, 0, dxbc::componentFloat, 0, 0xF, 0xF};
  const SignatureElement out = {"SV_POSITION", 0, dxbc::systemValuePosition, dxbc::componentFloat, 0, 0xF, 0x0};
  ShaderAssembler vs(1, 5, 0);
  vs.dclGlobalFlags(op::refactoringAllowed);
  vs.dclInput(0, "xyzw");
  vs.dclOutputSiv(0, "xyzw", 1);
  vs.op(op::mov, o(0), {v(0)});
  vs.bare(op::ret);
  EXPECT_EQ(assemble(buildSignatureChunk(&in, 1), buildSignatureChunk(&out, 1), dxbc::shex, vs.finish()),
            readFixture("vs5_pos.dxbc"));

  // dcl_thread_group 1, 1, 1 is not in the assembler; its four tokens are written directly.
  const std::vector<uint32_t> cs = {0x00050050, 8, 0x0100086A, 0x0400009B, 1, 1, 1, 0x0100003E};
  EXPECT_EQ(assemble(buildSignatureChunk(nullptr, 0), buildSignatureChunk(nullptr, 0), dxbc::shex, cs),
            readFixture("cs_empty.dxbc"));
}

TEST(DxbcWriter, SharesRepeatedNamesAndPadsWithAB) {
  const SignatureElement e[3] = {{"ROW", 0, 0, 3, 0, 0x7, 0x7}, {"ROW", 1, 0, 3, 1, 0x7, 0x7}, {"UV", 0, 0, 3, 2, 0x3, 0x3}};
  const std::vector<uint8_t> chunk = buildSignatureChunk(e, 3);
  // Eight bytes of chunk header and three entries of 24 put the names at 80. "ROW" takes 4 bytes
  // with its terminator and "UV" 3; the one byte of padding rounds the chunk up to 88.
  const uint32_t names = 8 + 3 * 24;
  ASSERT_EQ(chunk.size(), names + 8u);  // "ROW\0UV\0" and one 0xAB
  EXPECT_EQ(u32At(chunk, 8), names);
  // The second "ROW" points at the same string as the first, so "UV" follows at 84.
  EXPECT_EQ(u32At(chunk, 8 + 24), names);
  EXPECT_EQ(u32At(chunk, 8 + 48), names + 4);
  // The mask is the low byte and the read mask the next one, both 0x3 for two components.
  EXPECT_EQ(u32At(chunk, 8 + 48 + 20), 0x0303u);
  EXPECT_EQ(chunk.back(), 0xAB);
}

struct InstructionWalk {
  uint32_t count = 0;
  uint32_t lastOpcode = 0;
  // Set only when the steps land exactly on the end of the program; the early returns leave it
  // false.
  bool lengthsAdd = false;
  bool hasImmediateBuffer = false;
};

// Steps through a program by each instruction's length field.
InstructionWalk walk(const std::vector<uint8_t>& program) {
  InstructionWalk w;
  const uint32_t tokens = uint32_t(program.size() / 4);
  // The second token must give the program's length in tokens. The size test comes first, because
  // that token cannot be read from a shorter program.
  if (tokens < 2 || u32At(program, 4) != tokens) return w;
  uint32_t at = 2;
  while (at < tokens) {
    const uint32_t token = u32At(program, 4 * at);
    uint32_t length = token >> 24 & 0x7F;
    // Bits 24 to 30 hold at most 127, too few for a large data block. Such a block therefore gives
    // its whole length in its second token.
    if ((token & 0x7FF) == op::customData) {
      length = u32At(program, 4 * (at + 1));
      w.hasImmediateBuffer = true;
    }
    // A length of zero would leave the position unchanged and the loop would not end.
    if (length == 0) return w;
    w.lastOpcode = token & 0x7FF;
    ++w.count;
    at += length;
  }
  w.lengthsAdd = at == tokens;
  return w;
}

TEST(MeshShaders, AreWellFormedContainersWithValidChecksums) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // The low byte 0x41 is shader model 4.1, and the upper half is the program type: 1 for vertex,
    // 0 for pixel.
    uint32_t version;
    uint32_t inputs;
    uint32_t outputs;
  };
  const Case cases[] = {{"vertex", buildMeshVertexShader(), 0x00010041, meshInputElementCount, 7},
                        {"pixel", buildMeshPixelShader(), 0x00000041, 7, 2}};
  for (const Case& c : cases) {
    const std::vector<ParsedChunk> chunks = chunksOf(c.bytes);
    // Must stop the test on a mismatch, since the lines below index all three chunks.
    ASSERT_EQ(chunks.size(), 3u) << c.name;
    EXPECT_EQ(chunks[0].fourcc, dxbc::isgn);
    EXPECT_EQ(chunks[1].fourcc, dxbc::osgn);
    EXPECT_EQ(chunks[2].fourcc, dxbc::shdr);
    EXPECT_EQ(u32At(chunks[0].data, 0), c.inputs) << c.name;
    EXPECT_EQ(u32At(chunks[1].data, 0), c.outputs) << c.name;
    EXPECT_EQ(u32At(chunks[2].data, 0), c.version) << c.name;
    uint32_t sum[4];
    dxbcChecksum(c.bytes.data(), c.bytes.size(), sum);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sum[i], u32At(c.bytes, 4 + 4 * i)) << c.name;
    const InstructionWalk w = walk(chunks[2].data);
    EXPECT_TRUE(w.lengthsAdd) << c.name;
    EXPECT_EQ(w.lastOpcode, op::ret) << c.name;
  }
  EXPECT_TRUE(walk(chunksOf(buildMeshPixelShader())[2].data).hasImmediateBuffer);
}

// The vertex shader's input signature names the input layout's elements in register order.
TEST(MeshShaders, VertexInputSignatureFollowsTheInputLayout) {
  const std::vector<ParsedChunk> chunks = chunksOf(buildMeshVertexShader());
  ASSERT_EQ(chunks.size(), 3u);
  const std::vector<uint8_t>& isgn = chunks[0].data;
  for (uint32_t i = 0; i < meshInputElementCount; ++i) {
    const size_t e = 8 + 24 * i;
    // Name offsets count from the start of the chunk's data, not of the container.
    const char* name = reinterpret_cast<const char*>(isgn.data() + u32At(isgn, e));
    EXPECT_STREQ(name, meshInputElements[i].semantic) << i;
    EXPECT_EQ(u32At(isgn, e + 4), meshInputElements[i].semanticIndex) << i;
    EXPECT_EQ(u32At(isgn, e + 16), i);
    // The shift drops the declared mask in the low byte and leaves the read mask: 0x0707 becomes
    // 0x07.
    EXPECT_EQ(u32At(isgn, e + 20) >> 8, meshInputElements[i].readMask) << i;
  }
}

// The vertex outputs and the pixel inputs pair up by name, register and mask.
TEST(MeshShaders, VaryingsMatchBetweenTheStages) {
  const std::vector<uint8_t> vs = chunksOf(buildMeshVertexShader())[1].data;
  const std::vector<uint8_t> ps = chunksOf(buildMeshPixelShader())[0].data;
  ASSERT_EQ(u32At(vs, 0), u32At(ps, 0));
  for (uint32_t i = 0; i < u32At(vs, 0); ++i) {
    const size_t e = 8 + 24 * i;
    EXPECT_STREQ(reinterpret_cast<const char*>(vs.data() + u32At(vs, e)),
                 reinterpret_cast<const char*>(ps.data() + u32At(ps, e)));
    // Semantic index, system value, component type and register. The name offset at 0 is left out
    // because it is a position within each chunk; the strings themselves are compared above.
    for (size_t field : {4, 8, 12, 16}) EXPECT_EQ(u32At(vs, e + field), u32At(ps, e + field)) << i;
    EXPECT_EQ(vs[e + 20], ps[e + 20]) << i;                      // mask
    // With three components written, 0xF ^ 0x7 gives 0x8: only w is unwritten.
    EXPECT_EQ(vs[e + 21], uint8_t(0xF ^ vs[e + 20])) << i;      // outputs: components never written
  }
}

TEST(StandardSamplePositions, EachPatternIsCentredAndDistinct) {
  for (uint32_t n = 1; n <= 16; n *= 2) {
    int sx = 0, sy = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // The patterns lie one after another, and the sizes before n add up to n - 1. The
      // eight-sample pattern therefore starts at 1 + 2 + 4 = 7.
      const int8_t* p = standardSamplePositions[n - 1 + i];
      EXPECT_LE(p[0], 7); EXPECT_GE(p[0], -8);
      EXPECT_LE(p[1], 7); EXPECT_GE(p[1], -8);
      sx += p[0], sy += p[1];
      for (uint32_t j = 0; j < i; ++j) {
        const int8_t* q = standardSamplePositions[n - 1 + j];
        EXPECT_FALSE(p[0] == q[0] && p[1] == q[1]) << n << ": " << i << " and " << j;
      }
    }
    // The sums are held to zero for 2, 4 and 8 samples. The range itself is uneven: the numbers
    // from -8 to 7 add up to -8.
    if (n > 1 && n < 16) {
      EXPECT_EQ(sx, 0) << n;
      EXPECT_EQ(sy, 0) << n;
    }
  }
}

}  // namespace

namespace {

std::vector<uint32_t> programTokens() {
  const std::vector<uint8_t> shdr = chunksOf(buildMeshPixelShader())[2].data;
  std::vector<uint32_t> tokens(shdr.size() / 4);
  for (size_t i = 0; i < tokens.size(); ++i) tokens[i] = u32At(shdr, 4 * i);
  return tokens;
}

// Looks for the run of tokens at any position, without regard to where instructions begin. Adding
// on the left of the comparison avoids the unsigned wrap that a subtraction would give when the
// needle is longer than the haystack.
bool contains(const std::vector<uint32_t>& haystack, const std::vector<uint32_t>& needle) {
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + i)) return true;
  return false;
}

std::vector<uint32_t> instructionTokens(uint32_t opcode, const Operand& destination, std::initializer_list<Operand> sources) {
  std::vector<uint32_t> body;
  encodeOperand(destination, true, body);
  for (const Operand& s : sources) encodeOperand(s, false, body);
  // The length is known only once the operands are encoded, so the opcode token goes in last, at
  // the front. The added one counts that token itself: five operand tokens give a length of 6.
  body.insert(body.begin(), opcode | uint32_t(body.size() + 1) << 24);
  return body;
}

// Without cut-out every sample is kept, whatever the target's sample count (up to 32).
TEST(MeshShaders, CoverageWithoutCutOutKeepsAllThirtyTwoBits) {
  EXPECT_TRUE(contains(programTokens(), instructionTokens(op::mov, oMask(), {lu(0xFFFFFFFFu)})));
  // Eight bits would drop half the samples of a 16-sample target.
  EXPECT_FALSE(contains(programTokens(), instructionTokens(op::mov, oMask(), {lu(0xFFu)})));
}

// The highlight x^e is taken as 1 when e is 0, so that 0^0 does not give NaN.
TEST(MeshShaders, SpecularPowerOfZeroExponentIsOne) {
  const std::vector<uint32_t> tokens = programTokens();
  // The search includes register numbers and components, so giving the pixel shader other
  // registers fails this test even if its result stays the same.
  EXPECT_TRUE(contains(tokens, instructionTokens(op::ne, r(4, "z"), {v(5, "w"), lf(0.0f)})));
  // movc keeps the computed power where the comparison left r4.z non-zero, and takes 1.0 where the
  // exponent was 0.
  EXPECT_TRUE(contains(tokens, instructionTokens(op::movc, r(4, "y"), {r(4, "z"), r(4, "y"), lf(1.0f)})));
}

}  // namespace
