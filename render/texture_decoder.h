// How the renderer decodes a model's texture files in the project's own raster formats: the
// program that renders chooses the decoder (the viewer every format it reads, the thumbnail
// handler BMP files only), so the renderer itself links no loader. GDI+ reads what the
// decoder leaves.
#pragma once
#include <cstdint>
#include "formats/images/image.h"

// Decodes the file's bytes into `image` on the process heap (released with imageFree) and
// writes its kind; false when the bytes are not decoded, and then nothing is to be freed.
// Null: every texture goes to GDI+.
using TextureDecoder = bool (*)(ImageRecord* image, const uint8_t* first, const uint8_t* end);
