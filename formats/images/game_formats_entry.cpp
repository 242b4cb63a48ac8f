#include "loading/readers.h"

bool isDidSprite(const uint8_t*, uint64_t, uint64_t) { return false; }
bool loadDidSpriteImage(ImageRecord*, const uint8_t*, uint64_t, DiagnosticSink*) { return false; }
bool loadHalfLifeSpriteImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
bool loadWadImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
bool loadIffImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
bool loadTimImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
bool loadPcxImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
