/*
 * Supplies the texts tied to no single format, together with two BMP notices, through
 * generalFixedTexts.
 */
#include "loading/catalogue.h"

namespace {
// Zero is a real code here, so it cannot stand for "no message".
constexpr FixedText rows[] = {
    {0, "BMP info: non-zero padding between headers and image data (some programs store additional information there)"},
    {1, "BMP info: extra data after end of file"},
    {0x80000005u, "out of memory"},
    {0x80000006u, "out of GPU memory"},
    {0x80000007u, "file not found"},
};
}  // namespace

FixedTextTable generalFixedTexts() { return tableOf(rows); }
