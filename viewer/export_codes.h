// Diagnostic codes of Export (family 0xC, the viewer's own); texts in loading/messages_viewer.cpp.
#pragma once
#include "foundation/diagnostics.h"

namespace export_code {
inline constexpr DiagnosticCode cannotCreateFile = 0x80000c01u;  // the PNG file cannot be created
inline constexpr DiagnosticCode encoderFailed = 0x80000c02u;     // WIC could not encode or write the PNG
inline constexpr DiagnosticCode viewNotRendered = 0x80000c03u;   // the 3D view could not be rendered
inline constexpr DiagnosticCode pageNotConverted = 0x80000c04u;  // the page could not be converted
}  // namespace export_code
