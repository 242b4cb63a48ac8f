/*
 * Maps a failed Direct3D or DXGI result to a diagnostic code through a small table and reports
 * that code with the raw result as its argument.
 */
#include "render/render_codes.h"

namespace {
struct HresultCode {
  uint32_t result;
  DiagnosticCode code;
};
constexpr HresultCode knownResults[] = {
    {hresult::fail, render_code::debugLayerMissing},
    {hresult::outOfMemory, diag::outOfGpuMemory},
    {hresult::dxgiUnsupported, render_code::noDriverSupport},
    {hresult::dxgiDeviceRemoved, render_code::lostGpu},
    {hresult::tooManyUniqueStateObjects, render_code::tooManyStates},
    {hresult::tooManyUniqueViewObjects, render_code::tooManyViews},
};
}  // namespace

DiagnosticCode diagnosticForHresult(uint32_t result) {
  for (const HresultCode& k : knownResults)
    if (k.result == result) return k.code;
  // Anything outside the table ends here, for example 0x80070057 (E_INVALIDARG).
  return render_code::invalidCall;
}

bool reportHresult(uint32_t result, DiagnosticSink* sink) {
  return fail(sink, diagnosticForHresult(result), result);
}
