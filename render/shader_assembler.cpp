/*
 * Assembles Direct3D shader bytecode as a list of 32-bit tokens. Short helper functions describe
 * operands as plain values, encodeOperand turns each into tokens, and the ShaderAssembler methods
 * put an opcode token with its length in front and append the result to one growing list. Nothing
 * is reordered or checked, so callers must issue declarations and instructions in the order the
 * program needs them. finish puts the version and total length before the list and returns the
 * finished program without any container around it.
 */
#include "render/shader_assembler.h"

#include <cstring>

namespace {

// The component string is kept as a pointer, so it must stay alive until the operand is encoded;
// literals do. relativeTemp is −1 for "none" because 0 is a valid temp register.
Operand registerOperand(uint32_t type, uint32_t index, const char* components) {
  Operand x{};
  x.type = type;
  x.componentCount = 4;
  x.components = components;
  x.indexCount = 1;
  x.index[0] = index;
  x.relativeTemp = -1;
  return x;
}

uint32_t componentNumber(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    // 'w' and 'a' land here, and so does any unknown letter.
    default: return 3;
  }
}

// Operand token fields.
constexpr uint32_t selectMask = 0, selectSwizzle = 1, selectOne = 2;

}  // namespace

Operand r(uint32_t index, const char* c) { return registerOperand(reg::temp, index, c); }
Operand v(uint32_t index, const char* c) { return registerOperand(reg::input, index, c); }
Operand o(uint32_t index, const char* c) { return registerOperand(reg::output, index, c); }
// Two indices: the buffer slot, then the element in it. dclConstantBuffer reuses this form with
// the buffer's size in the second place.
Operand cb(uint32_t slot, uint32_t element, const char* c) {
  Operand x = registerOperand(reg::constantBuffer, slot, c);
  x.indexCount = 2;
  x.index[1] = element;
  return x;
}
// The row read is 0 plus the value in the given temp component at run time.
Operand icbAt(uint32_t temp, char component, const char* c) {
  Operand x = registerOperand(reg::immediateConstantBuffer, 0, c);
  x.relativeTemp = int32_t(temp);
  x.relativeComponent = component;
  return x;
}
Operand t(uint32_t index) {
  Operand x = registerOperand(reg::resource, index, "xyzw");
  return x;
}
// Samplers have no components, so the encoded token carries no mask or swizzle.
Operand s(uint32_t index) {
  Operand x = registerOperand(reg::sampler, index, nullptr);
  x.componentCount = 0;
  return x;
}
Operand oMask() {
  Operand x{};
  x.type = reg::outputCoverageMask;
  x.componentCount = 1;
  x.relativeTemp = -1;
  return x;
}
Operand rasterizer(const char* c) {
  Operand x{};
  x.type = reg::rasterizer;
  x.componentCount = 4;
  x.components = c;
  x.relativeTemp = -1;
  return x;
}
// Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000.
Operand lf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return lu(u);
}
Operand lf(float a, float b, float c, float d) {
  Operand x{};
  x.type = reg::immediate32;
  x.componentCount = 4;
  x.relativeTemp = -1;
  x.immediateCount = 4;
  const float values[4] = {a, b, c, d};
  std::memcpy(x.immediate, values, 16);
  return x;
}
Operand li(int32_t i) { return lu(uint32_t(i)); }
Operand lu(uint32_t u) {
  Operand x{};
  x.type = reg::immediate32;
  x.componentCount = 1;
  x.relativeTemp = -1;
  x.immediateCount = 1;
  x.immediate[0] = u;
  return x;
}
// Toggling the bit lets two negations cancel out. neg(abs(x)) ends with modifier 3, the negated
// absolute value.
Operand neg(Operand x) {
  x.modifier ^= 1;
  return x;
}
Operand abs(Operand x) {
  x.modifier |= 2;
  return x;
}

