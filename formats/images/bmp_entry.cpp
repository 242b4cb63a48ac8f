#include "loading/readers.h"

bool loadBmpImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
bool loadIconImage(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*) { return false; }
