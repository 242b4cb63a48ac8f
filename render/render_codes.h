// Diagnostic codes of the renderer (family 0xD) and the mapping from a failed Direct3D or DXGI
// result to them. The mapping is portable so that it can be tested natively.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"

namespace render_code {
inline constexpr DiagnosticCode featureLevel = 0x10000d00u;      // argument: the feature level
inline constexpr DiagnosticCode computeOn10x = 0x10000d01u;      // argument: the 10.x compute flag
inline constexpr DiagnosticCode debugLayerMissing = 0x80000d00u; // E_FAIL
inline constexpr DiagnosticCode invalidCall = 0x80000d01u;       // any other failure
inline constexpr DiagnosticCode tooManyStates = 0x80000d02u;
inline constexpr DiagnosticCode tooManyViews = 0x80000d03u;
inline constexpr DiagnosticCode gpuTooOld = 0x80000d04u;         // feature level below 10.1
inline constexpr DiagnosticCode noDriverSupport = 0x80000d05u;
inline constexpr DiagnosticCode notAvailable = 0x80000d06u;      // never raised by the renderer
inline constexpr DiagnosticCode lostGpu = 0x80000d07u;
}  // namespace render_code

// HRESULT values the mapping knows (as unsigned 32-bit numbers).
namespace hresult {
inline constexpr uint32_t fail = 0x80004005u;
inline constexpr uint32_t outOfMemory = 0x8007000Eu;
inline constexpr uint32_t dxgiUnsupported = 0x887A0004u;
inline constexpr uint32_t dxgiDeviceRemoved = 0x887A0005u;
inline constexpr uint32_t tooManyUniqueStateObjects = 0x887C0001u;
inline constexpr uint32_t tooManyUniqueViewObjects = 0x887C0003u;
}  // namespace hresult

DiagnosticCode diagnosticForHresult(uint32_t result);
// Reports the failure (argument: the HRESULT) and returns false.
bool reportHresult(uint32_t result, DiagnosticSink* sink);
