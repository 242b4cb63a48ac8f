// Every code the WAD (family 0xA), Half-Life sprite (0x7) and DID sprite (0xF) readers raise.
#pragma once
#include "foundation/diagnostics.h"

namespace wad_code {
// The low byte numbers the codes from 0 within a group, and the hex digit above it is the family:
// itemTruncated, 0x40000a0e, is family a, number 0e. The group below starts again at 0 under a
// different leading digit, so a4TooSmall (0x40000a00) and headerTruncated (0x80000a00) share their
// low 16 bits. Compare whole values, never the low part alone.
inline constexpr DiagnosticCode a4TooSmall = 0x40000a00u, a4TooLarge = 0x40000a01u,
                                a4NotMultipleOf8 = 0x40000a02u, a4Truncated = 0x40000a03u,
                                mipTooSmall = 0x40000a04u, mipTooLarge = 0x40000a05u,
                                mipNotMultipleOf8 = 0x40000a06u, mipTruncated = 0x40000a07u,
                                pictureEmpty = 0x40000a08u, pictureTooLarge = 0x40000a09u,
                                pictureTruncated = 0x40000a0au, fontEmpty = 0x40000a0bu,
                                fontTooLarge = 0x40000a0cu, fontTruncated = 0x40000a0du,
                                itemTruncated = 0x40000a0eu, compressed = 0x40000a0fu,
                                unknownQuakeItem = 0x40000a10u, unknownHalfLifeItem = 0x40000a11u;
// A new code takes the next free low byte here, 04, without regard to the 0x4 group above.
inline constexpr DiagnosticCode headerTruncated = 0x80000a00u, notWad = 0x80000a01u,
                                empty = 0x80000a02u, directoryTruncated = 0x80000a03u;
}  // namespace wad_code

namespace sprite_code {
// Family 7 runs from 00 to 06 in both groups, so each low byte occurs twice: 0x40000702 is
// badDimensions, 0x80000702 is badVersion.
inline constexpr DiagnosticCode unknownOrientation = 0x40000700u, unknownBlending = 0x40000701u,
                                badDimensions = 0x40000702u, unknownSynchronisation = 0x40000703u,
                                frameHeaderTruncated = 0x40000704u, badFrameDimensions = 0x40000705u,
                                framePixelsTruncated = 0x40000706u;
// The name headerTruncated recurs in all three namespaces with different values, so it needs its
// qualifier.
inline constexpr DiagnosticCode headerTruncated = 0x80000700u, notSprite = 0x80000701u,
                                badVersion = 0x80000702u, noFrames = 0x80000703u,
                                tooManyFrames = 0x80000704u, badPaletteSize = 0x80000705u,
                                paletteTruncated = 0x80000706u;
}  // namespace sprite_code

namespace did_code {
// Family f has the 0x8 group only.
inline constexpr DiagnosticCode headerTruncated = 0x80000f00u, badFrameCount = 0x80000f01u,
                                badFrameOffset = 0x80000f02u, badFrameDimensions = 0x80000f03u,
                                frameTruncated = 0x80000f04u;
}  // namespace did_code
