#include "mesh/vrml2_convert.h"

bool convertVrml2Scene(const VrmlScene*, Arena, const uint8_t*, MeshScene** result, DiagnosticSink*) {
  *result = nullptr;
  return false;
}