// Token layout: component count in bits 0–1, selection mode in 2–3, mask or swizzle from bit 4,
// register type from 12, index count from 20, kind of the first index from 22, and bit 31 when a
// modifier token follows. The order after it is fixed: modifier, indices, immediate values.
void encodeOperand(const Operand& x, bool destination, std::vector<uint32_t>& out) {
  uint32_t token = 0;
  if (x.componentCount == 1) token |= 1;
  if (x.componentCount == 4) {
    token |= 2;
    const size_t n = x.components ? std::strlen(x.components) : 0;
    if (x.type == reg::immediate32) {
      // Immediates carry no selection (mask mode, mask 0), as Microsoft's compiler writes them.
    } else if (destination) {
      // A destination takes a write mask with one bit per component, so the order of letters does
      // not matter: "xyw" gives 1 + 2 + 8 = 11.
      uint32_t mask = 0;
      for (size_t i = 0; i < n; ++i) mask |= 1u << componentNumber(x.components[i]);
      token |= selectMask << 2 | mask << 4;
    } else if (n == 1) {
      token |= selectOne << 2 | componentNumber(x.components[0]) << 4;
    } else {
      // Short swizzles repeat their last component ("xy" reads as "xyyy").
      uint32_t swizzle = 0;
      // Two bits per output component, lowest first. "xyzw" gives 0xE4 and "xy" gives 0x54; a null
      // or empty string reads as "xyzw".
      for (size_t i = 0; i < 4; ++i) {
        const char c = n == 0 ? "xyzw"[i] : x.components[i < n ? i : n - 1];
        swizzle |= componentNumber(c) << (2 * i);
      }
      token |= selectSwizzle << 2 | swizzle << 4;
    }
  }
  token |= x.type << 12;
  token |= x.indexCount << 20;
  if (x.relativeTemp >= 0) token |= 3u << 22;  // immediate plus relative register
  if (x.modifier) token |= 1u << 31;
  out.push_back(token);
  // The extension token has type 1 in its low bits and the modifier from bit 6: 0x41 for a
  // negation, 0x81 for an absolute value.
  if (x.modifier) out.push_back(1u | x.modifier << 6);
  for (uint32_t i = 0; i < x.indexCount; ++i) {
    out.push_back(x.index[i]);
    // Only the first index can be relative. The register that supplies the offset follows its
    // immediate part as a complete operand. The recursion stops after one level, since r() sets
    // relativeTemp to −1, and the local component string is read before it goes out of scope.
    if (i == 0 && x.relativeTemp >= 0) {
      Operand relative = r(uint32_t(x.relativeTemp), nullptr);
      const char component[2] = {x.relativeComponent, 0};
      relative.components = component;
      encodeOperand(relative, false, out);
    }
  }
  for (uint32_t i = 0; i < x.immediateCount; ++i) out.push_back(x.immediate[i]);
}

// Program type 1 with version 4.1 packs to 0x00010041.
ShaderAssembler::ShaderAssembler(uint32_t programType, uint32_t major, uint32_t minor)
    : version_(programType << 16 | major << 4 | minor) {}

// The length in bits 24–30 counts the opcode token too, so a body of 6 tokens stores 7. Seven bits
// limit an instruction to 127 tokens.
void ShaderAssembler::instruction(uint32_t opcodeAndControls, const std::vector<uint32_t>& body) {
  tokens_.push_back(opcodeAndControls | uint32_t(body.size() + 1) << 24);
  tokens_.insert(tokens_.end(), body.begin(), body.end());
}

void ShaderAssembler::op(uint32_t opcode, const Operand& destination, std::initializer_list<Operand> sources) {
  std::vector<uint32_t> body;
  encodeOperand(destination, true, body);
  for (const Operand& x : sources) encodeOperand(x, false, body);
  instruction(opcode, body);
}

void ShaderAssembler::opNoDestination(uint32_t opcode, std::initializer_list<Operand> sources) {
  std::vector<uint32_t> body;
  for (const Operand& x : sources) encodeOperand(x, false, body);
  instruction(opcode, body);
}

void ShaderAssembler::bare(uint32_t opcode) { instruction(opcode, {}); }

// The flags are merged unshifted, so they must already sit at their control-bit positions in the
// opcode token.
void ShaderAssembler::dclGlobalFlags(uint32_t flags) { instruction(op::dclGlobalFlags | flags, {}); }

