#include "tools/probe/probe_summary.h"

void summarizeImage(const ImageRecord*, JsonWriter&) {}
int writeImagePage(const ImageRecord*, uint32_t, const char*) { return 1; }
