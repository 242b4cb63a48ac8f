// Collects the finished lines of a formatting sink: the exact texts a user reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "foundation/diagnostics.h"

namespace formatted_lines {
struct Lines {
  std::vector<std::u16string> texts;
};
inline uint64_t keepText(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code == diag::finishedText)
    static_cast<Lines*>(context)->texts.push_back(reinterpret_cast<const char16_t*>(argument));
  return 1;
}
}  // namespace formatted_lines
