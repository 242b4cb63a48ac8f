#include <cstdio>
#include "tools/probe/probe_summary.h"

int renderModelToBmp(const char16_t*, const ModelRecord*, const uint8_t*, const char*, uint32_t, uint32_t) {
  std::fputs("plimm-probe: --render needs the Windows build (run plimm-probe.exe under Wine)\n", stderr);
  return 2;
}
