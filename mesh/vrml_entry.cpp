#include "loading/readers.h"

bool loadVrml1Model(ModelRecord*, const uint8_t*, const uint8_t*, Arena, DiagnosticSink*) { return false; }
bool loadVrml2Model(ModelRecord*, const uint8_t*, const uint8_t*, Arena, DiagnosticSink*) { return false; }
