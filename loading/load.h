// Loading an image or a model from the bytes of a mapped file: detect, then hand the bytes
// to the reader of that kind (formats/common/readers.h).
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/common/model_record.h"

struct ImageRecord;

// Writes the kind into the record only when the decoder succeeded. An unrecognised file
// fails without a message.
bool loadImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
// loadImage without diagnostics: the renderer's texture decoder (render/texture_decoder.h) in a
// program that reads every raster format.
bool loadImageQuietly(ImageRecord* record, const uint8_t* first, const uint8_t* end);
// kind 0: detect. The kind is written before the reader runs (3DS: only on success).
// A 3DS model gets an arena of its own in record->modelArena, which belongs to the caller
// once the load succeeded and is destroyed at once when it failed. `path` (may be null) is the
// model's own file: the VRML readers find the files a model includes next to it.
bool loadModel(ModelRecord* record, ModelKind kind, const uint8_t* first, const uint8_t* end,
               Arena documentArena, DiagnosticSink* sink, const char16_t* path = nullptr);
