// VRML models (both versions) in the probe's JSON: the GPU scene's counts and bounds, the node
// tree and the texture list as the viewer shows them.
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "loading/outline.h"
#include "mesh/mesh_scene.h"
#include "render/materials.h"
#include "render/scene_geometry.h"
#include "tools/probe/probe_summary.h"

namespace {

// The scene's code page 0 is the system ANSI code page.
uint32_t codePageOf(const MeshScene* scene) { return scene->codePage ? scene->codePage : platformAnsiCodePage(); }

std::u16string labelOf(MeshString text, uint32_t codePage) {
  uint32_t length = text.length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(text.length);
  std::u16string label(treeLabelCapacity(length), u'\0');
  label.resize(treeLabelFromBytes(reinterpret_cast<const uint8_t*>(text.bytes), text.bytes ? length : 0, codePage,
                                  label.data(), uint32_t(label.size())));
  return label;
}

// The title, else the DEF name, else the information text.
MeshString nodeName(const MeshNode* node) {
  if (node->title.length) return node->title;
  if (node->name.length) return node->name;
  return node->info;
}

void writeVector(JsonWriter& json, const float v[3]) {
  json.beginArray();
  for (int i = 0; i < 3; ++i) json.number(double(v[i]));
  json.endArray();
}

MeshNode* childOf(const MeshNode* node, uint64_t i) {
  MeshNode* child;
  __builtin_memcpy(&child, node->children.data + 8 * i, 8);
  return child;
}

// Depth first without recursion: each open node keeps the number of its children written.
void writeTree(const MeshScene* scene, JsonWriter& json) {
  json.key("tree");
  if (scene->nodeCount == 0) {
    json.beginObject();
    json.endObject();
    return;
  }
  uint32_t codePage = codePageOf(scene);
  struct Open {
    const MeshNode* node;
    uint64_t next;
  };
  std::vector<Open> open;
  auto begin = [&](const MeshNode* node) {
    json.beginObject();
    std::u16string label = labelOf(nodeName(node), codePage);
    json.key("label");
    json.string(label.data(), label.size());
    json.key("visible");
    json.boolean(node->visible != 0);
    json.key("children");
    json.beginArray();
    open.push_back({node, 0});
  };
  begin(scene->nodes[0]);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.node->children.usedBytes / 8) {
      const MeshNode* child = childOf(top.node, top.next++);
      begin(child);
    } else {
      json.endArray();
      json.endObject();
      open.pop_back();
    }
  }
}

}  // namespace

void summarizeSceneModel(const ModelRecord* model, JsonWriter& json) {
  const MeshScene* scene = model->scene;
  Arena arena = arenaCreate();
  SceneGeometry geometry{};
  bool built = arena && buildSceneGeometry(model, arena, &geometry, nullptr);
  json.key("parts");
  json.number(scene->meshCount);
  json.key("nodes");
  json.number(scene->nodeCount);
  json.key("vertices");
  json.number(built ? geometry.vertexCount : 0u);
  json.key("triangles");
  json.number(built ? geometry.indexCount / 3 : 0u);
  json.key("bounds");
  json.beginObject();
  if (built && geometry.boundsMin[0] <= geometry.boundsMax[0]) {
    json.key("min");
    writeVector(json, geometry.boundsMin);
    json.key("max");
    writeVector(json, geometry.boundsMax);
  }
  json.endObject();
  if (built) freeSceneUploadArrays(&geometry);
  if (arena) arenaDestroy(arena);

  writeTree(scene, json);
  json.key("textures");
  json.beginArray();
  for (uint32_t i = 0; i < scene->textureCount; ++i) {
    const TextureReference reference = textureReferenceOf(model, i);
    std::u16string label =
        labelOf(MeshString{reference.name, reference.length}, reference.codePage ? reference.codePage : platformAnsiCodePage());
    json.string(label.data(), label.size());
  }
  json.endArray();
}
