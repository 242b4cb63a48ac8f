// Every code the IFF reader raises (families 0x4 general IFF, 0x5 bitmap).
#pragma once
#include "foundation/diagnostics.h"

namespace iff_code {
// Information; the argument is a zero-terminated 8-bit text.
inline constexpr DiagnosticCode comment = 0x10000400u, author = 0x10000401u,
                                copyright = 0x10000402u, name = 0x10000403u;
// Unlike the text codes above, this one is raised without an argument. It goes through warn as
// well, so a false answer stops the load.
inline constexpr DiagnosticCode spriteMarker = 0x10000500u;  // SPRT made colour 0 transparent

// Codes starting with 0x4 are handed to warn, and decoding goes on if it returns true. A few
// line-palette codes ignore the answer, because the chunk is skipped either way.
inline constexpr DiagnosticCode formSizeDamaged = 0x40000400u;  // FORM size beyond the file
inline constexpr DiagnosticCode unknownChunk = 0x40000401u;     // argument: the chunk header
// Ends the chunk walk; the chunks read before it are kept and still decide the display mode.
inline constexpr DiagnosticCode chunkPastEnd = 0x40000402u;
inline constexpr DiagnosticCode annoNotTerminated = 0x40000403u, authNotTerminated = 0x40000404u,
                                copyrightNotTerminated = 0x40000405u,
                                nameNotTerminated = 0x40000406u;

// The BeforeBmhd codes are raised while the picture height is still 0, so a BMHD without planes
// triggers them too. shamTooSmall also covers pictures of more than 400 rows, and tinyBadSize a
// thumbnail wider than iffMaxWidth.
inline constexpr DiagnosticCode bmhdTooLarge = 0x40000500u, bmhdNoDepth = 0x40000501u,
                                bmhdBadMasking = 0x40000502u, colourKeyTooLarge = 0x40000503u,
                                hamWrongDepth = 0x40000504u, ehbWrongDepth = 0x40000505u,
                                camgBadSize = 0x40000506u, hamFlagMissing = 0x40000507u,
                                ehbFlagMissing = 0x40000508u, paletteTooShort = 0x40000509u,
                                paletteTooLong = 0x4000050au, hamEhbConflict = 0x4000050bu,
                                paletteInTrueColour = 0x4000050cu, cmykSkipped = 0x4000050du,
                                crngSkipped = 0x4000050eu, ctblBeforeBmhd = 0x4000050fu,
                                ctblTooSmall = 0x40000510u, ctblDuplicate = 0x40000511u,
                                ctblTooLarge = 0x40000512u, destSkipped = 0x40000513u,
                                dpiDuplicate = 0x40000514u, dpiBadSize = 0x40000515u,
                                dppvSkipped = 0x40000516u, dppsSkipped = 0x40000517u,
                                drngSkipped = 0x40000518u, grabSkipped = 0x40000519u,
                                shamBeforeBmhd = 0x4000051au, shamTooSmall = 0x4000051bu,
                                shamDuplicate = 0x4000051cu, shamTooLarge = 0x4000051du,
                                shamVersion = 0x4000051eu, sprtBeforeBmhd = 0x4000051fu,
                                tinyDuplicate = 0x40000520u, tinyBadSize = 0x40000521u,
                                tinyLooksEmpty = 0x40000522u, tinyEmpty = 0x40000523u;

// Codes starting with 0x8 are handed to fail and end the load. These three are raised before the
// first chunk is read.
inline constexpr DiagnosticCode headerTruncated = 0x80000400u, notForm = 0x80000401u,
                                unknownFormType = 0x80000402u;
// cmapTooShort applies to the HAM and Extra Half-Brite modes named by CAMG; a short palette in an
// indexed picture is the warning paletteTooShort.
inline constexpr DiagnosticCode bmhdMissing = 0x80000500u, bmhdDuplicate = 0x80000501u,
                                bmhdTooSmall = 0x80000502u, tooWide = 0x80000503u,
                                tooHigh = 0x80000504u, compressedAcbm = 0x80000505u,
                                zeroDimensions = 0x80000506u, unknownCompression = 0x80000507u,
                                badDepth = 0x80000508u, bodyMissing = 0x80000509u,
                                bodyDuplicate = 0x8000050au, cmapMissing = 0x8000050bu,
                                cmapDuplicate = 0x8000050cu, cmapTooShort = 0x8000050du;
}  // namespace iff_code
