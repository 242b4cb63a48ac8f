#include "tools/probe/probe_summary.h"

void summarizeStlModel(const ModelRecord*, JsonWriter&) {}
