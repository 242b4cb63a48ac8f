// The source of the two fixed shaders, one instruction per line as in assembly.
#include "render/shader_programs.h"

#include "render/dxbc_container.h"
#include "render/shader_assembler.h"

const MeshInputElement meshInputElements[meshInputElementCount] = {
    {"XYZ", 0, inputFloat3, 0, 0x7},     {"NRM", 0, inputFloat3, 0, 0x7},
    {"AMB", 0, inputUnorm4, 0, 0xF},     {"DIF", 0, inputUnorm4, 0, 0xF},
    {"SPC", 0, inputUnorm4, 0, 0xF},     {"EMI", 0, inputUnorm4, 0, 0x7},
    {"UV", 0, inputFloat2, 0, 0x3},      {"OBJ2WRL", 0, inputFloat3, 1, 0x7},
    {"OBJ2WRL", 1, inputFloat3, 1, 0x7}, {"OBJ2WRL", 2, inputFloat3, 1, 0x7},
    {"OBJ2WRL", 3, inputFloat3, 1, 0x7}, {"NRM2WRL", 0, inputFloat3, 1, 0x7},
    {"NRM2WRL", 1, inputFloat3, 1, 0x7}, {"NRM2WRL", 2, inputFloat3, 1, 0x7},
};

const int8_t standardSamplePositions[standardSampleRowCount][2] = {
    {0, 0},                                                    // 1 sample
    {4, 4},   {-4, -4},                                        // 2
    {-2, -6}, {6, -2},  {-6, 2},  {2, 6},                      // 4
    {1, -3},  {-1, 3},  {5, 1},   {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7},  // 8
    {1, 1},   {-1, -3}, {-3, 2},  {4, -1},  {-5, -2}, {2, 5},  {5, 3},  {3, -5},  // 16
    {-2, 6},  {0, -7},  {-4, -6}, {-6, 4},  {-8, 0},  {7, -4}, {6, 7},  {-7, -8},
};

namespace {

constexpr uint32_t pixelProgram = 0, vertexProgram = 1;

// Vertex shader outputs = pixel shader inputs, register by register.
struct Varying {
  const char* name;
  uint8_t mask;
  uint32_t interpolation;
};
constexpr Varying varyings[] = {
    {"SV_Position", 0xF, 0},                  // o0 / v0
    {"VIEW", 0x7, interp::linearCentroid},    // view vector W − eye, not normalised
    {"NORMAL", 0x7, interp::linearCentroid},  // world normal
    {"TEXCOORD", 0x3, interp::linearCentroid},
    {"DIFFUSE", 0xF, interp::linear},         // Dv
    {"SPECULAR", 0xF, interp::linear},        // Sv.rgb, exponent in w
    {"EMISSIVE", 0xF, interp::linear},        // Ev, and the opacity Mc.diffuse.a·DIF.a in w
};
constexpr uint32_t varyingCount = sizeof varyings / sizeof varyings[0];
const char* const masks[16] = {"", "x", "y", "xy", "z", "xz", "yz", "xyz",
                               "w", "xw", "yw", "xyw", "zw", "xzw", "yzw", "xyzw"};

std::vector<uint8_t> varyingSignature(bool asOutput) {
  SignatureElement e[varyingCount];
  for (uint32_t i = 0; i < varyingCount; ++i) {
    const bool position = i == 0;
    // Outputs store the components never written; pixel inputs the components read
    // (the pixel shader reads everything but the position).
    const uint8_t rw = asOutput ? uint8_t(0xF ^ varyings[i].mask) : position ? 0 : varyings[i].mask;
    e[i] = {varyings[i].name, 0, position ? dxbc::systemValuePosition : dxbc::systemValueNone,
            dxbc::componentFloat, i, varyings[i].mask, rw};
  }
  return buildSignatureChunk(e, varyingCount);
}

std::vector<uint8_t> container(std::vector<uint8_t> in, std::vector<uint8_t> out,
                               const std::vector<uint32_t>& program) {
  const DxbcChunk chunks[3] = {{dxbc::isgn, std::move(in)}, {dxbc::osgn, std::move(out)},
                               {dxbc::shdr, tokenBytes(program)}};
  return buildDxbcContainer(chunks, 3);
}

}  // namespace

