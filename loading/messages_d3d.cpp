/*
 * Supplies the fixed Direct3D 11 error texts as pairs of code and text, handed out as one table by
 * d3dFixedTexts.
 */
#include "loading/catalogue.h"

namespace {
// Each row carries its full code, so a text is tied to its code and not to its position.
constexpr FixedText rows[] = {
    {0x80000d00u, "Direct3D 11 error: the debug layer is not installed on the system"},
    {0x80000d01u, "Direct3D 11 error: call, parameter, or state invalid"},
    {0x80000d02u, "Direct3D 11 error: too many states"},
    {0x80000d03u, "Direct3D 11 error: too many views"},
    {0x80000d04u, "Direct3D 11 error: GPU too old"},
    {0x80000d05u, "Direct3D 11 error: no driver support (please update your GPU driver)"},
    {0x80000d06u, "Direct3D 11 is not available on this machine"},
    {0x80000d07u, "Direct3D 11 error: lost GPU (may be overload or driver problems)"},
};
}  // namespace

FixedTextTable d3dFixedTexts() { return tableOf(rows); }
