// Diagnostic codes of the image view (family 0xC, the viewer's own); texts in
// loading/messages_viewer.cpp.
#pragma once
#include "foundation/diagnostics.h"

namespace image_view_code {
// A page whose picture cannot be made for the screen (too large for a device-compatible
// bitmap): the previous picture stays.
inline constexpr DiagnosticCode pageTooLarge = 0x80000c00u;
}  // namespace image_view_code
