// The diagnostic codes of the VRML 1.0 parser beyond the shared ones of vrml_codes.h. None
// carries a text position, so VRML 1.0 messages show no line number.
#pragma once
#include "foundation/diagnostics.h"

namespace vrml1_code {
inline constexpr DiagnosticCode missingOpenBrace = 0x80000881u;       // node type not followed by "{"
inline constexpr DiagnosticCode invalidFieldType = 0x80000887u;       // unknown type word in "fields"
inline constexpr DiagnosticCode fieldAfterChildren = 0x8000088Au;     // loading anyway
inline constexpr DiagnosticCode missingFieldsKeyword = 0x8000088Bu;   // custom node field before "fields"
inline constexpr DiagnosticCode missingDefinition = 0x8000088Cu;      // unknown field, or neither letter
}  // namespace vrml1_code
