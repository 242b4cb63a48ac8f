#include "loading/readers.h"

bool isBinaryStl(const uint8_t*, uint64_t, uint64_t) { return false; }
bool isAsciiStl(const uint8_t*, uint64_t, uint64_t) { return false; }
bool loadStlModel(ModelRecord*, const uint8_t*, const uint8_t*, Arena, DiagnosticSink*) { return false; }
