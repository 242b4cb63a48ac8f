// BMP files and icon or cursor files alone, for a program that reads no other raster format
// (the thumbnail handler's textures). The viewer's loadImage recognises the same files the
// same way, among all the others.
#pragma once
#include <cstdint>
#include "formats/images/image.h"

// Decodes a BMP, icon or cursor file into `image` on the process heap, without diagnostics,
// and writes its kind; false (nothing to free) for any other content or a file that fails.
// Release the record with imageFree (formats/images/image_model.h).
bool loadBmpOrIconFile(ImageRecord* image, const uint8_t* first, const uint8_t* end);