// cb0 = FrameConstants (rows 0-3 view-projection, row 4 eye); cb1 = MaterialConstants
// (row 0 emissive, 1 ambient, 2 diffuse and alpha, 3 specular and shininess).
std::vector<uint8_t> buildMeshVertexShader() {
  ShaderAssembler a(vertexProgram, 4, 1);
  a.dclGlobalFlags(op::refactoringAllowed);
  a.dclConstantBuffer(0, 5);
  a.dclConstantBuffer(1, 4);
  for (uint32_t i = 0; i < meshInputElementCount; ++i) a.dclInput(i, masks[meshInputElements[i].readMask]);
  a.dclOutputSiv(0, "xyzw", 1);
  for (uint32_t i = 1; i < varyingCount; ++i) a.dclOutput(i, masks[varyings[i].mask]);
  a.dclTemps(2);

  // World position W = x·O0 + y·O1 + z·O2 + O3; clip = (W, 1) × view-projection.
  a.op(op::mul, r(0, "xyz"), {v(0, "xxxx"), v(7, "xyz")});
  a.op(op::mad, r(0, "xyz"), {v(0, "yyyy"), v(8, "xyz"), r(0, "xyz")});
  a.op(op::mad, r(0, "xyz"), {v(0, "zzzz"), v(9, "xyz"), r(0, "xyz")});
  a.op(op::add, r(0, "xyz"), {r(0, "xyz"), v(10, "xyz")});
  a.op(op::mul, r(1), {r(0, "xxxx"), cb(0, 0)});
  a.op(op::mad, r(1), {r(0, "yyyy"), cb(0, 1), r(1)});
  a.op(op::mad, r(1), {r(0, "zzzz"), cb(0, 2), r(1)});
  a.op(op::add, o(0), {r(1), cb(0, 3)});
  // View vector W − eye; world normal nx·N0 + ny·N1 + nz·N2.
  a.op(op::add, o(1, "xyz"), {r(0, "xyz"), neg(cb(0, 4, "xyz"))});
  a.op(op::mul, r(1, "xyz"), {v(1, "xxxx"), v(11, "xyz")});
  a.op(op::mad, r(1, "xyz"), {v(1, "yyyy"), v(12, "xyz"), r(1, "xyz")});
  a.op(op::mad, o(2, "xyz"), {v(1, "zzzz"), v(13, "xyz"), r(1, "xyz")});
  a.op(op::mov, o(3, "xy"), {v(6, "xyxx")});
  // Dv = Mc.diffuse·DIF + 0.2·(AMB.rgb·Mc.ambient.rgb, AMB.a·Mc.diffuse.a).
  a.op(op::mul, r(0, "xyz"), {v(2, "xyz"), cb(1, 1, "xyz")});
  a.op(op::mul, r(0, "w"), {v(2, "w"), cb(1, 2, "w")});
  a.op(op::mul, r(0), {r(0), lf(0.2f, 0.2f, 0.2f, 0.2f)});
  a.op(op::mad, o(4), {cb(1, 2), v(3), r(0)});
  // Sv.rgb = SPC.rgb·Mc.specular; Sv.w = 1024·Mc.shininess·SPC.a².
  a.op(op::mul, o(5, "xyz"), {v(4, "xyz"), cb(1, 3, "xyz")});
  a.op(op::mul, r(0, "x"), {v(4, "w"), v(4, "w")});
  a.op(op::mul, r(0, "x"), {r(0, "x"), cb(1, 3, "w")});
  a.op(op::mul, o(5, "w"), {r(0, "x"), lf(1024.0f)});
  // Ev = EMI.rgb·Mc.emissive; the opacity without the ambient alpha.
  a.op(op::mul, o(6, "xyz"), {v(5, "xyz"), cb(1, 0, "xyz")});
  a.op(op::mul, o(6, "w"), {v(3, "w"), cb(1, 2, "w")});
  a.bare(op::ret);

  SignatureElement in[meshInputElementCount];
  for (uint32_t i = 0; i < meshInputElementCount; ++i) {
    const MeshInputElement& m = meshInputElements[i];
    const uint8_t mask = m.format == inputUnorm4 ? 0xF : m.format == inputFloat3 ? 0x7 : 0x3;
    in[i] = {m.semantic, m.semanticIndex, dxbc::systemValueNone, dxbc::componentFloat, i, mask, m.readMask};
  }
  return container(buildSignatureChunk(in, meshInputElementCount), varyingSignature(true), a.finish());
}

