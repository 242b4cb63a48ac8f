// The seam between the loader and the format readers: one entry per format, each
// defined in its reader's folder, so that adding a format touches nothing else.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/common/model_record.h"

struct ImageRecord;  // formats/images/image.h

// Content tests that detection runs (n bytes available, file size S).
bool isBinaryStl(const uint8_t* bytes, uint64_t n, uint64_t fileSize);
bool isAsciiStl(const uint8_t* bytes, uint64_t n, uint64_t fileSize);
bool isDidSprite(const uint8_t* bytes, uint64_t n, uint64_t fileSize);
bool isBmpFile(const uint8_t* bytes, uint64_t n, uint64_t fileSize);
bool isIconFile(const uint8_t* bytes, uint64_t n, uint64_t fileSize);

// Image decoders: fill the decoder part of the record on the process heap.
bool loadBmpImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadRawScreenImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadDidSpriteImage(ImageRecord* record, const uint8_t* first, uint64_t size, DiagnosticSink* sink);
bool loadIconImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadHalfLifeSpriteImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadWadImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadIffImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadTimImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
bool loadPcxImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);

// Model readers: build the model into the arena they are given. The kind is already written
// into the record. A 3DS model gets an arena of its own: loadModel creates it, stores it in
// record->modelArena and passes it as the arena; the reader never creates arenas itself.
// The VRML readers read the files the model includes (Inline, WWWInline) relative to `path`,
// the model's own file; with a null path they leave them out.
bool loadVrml1Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena, DiagnosticSink* sink,
                    const char16_t* path = nullptr);
bool loadVrml2Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena, DiagnosticSink* sink,
                    const char16_t* path = nullptr);
bool loadStlModel(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena, DiagnosticSink* sink);
bool load3dsModel(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena, DiagnosticSink* sink);
