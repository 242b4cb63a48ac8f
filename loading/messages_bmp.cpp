#include "loading/catalogue.h"

namespace {
// Family 0x1: BMP, DIB and icon warnings and errors.
constexpr FixedText rows[] = {
    {0x10000100u, "BMP warning: image size in the file differs from expected size; ignoring"},
    {0x10000101u, "BMP warning: non-planar BMP; treating as planar"},
    {0x10000102u, "BMP warning: too many colors in palette; ignoring"},
    {0x10000103u, "BMP warning: image offset in header does not fit file layout; ignoring"},
    {0x10000104u, "BMP warning: unknown color space; ignoring"},
    {0x10000105u, "BMP warning: unknown rendering intent; ignoring"},
    {0x10000106u, "BMP warning: invalid color profile offset; ignoring"},
    {0x10000107u, "BMP warning: invalid color profile size; ignoring"},
    {0x10000108u, "BMP warning: reserved field is not zero; ignoring"},
    {0x10000109u, "BMP warning: bottom-up RLE files are not supported; pixels may be mirrored"},
    {0x1000010au, "BMP warning: too many pixels; ignoring overrun"},
    {0x1000010bu, "BMP warning: too few pixels; padding with transparency"},
    {0x1000010cu, "BMP warning: damaged CCITT T.4: too many pixels in line; ignoring overrun"},
    {0x1000010du, "BMP warning: damaged CCITT T.4: too many lines; ignoring overrun"},
    {0x1000010eu, "BMP warning: damaged CCITT T.4: unexpected end; ignoring missing pixels"},
    {0x80000100u, "BMP error: unexpected end of file in file header; aborting"},
    {0x80000101u, "BMP error: unexpected end of file in header; aborting"},
    {0x80000102u, "BMP error: unexpected end of file in color masks; aborting"},
    {0x80000103u, "BMP error: unexpected end of file in palette; aborting"},
    {0x80000104u, "BMP error: unexpected end of file in pixels; aborting"},
    {0x80000105u, "BMP error: bad signature; aborting"},
    {0x80000106u, "BMP error: bad version; aborting"},
    {0x80000107u, "BMP error: bad color depth; aborting"},
    {0x80000108u, "BMP error: bad height; aborting"},
    {0x80000109u, "BMP error: odd height in icon; aborting"},
    {0x8000010au, "BMP error: bad image size; aborting"},
    {0x8000010bu, "BMP error: bad compression; aborting"},
    {0x8000010cu, "BMP error: version not supported; aborting"},
    {0x8000010du, "BMP error: empty images are not supported"},
    {0x8000010eu, "BMP error: image is too large"},
    {0x8000010fu, "BMP error: JPEG and PNG not yet supported"},
};
}  // namespace

// The two BMP notices of family 0 (codes 0 and 1) sit with the general rows.
FixedTextTable bmpFixedTexts() { return tableOf(rows); }
