// The probe's "tree" and "textures": the outline the viewer's panes are filled from.
#include <vector>

#include "loading/outline.h"
#include "tools/probe/probe_summary.h"

namespace {
void writeText(JsonWriter& json, OutlineText text) { json.string(text.text, text.length); }

// Depth first without recursion: each open node keeps the number of its children written.
// The parts of an STL or 3DS file are written without a "children" list.
void writeTree(const ModelOutline& outline, bool partsListChildren, JsonWriter& json) {
  json.key("tree");
  json.beginObject();
  if (outline.nodeCount == 0) {
    json.endObject();
    return;
  }
  struct Open {
    const OutlineNode* node;
    uint32_t next;
  };
  std::vector<Open> open;
  auto fields = [&](const OutlineNode& node) {
    json.key("label");
    writeText(json, node.label);
    json.key("visible");
    json.boolean(node.visible != 0);
    if (!partsListChildren && node.parent != outlineNoNode && node.childCount == 0) {
      json.endObject();
      return;
    }
    json.key("children");
    json.beginArray();
    open.push_back({&node, 0});
  };
  fields(outline.nodes[0]);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.node->childCount) {
      const OutlineNode& child = outline.nodes[top.node->children[top.next++]];
      json.beginObject();
      fields(child);
    } else {
      json.endArray();
      json.endObject();
      open.pop_back();
    }
  }
}
}  // namespace

void summarizeOutline(const ModelRecord* model, const char16_t* path, JsonWriter& json) {
  Arena arena = arenaCreate();
  ModelOutline outline{};
  if (!arena || !buildModelOutline(model, path, arena, &outline, nullptr)) outline = ModelOutline{};
  bool isVrml = model->kind == model_kind::vrml1 || model->kind == model_kind::vrml2;
  writeTree(outline, isVrml, json);
  json.key("textures");
  json.beginArray();
  for (uint32_t i = 0; i < outline.textureCount; ++i) writeText(json, outline.textures[i]);
  json.endArray();
  if (arena) arenaDestroy(arena);
}
