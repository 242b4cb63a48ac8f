#include "tools/probe/probe_summary.h"

void summarizeSceneModel(const ModelRecord*, JsonWriter&) {}
