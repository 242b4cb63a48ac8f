// Build-time tool: assembles the viewer's two shaders into DXBC containers and writes them
// as byte arrays into a header that render/ includes. Usage: plimm-dxbc OUTPUT.h
#include <cstdio>
#include <vector>

#include "render/shader_programs.h"

namespace {

void writeArray(std::FILE* f, const char* name, const std::vector<uint8_t>& bytes) {
  std::fprintf(f, "inline constexpr unsigned char %s[%zu] = {", name, bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(f, "%s0x%02x,", i % 16 ? "" : "\n    ", bytes[i]);
  std::fprintf(f, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: plimm-dxbc OUTPUT.h\n", stderr);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "plimm-dxbc: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs("// Generated at build time by tools/dxbc from render/shader_programs.cpp. Do not edit.\n"
             "#pragma once\n\n", f);
  writeArray(f, "meshVertexShaderBytecode", buildMeshVertexShader());
  writeArray(f, "meshPixelShaderBytecode", buildMeshPixelShader());
  const bool ok = std::fclose(f) == 0;
  return ok ? 0 : 1;
}
