/*
 * Supplies the fixed error texts for showing an image page and for exporting, handed out as one
 * table by viewerFixedTexts.
 */
#include "loading/catalogue.h"

namespace {
// All rows are errors, numbered without gaps.
constexpr FixedText rows[] = {
    {0x80000c00u, "Image view error: the page is too large to be shown on the screen"},
    {0x80000c01u, "Export error: the PNG file could not be created"},
    {0x80000c02u, "Export error: the Windows Imaging Component could not write the PNG file"},
    {0x80000c03u, "Export error: the 3D view could not be rendered"},
    {0x80000c04u, "Export error: the page could not be converted"},
};
}  // namespace

FixedTextTable viewerFixedTexts() { return tableOf(rows); }
