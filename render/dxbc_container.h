// DXBC shader containers: the chunk layout Direct3D loads shaders from, the input and output
// signature chunks, and the container checksum. Standard library only, so that the build-time
// bytecode tool (tools/dxbc) compiles it for the host.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t fourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

namespace dxbc {
inline constexpr uint32_t isgn = fourCC('I', 'S', 'G', 'N');
inline constexpr uint32_t osgn = fourCC('O', 'S', 'G', 'N');
inline constexpr uint32_t shdr = fourCC('S', 'H', 'D', 'R');
inline constexpr uint32_t shex = fourCC('S', 'H', 'E', 'X');

// Component types of a signature element.
inline constexpr uint32_t componentUint = 1, componentSint = 2, componentFloat = 3;
// System values stored in signatures (SV_Target and SV_Coverage are stored as 0).
inline constexpr uint32_t systemValueNone = 0, systemValuePosition = 1;
// Register of SV_Coverage and other registerless outputs.
inline constexpr uint32_t noRegister = 0xFFFFFFFFu;
}  // namespace dxbc

struct SignatureElement {
  const char* name;
  uint32_t semanticIndex;
  uint32_t systemValue;
  uint32_t componentType;
  uint32_t registerIndex;
  uint8_t mask;           // components the element has
  uint8_t readWriteMask;  // inputs: components read; outputs: components never written
};

struct DxbcChunk {
  uint32_t fourcc;
  std::vector<uint8_t> data;  // padded to 4 bytes by the writer
};

// Element count, 8, 24 bytes per element, then the names (each once, zero-terminated),
// padded to 4 bytes with 0xAB as Microsoft's compiler does.
std::vector<uint8_t> buildSignatureChunk(const SignatureElement* elements, uint32_t count);

// "DXBC", checksum, 1, total size, chunk count, chunk offsets, then the chunks.
std::vector<uint8_t> buildDxbcContainer(const DxbcChunk* chunks, uint32_t count);

// The checksum over bytes 20..size of a container: MD5's rounds with the container's own
// final block (bit count first, (bit count >> 2) | 1 last).
void dxbcChecksum(const uint8_t* container, uint64_t size, uint32_t out[4]);

// Program tokens as little-endian bytes for a shader chunk.
std::vector<uint8_t> tokenBytes(const std::vector<uint32_t>& tokens);
