// Names the program that wrote a VRML 2.0 file from the signatures in its first comment
// lines, and sets the scene flags for producers whose models need it.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/vrml/vrml2_scene.h"

// Cannot fail; a null sink suppresses the reports but not the flags.
void identifyVrmlProducer(VrmlScene* scene, const uint8_t* textStart, const uint8_t* textEnd,
                          DiagnosticSink* sink);
