// STL models in the probe's JSON: the counts, bounds and tree labels as the viewer shows them.
#include "formats/stl/stl_summary.h"
#include "tools/probe/probe_summary.h"

void summarizeStlModel(const ModelRecord* model, const char16_t* path, JsonWriter& json) {
  const StlModel* stl = model->stl;
  StlCounts counts = countStlModel(stl);
  json.key("parts");
  json.number(counts.parts);
  json.key("nodes");
  json.number(counts.nodes);
  json.key("vertices");
  json.number(counts.vertices);
  json.key("triangles");
  json.number(counts.triangles);
  json.key("bounds");
  json.beginObject();  // empty when the model has no triangle
  StlBounds bounds;
  if (stlBounds(stl, &bounds)) {
    json.key("min");
    writeVector(json, bounds.minimum);
    json.key("max");
    writeVector(json, bounds.maximum);
  }
  json.endObject();
  summarizeOutline(model, path, json);
}

void summarizeStlModel(const ModelRecord* model, JsonWriter& json) { summarizeStlModel(model, nullptr, json); }
