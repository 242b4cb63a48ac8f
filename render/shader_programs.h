// The viewer's two fixed shaders (shader model 4.1) and the vertex input they read.
// The programs are written with ShaderAssembler in shader_programs.cpp; the build-time tool
// tools/dxbc turns them into the DXBC containers that the Windows code links in.
#pragma once
#include <cstdint>
#include <vector>

// Formats of the vertex input elements.
enum : uint8_t { inputFloat3 = 0, inputUnorm4 = 1, inputFloat2 = 2 };

struct MeshInputElement {
  const char* semantic;
  uint8_t semanticIndex;
  uint8_t format;
  uint8_t slot;         // 0 per vertex (GpuVertex), 1 per instance (InstanceRows)
  uint8_t readMask;     // components the vertex shader reads
};

// Input registers v0..v13 in this order; each element takes the next aligned offset.
inline constexpr uint32_t meshInputElementCount = 14;
extern const MeshInputElement meshInputElements[meshInputElementCount];

// D3D11's standard sample positions in 1/16 pixel from the pixel centre: row n − 1 + i holds
// sample i of the n-sample pattern (n = 1, 2, 4, 8, 16).
inline constexpr uint32_t standardSampleRowCount = 31;
extern const int8_t standardSamplePositions[standardSampleRowCount][2];

// Complete DXBC containers with signatures and checksum.
std::vector<uint8_t> buildMeshVertexShader();
std::vector<uint8_t> buildMeshPixelShader();
