// What two loads of one model must share when they are to count as the same: the outcome, the
// diagnostics text and the counts of what the scene holds.
#pragma once
#include <string>
#include "loading/document.h"
#include "mesh/mesh_scene.h"

namespace load_summary {
inline std::u16string textOf(const Document* document) {
  uint64_t units = 0;
  const char16_t* text = documentText(document, &units);
  return std::u16string(text, units);
}

inline std::string summaryOf(const Document* document) {
  std::u16string text = textOf(document);
  std::string out = "outcome " + std::to_string(document->outcome) + "\n";
  for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
  if (document->documentClass != document_class::model) return out;
  const ModelRecord& model = document->content.model.model;
  out += "kind " + std::to_string(model.kind);
  if (model.kind != model_kind::vrml1 && model.kind != model_kind::vrml2) return out;
  const MeshScene* s = model.scene;
  uint64_t vertices = 0, indices = 0;
  for (uint32_t i = 0; i < s->meshCount; ++i) vertices += s->meshes[i].vertexCount, indices += s->meshes[i].indexCount;
  out += " nodes " + std::to_string(s->nodeCount) + " meshes " + std::to_string(s->meshCount) + " materials " +
         std::to_string(s->materialCount) + " textures " + std::to_string(s->textureCount) + " backgrounds " +
         std::to_string(s->backgroundCount) + " vertices " + std::to_string(vertices) + " indices " +
         std::to_string(indices);
  return out;
}
}  // namespace load_summary
