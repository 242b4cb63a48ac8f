// Every code the BMP, DIB and icon decoder raises, each with the case that raises it.
#pragma once
#include "foundation/diagnostics.h"

namespace bmp_code {
// Notices of family 0.
inline constexpr DiagnosticCode paddingNotZero = 0x00000000u;  // argument: the first non-zero gap byte
inline constexpr DiagnosticCode extraDataAfterEnd = 0x00000001u;  // in the catalogue, not raised

// Warnings: the decode goes on unless the sink answers stop.
inline constexpr DiagnosticCode imageSizeDiffers = 0x10000100u;
inline constexpr DiagnosticCode nonPlanar = 0x10000101u;
inline constexpr DiagnosticCode tooManyColors = 0x10000102u;
inline constexpr DiagnosticCode offsetDoesNotFit = 0x10000103u;
inline constexpr DiagnosticCode unknownColorSpace = 0x10000104u;
inline constexpr DiagnosticCode unknownIntent = 0x10000105u;
inline constexpr DiagnosticCode badProfileOffset = 0x10000106u;
inline constexpr DiagnosticCode badProfileSize = 0x10000107u;
inline constexpr DiagnosticCode reservedNotZero = 0x10000108u;
inline constexpr DiagnosticCode topDownRle = 0x10000109u;
inline constexpr DiagnosticCode rleTooManyPixels = 0x1000010au;  // argument: offset of the run in the data
inline constexpr DiagnosticCode rleTooFewPixels = 0x1000010bu;
inline constexpr DiagnosticCode t4LineOverrun = 0x1000010cu;      // argument: the line
inline constexpr DiagnosticCode t4TooManyLines = 0x1000010du;
inline constexpr DiagnosticCode t4UnexpectedEnd = 0x1000010eu;

// Errors: the decode fails.
inline constexpr DiagnosticCode endInFileHeader = 0x80000100u;
inline constexpr DiagnosticCode endInHeader = 0x80000101u;
inline constexpr DiagnosticCode endInMasks = 0x80000102u;
inline constexpr DiagnosticCode endInPalette = 0x80000103u;
inline constexpr DiagnosticCode endInPixels = 0x80000104u;
inline constexpr DiagnosticCode badSignature = 0x80000105u;
inline constexpr DiagnosticCode badVersion = 0x80000106u;
inline constexpr DiagnosticCode badColorDepth = 0x80000107u;
inline constexpr DiagnosticCode badHeight = 0x80000108u;
inline constexpr DiagnosticCode oddIconHeight = 0x80000109u;
inline constexpr DiagnosticCode badImageSize = 0x8000010au;
inline constexpr DiagnosticCode badCompression = 0x8000010bu;
inline constexpr DiagnosticCode versionNotSupported = 0x8000010cu;  // in the catalogue, not raised
inline constexpr DiagnosticCode emptyImage = 0x8000010du;
inline constexpr DiagnosticCode imageTooLarge = 0x8000010eu;
inline constexpr DiagnosticCode jpegPngUnsupported = 0x8000010fu;
}  // namespace bmp_code

// The icon and cursor directory (no catalogue texts).
namespace icon_code {
inline constexpr DiagnosticCode fileTooShort = 0x80000300u;
inline constexpr DiagnosticCode directoryBeyondEnd = 0x80000301u;
inline constexpr DiagnosticCode reservedNotZero = 0x80000303u;
inline constexpr DiagnosticCode hotspotOutside = 0x80000304u;
inline constexpr DiagnosticCode badPlanes = 0x80000305u;
inline constexpr DiagnosticCode badBitCount = 0x80000306u;
inline constexpr DiagnosticCode badDataOffset = 0x80000307u;
inline constexpr DiagnosticCode badDataSize = 0x80000308u;
inline constexpr DiagnosticCode noEntries = 0x8000030au;
}  // namespace icon_code
