// Fixed message texts of PCX (family 0x6) and PlayStation TIM (family 0x9).
#include "loading/catalogue.h"

namespace {
// Rows are ordered by the low digits first and by class second: 0x40000603 comes before
// 0x80000603, and 0x80000603 before 0x40000604. The full codes therefore go up and down, and a
// binary search over them would miss rows. Equal low digits do not mean related messages:
// 0x40000603 is about missing pixels, 0x80000603 about the compression field. The numbering has
// gaps, such as 0x40000602 and 0x8000090a, so a row cannot be found by subtracting a base from the
// code. For example, 0x80000603 is row 6 counted from zero, not row 3.
constexpr FixedText rows[] = {
    {0x40000600u, "PCX warning: bad header (plane size odd or too small); using default plane size"},
    {0x80000600u, "PCX error: bad header (unexpected end of file)"},
    {0x40000601u, "PCX warning: bad header (unknown palette flags); ignoring"},
    {0x80000601u, "PCX error: bad header (signature not 10)"},
    {0x80000602u, "PCX error: bad header (version not 0, 2, 3, 4, or 5)"},
    {0x40000603u, "PCX warning: bad pixels (unexpected end of file); skipping remaining pixels"},
    {0x80000603u, "PCX error: bad header (compression not 0 or 1)"},
    {0x40000604u, "PCX warning: bad pixels (compression overrun); skipping remaining data"},
    {0x80000604u, "PCX error: bad header (bits per pixel not 1, 2, 4, or 8)"},
    {0x80000605u, "PCX error: bad header (image dimensions negative or zero)"},
    {0x40000606u, "PCX warning: no palette at expected position; loading anyway"},
    {0x80000606u, "PCX error: bad header (number of planes not 1, 2, 3, or 4)"},
    {0x40000607u, "PCX warning: bad palette (does not begin with 12); loading anyway"},
    {0x80000607u, "PCX error: bad palette (unexpected end of file)"},
    {0x40000608u, "PCX warning: bad palette (all colors equal); defaulting to EGA"},
    {0x10000900u, "TIM info: extra data after end of file"},
    {0x40000900u, "TIM warning: palettes outside of PSX framebuffer"},
    {0x80000900u, "TIM error: damaged header (unknown flags)"},
    {0x40000901u, "TIM warning: palettes not on a multiple of 16 pixels"},
    {0x80000901u, "TIM error: \"mixed\" files not yet supported"},
    {0x80000902u, "TIM error: damaged header (unknown pixel format)"},
    {0x40000903u, "TIM warning: palettes in a true-color image; ignoring"},
    {0x80000903u, "TIM error: damaged palettes header (unexpected end of file)"},
    {0x40000904u, "TIM warning: no palettes in an indexed image; using default palette"},
    {0x40000905u, "TIM warning: pixels outside PSX framebuffer"},
    {0x40000906u, "TIM warning: no pixels"},
    {0x40000907u, "TIM warning: image dimensions do not match size record"},
    {0x80000907u, "TIM error: bad palettes (unexpected end of file)"},
    {0x80000908u, "TIM error: damaged pixels header (unexpected end of file)"},
    {0x80000909u, "TIM error: damaged pixels (unexpected end of file)"},
    {0x8000090bu, "TIM error: width exceeds PSX framebuffer (1024 pixels)"},
};
}  // namespace

// Both families share one table, so a caller gets the PCX and the TIM texts together and tells
// them apart by the code's family digit, 6 or 9.
FixedTextTable pcxTimFixedTexts() { return tableOf(rows); }
