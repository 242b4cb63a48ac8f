// VRML models (both versions) in the probe's JSON: the GPU scene's counts and bounds, the node
// tree and the texture list as the viewer shows them.
#include "mesh/mesh_scene.h"
#include "render/scene_geometry.h"
#include "tools/probe/probe_summary.h"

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

  summarizeOutline(model, nullptr, json);
}