// t0/s0 = the part's texture; cb0 = PixelFlags (x two-sided, y cut-out, z display colours).
std::vector<uint8_t> buildMeshPixelShader() {
  ShaderAssembler a(pixelProgram, 4, 1);
  a.dclGlobalFlags(op::refactoringAllowed);
  float positions[standardSampleRowCount][4];
  for (uint32_t i = 0; i < standardSampleRowCount; ++i) {
    positions[i][0] = standardSamplePositions[i][0] / 16.0f;
    positions[i][1] = standardSamplePositions[i][1] / 16.0f;
    positions[i][2] = positions[i][3] = 0.0f;
  }
  a.dclImmediateConstantBuffer(&positions[0][0], standardSampleRowCount);
  a.dclConstantBuffer(0, 1);
  a.dclSampler(0);
  a.dclTexture2dFloat(0);
  for (uint32_t i = 1; i < varyingCount; ++i) a.dclInputPs(varyings[i].interpolation, i, masks[varyings[i].mask]);
  a.dclOutput(0, "xyzw");
  a.dclOutputCoverageMask();
  a.dclTemps(9);

  // N: turned toward the viewer on two-sided parts when it faces away; then N and V unit length.
  a.op(op::dp3, r(0, "x"), {v(1, "xyz"), v(2, "xyz")});
  a.op(op::lt, r(0, "x"), {lf(0.0f), r(0, "x")});
  a.op(op::ine, r(0, "y"), {cb(0, 0, "x"), lu(0)});
  a.op(op::and_, r(0, "x"), {r(0, "x"), r(0, "y")});
  a.op(op::movc, r(0, "xyz"), {r(0, "xxxx"), neg(v(2, "xyz")), v(2, "xyz")});
  a.op(op::dp3, r(0, "w"), {r(0, "xyz"), r(0, "xyz")});
  a.op(op::rsq, r(0, "w"), {r(0, "w")});
  a.op(op::mul, r(0, "xyz"), {r(0, "wwww"), r(0, "xyz")});
  a.op(op::dp3, r(1, "w"), {v(1, "xyz"), v(1, "xyz")});
  a.op(op::rsq, r(1, "w"), {r(1, "w")});
  a.op(op::mul, r(1, "xyz"), {r(1, "wwww"), v(1, "xyz")});
  // t = T(uv); a = t.a·Dv.a scales the colour; the written alpha is t.a times the opacity.
  a.op(op::sample, r(2), {v(3, "xyxx"), t(0), s(0)});
  a.op(op::mul, r(3, "w"), {r(2, "w"), v(4, "w")});
  a.op(op::mul, r(3, "z"), {r(2, "w"), v(6, "w")});
  // R = V − 2·dot(V, N)·N.
  a.op(op::dp3, r(0, "w"), {r(1, "xyz"), r(0, "xyz")});
  a.op(op::add, r(0, "w"), {r(0, "w"), r(0, "w")});
  a.op(op::mad, r(1, "xyz"), {neg(r(0, "wwww")), r(0, "xyz"), r(1, "xyz")});
  // d = 0.2·(0.6 + 0.3·N.y) + 0.08·|N.x| + 0.8·sat(dot(N, L)), L = (2, 6, 3) / 7.
  const Operand key = lf(2.0f / 7.0f, 6.0f / 7.0f, 3.0f / 7.0f, 0.0f);
  a.op(op::dp3 | op::saturate, r(4, "x"), {r(0, "xyz"), key});
  a.op(op::mad, r(4, "y"), {r(0, "y"), lf(0.3f), lf(0.6f)});
  a.op(op::mul, r(4, "y"), {r(4, "y"), lf(0.2f)});
  a.op(op::mad, r(4, "y"), {abs(r(0, "x")), lf(0.08f), r(4, "y")});
  a.op(op::mad, r(4, "x"), {r(4, "x"), lf(0.8f), r(4, "y")});
  // s = 0.08·sat(R.y + 1) + 0.15·sat(R.y) + 0.3·|R.x| + 0.65·sat(dot(R, L)).
  a.op(op::add | op::saturate, r(4, "y"), {r(1, "y"), lf(1.0f)});
  a.op(op::mov | op::saturate, r(4, "z"), {r(1, "y")});
  a.op(op::mul, r(4, "z"), {r(4, "z"), lf(0.15f)});
  a.op(op::mad, r(4, "y"), {r(4, "y"), lf(0.08f), r(4, "z")});
  a.op(op::mad, r(4, "y"), {abs(r(1, "x")), lf(0.3f), r(4, "y")});
  a.op(op::dp3 | op::saturate, r(4, "z"), {r(1, "xyz"), key});
  a.op(op::mad, r(4, "y"), {r(4, "z"), lf(0.65f), r(4, "y")});
  // min(s, 1)^Sv.w, with x^0 = 1 also for x = 0 (exp(log 0 · 0) would be NaN).
  a.op(op::min, r(4, "y"), {r(4, "y"), lf(1.0f)});
  a.op(op::log, r(4, "y"), {r(4, "y")});
  a.op(op::mul, r(4, "y"), {r(4, "y"), v(5, "w")});
  a.op(op::exp, r(4, "y"), {r(4, "y")});
  a.op(op::ne, r(4, "z"), {v(5, "w"), lf(0.0f)});
  a.op(op::movc, r(4, "y"), {r(4, "z"), r(4, "y"), lf(1.0f)});
  // c = (Ev² + d·Dv.rgb²)·t.rgb + Sv.rgb²·highlight; output (c·a, t.a·opacity).
  a.op(op::mul, r(5, "xyz"), {v(6, "xyz"), v(6, "xyz")});
  // With display colours (the background), Ev is decoded as sRGB: x / 12.92 up to 0.04045, else
  // ((x + 0.055) / 1.055)^2.4.
  a.op(op::mad, r(7, "xyz"), {v(6, "xyz"), lf(1 / 1.055f, 1 / 1.055f, 1 / 1.055f, 0), lf(0.055f / 1.055f, 0.055f / 1.055f, 0.055f / 1.055f, 0)});
  a.op(op::log, r(7, "xyz"), {r(7, "xyz")});
  a.op(op::mul, r(7, "xyz"), {r(7, "xyz"), lf(2.4f, 2.4f, 2.4f, 0)});
  a.op(op::exp, r(7, "xyz"), {r(7, "xyz")});
  a.op(op::mul, r(8, "xyz"), {v(6, "xyz"), lf(1 / 12.92f, 1 / 12.92f, 1 / 12.92f, 0)});
  a.op(op::ge, r(6, "xyz"), {v(6, "xyz"), lf(0.04045f, 0.04045f, 0.04045f, 0)});
  a.op(op::movc, r(7, "xyz"), {r(6, "xyz"), r(7, "xyz"), r(8, "xyz")});
  // Display colours are written as they are: scaled by the alpha alone.
  a.op(op::ine, r(6, "x"), {cb(0, 0, "z"), lu(0)});
  a.op(op::movc, r(5, "xyz"), {r(6, "xxxx"), r(7, "xyz"), r(5, "xyz")});
  a.op(op::movc, r(3, "w"), {r(6, "x"), r(3, "z"), r(3, "w")});
  a.op(op::mul, r(6, "xyz"), {v(4, "xyz"), v(4, "xyz")});
  a.op(op::mad, r(5, "xyz"), {r(6, "xyz"), r(4, "xxxx"), r(5, "xyz")});
  a.op(op::mul, r(5, "xyz"), {r(5, "xyz"), r(2, "xyz")});
  a.op(op::mul, r(6, "xyz"), {v(5, "xyz"), v(5, "xyz")});
  a.op(op::mad, r(5, "xyz"), {r(6, "xyz"), r(4, "yyyy"), r(5, "xyz")});
  a.op(op::mul, o(0, "xyz"), {r(5, "xyz"), r(3, "wwww")});
  a.op(op::mov, o(0, "w"), {r(3, "z")});

  // Coverage: with cut-out, bit i is set when the texture's alpha at sample i's standard
  // position reaches 0.66; the sample count is the render target's own. Otherwise all bits.
  a.opNoDestination(op::if_ | op::testNonZero, {cb(0, 0, "y")});
  a.op(op::sampleInfo | op::returnUint, r(0, "x"), {rasterizer("xxxx")});
  a.op(op::imin, r(0, "x"), {r(0, "x"), li(16)});
  a.op(op::iadd, r(0, "y"), {r(0, "x"), li(-1)});                 // first row of the pattern
  a.op(op::derivRtx, r(1, "xy"), {v(3, "xyxx")});
  a.op(op::derivRty, r(1, "zw"), {v(3, "xxxy")});
  a.op(op::mov, r(0, "z"), {lu(0)});                             // sample number i
  a.op(op::mov, r(0, "w"), {lu(0)});                             // mask
  a.bare(op::loop);
  a.op(op::ige, r(2, "x"), {r(0, "z"), r(0, "x")});
  a.opNoDestination(op::breakc | op::testNonZero, {r(2, "x")});
  a.op(op::iadd, r(2, "x"), {r(0, "y"), r(0, "z")});
  a.op(op::mad, r(2, "yz"), {icbAt(2, 'x', "xxxx"), r(1, "xxyx"), v(3, "xxyx")});
  a.op(op::mad, r(2, "yz"), {icbAt(2, 'x', "yyyy"), r(1, "xzwx"), r(2, "xyzx")});
  a.op(op::sampleD, r(3), {r(2, "yzyy"), t(0), s(0), r(1, "xyxx"), r(1, "zwzz")});
  a.op(op::ge, r(3, "x"), {r(3, "w"), lf(0.66f)});
  a.op(op::ishl, r(3, "y"), {lu(1), r(0, "z")});
  a.op(op::and_, r(3, "x"), {r(3, "x"), r(3, "y")});
  a.op(op::or_, r(0, "w"), {r(0, "w"), r(3, "x")});
  a.op(op::iadd, r(0, "z"), {r(0, "z"), li(1)});
  a.bare(op::endloop);
  // No sample left: discard, which a single-sample target needs (its one mask bit may be ignored).
  a.opNoDestination(op::discard, {r(0, "w")});
  a.op(op::mov, oMask(), {r(0, "w")});
  a.bare(op::else_);
  a.op(op::mov, oMask(), {lu(0xFFFFFFFFu)});
  a.bare(op::endif);
  a.bare(op::ret);

  const SignatureElement out[2] = {
      {"SV_Target", 0, 0, dxbc::componentFloat, 0, 0xF, 0x0},
      {"SV_Coverage", 0, 0, dxbc::componentUint, dxbc::noRegister, 0x1, 0xE},
  };
  return container(varyingSignature(false), buildSignatureChunk(out, 2), a.finish());
}
