// Every code the PCX (family 0x6) and TIM (family 0x9) readers raise.
#pragma once
#include "foundation/diagnostics.h"

namespace pcx_code {
// Names the diagnostics of the two decoders, in one namespace per format because names such as
// pixelsTruncated occur in both. This first group goes through warn, where a "stop" answer ends
// decoding, except that for paletteAllEqual it keeps the header's colours.
inline constexpr DiagnosticCode badPlaneLine = 0x40000600u, unknownPaletteFlags = 0x40000601u,
                                headerPadding = 0x40000602u,  // argument: header bytes from 74
                                pixelsTruncated = 0x40000603u, runOverrun = 0x40000604u,
                                palettePadding = 0x40000605u,  // argument: the 48 header palette bytes
                                paletteMisplaced = 0x40000606u, paletteMarker = 0x40000607u,
                                paletteAllEqual = 0x40000608u, dataAfterPixels = 0x40000609u;
// These go through fail, so decodePcx ends at once.
inline constexpr DiagnosticCode headerTruncated = 0x80000600u, notPcx = 0x80000601u,
                                badVersion = 0x80000602u, badEncoding = 0x80000603u,
                                badBitsPerPixel = 0x80000604u, badDimensions = 0x80000605u,
                                badPlanes = 0x80000606u, paletteTruncated = 0x80000607u;
}  // namespace pcx_code

namespace tim_code {
// Goes through warn, like the 0x4 group below.
inline constexpr DiagnosticCode dataAfterPixels = 0x10000900u;
// noPalette comes from renderTim, so it can be raised again at each rendering; the others come
// from decodeTim.
inline constexpr DiagnosticCode clutOutsideFrameBuffer = 0x40000900u, clutNotAligned = 0x40000901u,
                                clutInTrueColour = 0x40000903u, noPalette = 0x40000904u,
                                pixelsOutsideFrameBuffer = 0x40000905u, noPixels = 0x40000906u,
                                sizeMismatch = 0x40000907u;
// Unlike its PCX namesake, pixelsTruncated is fatal here: renderTim has no padding for missing
// rows.
inline constexpr DiagnosticCode unknownFlags = 0x80000900u, mixedMode = 0x80000901u,
                                unknownPixelMode = 0x80000902u, clutHeaderTruncated = 0x80000903u,
                                clutTruncated = 0x80000907u, pixelHeaderTruncated = 0x80000908u,
                                pixelsTruncated = 0x80000909u, tooWide = 0x8000090bu;
}  // namespace tim_code
