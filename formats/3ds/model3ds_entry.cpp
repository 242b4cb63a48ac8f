#include "loading/readers.h"

bool load3dsModel(ModelRecord*, const uint8_t*, const uint8_t*, Arena, DiagnosticSink*) { return false; }
