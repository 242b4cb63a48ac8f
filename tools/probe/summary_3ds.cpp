// 3DS models in the probe's JSON: the counts, bounds, tree and textures as the viewer shows them.
#include "formats/3ds/model3ds_parts.h"
#include "tools/probe/probe_summary.h"

void summarize3dsModel(const ModelRecord* record, JsonWriter& json) {
  const Model3ds& model = *record->model3ds;
  json.key("parts");
  json.number(model3dsPartCount(model));
  json.key("nodes");
  json.number(model3dsNodeCount(model));
  json.key("vertices");
  json.number(model3dsVertexTotal(model));
  json.key("triangles");
  json.number(model3dsTriangleTotal(model));
  json.key("bounds");
  json.beginObject();
  if (model3dsTriangleTotal(model) != 0) {
    float minimum[3], maximum[3];
    model3dsBounds(model, minimum, maximum);
    json.key("min");
    writeVector(json, minimum);
    json.key("max");
    writeVector(json, maximum);
  }
  json.endObject();
  summarizeOutline(record, nullptr, json);
}
