#include "tools/probe/probe_summary.h"

void summarize3dsModel(const ModelRecord*, JsonWriter&) {}
