#include "foundation/diagnostics.h"
#include "foundation/platform.h"

uint64_t report(DiagnosticSink* sink, DiagnosticCode code, uint64_t argument) {
  if (!sink) return 1;  // nothing to tell, and nobody to say stop
  if (code >= 0x80000000u) {
    char16_t trace[728];
    platformCaptureStackTrace(trace);
    return sink->callback(sink->context, code, argument, trace);
  }
  return sink->callback(sink->context, code, argument, nullptr);
}
