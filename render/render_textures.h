// Texture files of a model found next to it (Windows only): decoded by the texture decoder the
// renderer is given (the project's own raster decoders) or by GDI+, one GPU texture per
// distinct file, one sampler per texture index.
#pragma once
#include "render/render_device.h"

// Fills the scene's TextureFile and TextureBinding arrays. Fails only when GDI+ cannot start
// or memory runs out; a texture that cannot be loaded leaves its view null.
bool loadTextures(RenderDevice* device, const ModelRecord* model, const char16_t* modelPath, TextureDecoder decoder,
                  RenderScene* scene, volatile uint32_t* lock, DiagnosticSink* sink);
