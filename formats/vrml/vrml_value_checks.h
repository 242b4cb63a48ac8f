// Checks shared by both dialects for vectors, colours and rotations. Each reports its
// warning and returns false only when the sink answers stop.
#pragma once
#include "foundation/diagnostics.h"

bool checkVector2(float* v, DiagnosticSink* sink);
bool checkVector3(float* v, DiagnosticSink* sink);
bool checkColor(float* rgb, DiagnosticSink* sink);
// axis x, y, z and angle; VRML 1.0 normalises an off-unit axis without a report.
bool checkRotation(float* rotation, bool vrml1, DiagnosticSink* sink);
