// A small assembler for shader model 4.x programs: operands and instructions are written in
// C++ much as they read in assembly (`mul r0.xyz, v0.xxx, v7.xyz` becomes
// `a.op(op::mul, r(0, "xyz"), {v(0, "xxxx"), v(7, "xyzz")})`) and encoded into program tokens.
// Standard library only (built into the host bytecode tool).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace op {
inline constexpr uint32_t add = 0x00, and_ = 0x01, breakc = 0x03, derivRtx = 0x0B, derivRty = 0x0C, discard = 0x0D,
                          dp3 = 0x10, dp4 = 0x11, else_ = 0x12, endif = 0x15, endloop = 0x16,
                          exp = 0x19, ftoi = 0x1B, ge = 0x1D, iadd = 0x1E, if_ = 0x1F, ige = 0x21,
                          ilt = 0x22, imin = 0x25, ine = 0x27, ishl = 0x29, itof = 0x2B, log = 0x2F, loop = 0x30,
                          lt = 0x31, mad = 0x32, min = 0x33, max = 0x34, customData = 0x35,
                          mov = 0x36, movc = 0x37, mul = 0x38, ne = 0x39, or_ = 0x3C, ret = 0x3E,
                          rsq = 0x44, sample = 0x45, sampleD = 0x49, sqrt = 0x4B,
                          dclResource = 0x58, dclConstantBuffer = 0x59, dclSampler = 0x5A,
                          dclInput = 0x5F, dclInputPs = 0x62, dclInputPsSiv = 0x64,
                          dclOutput = 0x65, dclOutputSiv = 0x67, dclTemps = 0x68,
                          dclGlobalFlags = 0x6A, sampleInfo = 0x6F;
// Instruction controls (bits 11-23 of the opcode token).
inline constexpr uint32_t saturate = 1u << 13;
inline constexpr uint32_t testNonZero = 1u << 18;
inline constexpr uint32_t returnUint = 1u << 11;      // sample_info_uint
inline constexpr uint32_t refactoringAllowed = 1u << 11;  // dcl_globalFlags
}  // namespace op

// Interpolation modes of dcl_input_ps.
namespace interp {
inline constexpr uint32_t constant = 1, linear = 2, linearCentroid = 3, noPerspective = 4,
                          noPerspectiveCentroid = 5, linearSample = 6;
}

namespace reg {
inline constexpr uint32_t temp = 0, input = 1, output = 2, immediate32 = 4, sampler = 6,
                          resource = 7, constantBuffer = 8, immediateConstantBuffer = 9,
                          rasterizer = 0xE, outputCoverageMask = 0xF;
}

struct Operand {
  uint32_t type;
  uint32_t componentCount;  // 0, 1 or 4
  const char* components;   // mask (destinations) or swizzle (sources); null: all / none
  uint32_t indexCount;      // 0, 1 or 2
  uint32_t index[2];
  int32_t relativeTemp;     // ≥ 0: the first index adds r<relativeTemp>.<relativeComponent>
  char relativeComponent;
  uint32_t modifier;        // 0, 1 negate, 2 absolute, 3 both
  uint32_t immediateCount;  // 1 or 4 for immediates
  uint32_t immediate[4];
};

Operand r(uint32_t index, const char* components = "xyzw");
Operand v(uint32_t index, const char* components = "xyzw");
Operand o(uint32_t index, const char* components = "xyzw");
Operand cb(uint32_t slot, uint32_t element, const char* components = "xyzw");
// icb[r<temp>.<component> + 0].<components>
Operand icbAt(uint32_t temp, char component, const char* components);
Operand t(uint32_t index);
Operand s(uint32_t index);
Operand oMask();
Operand rasterizer(const char* components);
Operand lf(float x);
Operand lf(float x, float y, float z, float w);
Operand li(int32_t x);
Operand lu(uint32_t x);
Operand neg(Operand operand);
Operand abs(Operand operand);

class ShaderAssembler {
 public:
  // type 0 pixel, 1 vertex.
  ShaderAssembler(uint32_t programType, uint32_t major, uint32_t minor);

  // One destination (or none when `hasDestination` is false), then the sources.
  void op(uint32_t opcodeAndControls, const Operand& destination, std::initializer_list<Operand> sources);
  void opNoDestination(uint32_t opcodeAndControls, std::initializer_list<Operand> sources);
  void bare(uint32_t opcodeAndControls);  // ret, loop, else, endif, endloop

  void dclGlobalFlags(uint32_t flags);
  void dclConstantBuffer(uint32_t slot, uint32_t elements);
  void dclSampler(uint32_t slot);
  void dclTexture2dFloat(uint32_t slot);
  void dclInput(uint32_t index, const char* mask);
  void dclInputPs(uint32_t interpolation, uint32_t index, const char* mask);
  void dclInputPsSiv(uint32_t interpolation, uint32_t index, const char* mask, uint32_t systemValue);
  void dclOutput(uint32_t index, const char* mask);
  void dclOutputSiv(uint32_t index, const char* mask, uint32_t systemValue);
  void dclOutputCoverageMask();
  void dclTemps(uint32_t count);
  // Immediate constant buffer of float4 rows.
  void dclImmediateConstantBuffer(const float* rows, uint32_t rowCount);

  // The finished program: version token, length, the instructions.
  std::vector<uint32_t> finish() const;

 private:
  void instruction(uint32_t opcodeAndControls, const std::vector<uint32_t>& body);
  uint32_t version_;
  std::vector<uint32_t> tokens_;
};

// Encodes one operand (destinations use a mask, sources a swizzle or a single component).
void encodeOperand(const Operand& operand, bool destination, std::vector<uint32_t>& out);
