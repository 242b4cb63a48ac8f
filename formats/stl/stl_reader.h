// Reading ASCII and binary STL into an StlMesh in the document arena, and identifying the
// program that exported it.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/stl/stl_model.h"

bool readAsciiStl(StlMesh* mesh, const uint8_t* first, uint64_t size, Arena arena, DiagnosticSink* sink);
bool readBinaryStl(StlMesh* mesh, const uint8_t* first, uint64_t size, Arena arena, DiagnosticSink* sink);
// Frees the triangle copies of ASCII solids and the solids array; the mesh is then empty.
void freeStlMesh(StlMesh* mesh, Heap heap);

// Fill the metadata from the exporter's fingerprints; they always complete.
void identifyBinaryStl(const StlMesh* mesh, StlMetadata* metadata, DiagnosticSink* sink);
void identifyAsciiStl(const StlMesh* mesh, StlMetadata* metadata, const uint8_t* first,
                      const uint8_t* end, DiagnosticSink* sink);