void ShaderAssembler::dclConstantBuffer(uint32_t slot, uint32_t elements) {
  std::vector<uint32_t> body;
  encodeOperand(cb(slot, elements), false, body);
  instruction(op::dclConstantBuffer, body);  // immediate-indexed access
}

void ShaderAssembler::dclSampler(uint32_t slot) {
  std::vector<uint32_t> body;
  encodeOperand(s(slot), false, body);
  instruction(op::dclSampler, body);  // default mode
}

// t() describes a texture as it is read, with four components; the declaration names only the
// register, so the count is cleared. The 3 shifted to bit 11 selects the 2D texture dimension, and
// the return type must follow the operand.
void ShaderAssembler::dclTexture2dFloat(uint32_t slot) {
  Operand x = t(slot);
  x.componentCount = 0;
  std::vector<uint32_t> body;
  encodeOperand(x, false, body);
  body.push_back(0x5555);  // float in all four components
  instruction(op::dclResource | 3u << 11, body);
}

// Encoded as a destination although it is an input, because declarations list the components used
// as a mask: "xyz" gives 7.
void ShaderAssembler::dclInput(uint32_t index, const char* mask) {
  std::vector<uint32_t> body;
  encodeOperand(v(index, mask), true, body);
  instruction(op::dclInput, body);
}

void ShaderAssembler::dclInputPs(uint32_t interpolation, uint32_t index, const char* mask) {
  std::vector<uint32_t> body;
  encodeOperand(v(index, mask), true, body);
  instruction(op::dclInputPs | interpolation << 11, body);
}

// The system value is a bare token after the operand, and the interpolation mode goes into the
// opcode token from bit 11.
void ShaderAssembler::dclInputPsSiv(uint32_t interpolation, uint32_t index, const char* mask,
                                    uint32_t systemValue) {
  std::vector<uint32_t> body;
  encodeOperand(v(index, mask), true, body);
  body.push_back(systemValue);
  instruction(op::dclInputPsSiv | interpolation << 11, body);
}

void ShaderAssembler::dclOutput(uint32_t index, const char* mask) {
  std::vector<uint32_t> body;
  encodeOperand(o(index, mask), true, body);
  instruction(op::dclOutput, body);
}

void ShaderAssembler::dclOutputSiv(uint32_t index, const char* mask, uint32_t systemValue) {
  std::vector<uint32_t> body;
  encodeOperand(o(index, mask), true, body);
  body.push_back(systemValue);
  instruction(op::dclOutputSiv, body);
}

void ShaderAssembler::dclOutputCoverageMask() {
  Operand x = oMask();
  x.componentCount = 0;  // the declaration names the register without components
  std::vector<uint32_t> body;
  encodeOperand(x, true, body);
  instruction(op::dclOutput, body);
}

void ShaderAssembler::dclTemps(uint32_t count) { instruction(op::dclTemps, {count}); }

// Bypasses instruction() because custom data keeps its length in a full token of its own, not in
// the seven opcode bits. Three rows give 2 + 12 = 14 tokens. rows must point to 4 × rowCount
// floats.
void ShaderAssembler::dclImmediateConstantBuffer(const float* rows, uint32_t rowCount) {
  // customdata class 3: opcode token, total length in tokens, then the data.
  tokens_.push_back(op::customData | 3u << 11);
  tokens_.push_back(2 + 4 * rowCount);
  for (uint32_t i = 0; i < 4 * rowCount; ++i) {
    uint32_t u;
    std::memcpy(&u, &rows[i], 4);
    tokens_.push_back(u);
  }
}

// The length includes the version token and itself, hence the + 2. The assembler is left
// unchanged, so more code can be added and finish called again.
std::vector<uint32_t> ShaderAssembler::finish() const {
  std::vector<uint32_t> out;
  out.push_back(version_);
  out.push_back(uint32_t(tokens_.size() + 2));
  out.insert(out.end(), tokens_.begin(), tokens_.end());
  return out;
}
