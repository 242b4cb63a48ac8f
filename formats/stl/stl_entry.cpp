// The STL reader behind the loader: read the mesh by the detected kind, then identify the
// exporting program, which fills the metadata behind the mesh.
#include "formats/stl/stl_reader.h"
#include "formats/common/readers.h"

bool loadStlModel(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena,
                  DiagnosticSink* sink) {
  record->stl = nullptr;
  bool binary = record->kind == model_kind::binaryStl;
  if (!binary && record->kind != model_kind::asciiStl) return false;
  StlModel* model = allocateOf<StlModel>(documentArena, 1, sink);
  if (!model) return false;
  *model = StlModel{};
  uint64_t size = uint64_t(end - first);
  if (binary) {
    if (!readBinaryStl(&model->mesh, first, size, documentArena, sink)) return false;
    identifyBinaryStl(&model->mesh, &model->metadata, sink);
  } else {
    if (!readAsciiStl(&model->mesh, first, size, documentArena, sink)) return false;
    identifyAsciiStl(&model->mesh, &model->metadata, first, end, sink);
  }
  record->stl = model;
  return true;
}
