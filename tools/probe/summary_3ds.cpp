// 3DS models in the probe's JSON: the counts, bounds, tree and textures as the viewer shows them.
#include <string>

#include "formats/3ds/model3ds_parts.h"
#include "loading/outline.h"
#include "tools/probe/probe_summary.h"

namespace {
std::u16string labelOf(CodedText name) {
  std::u16string label(treeLabelCapacity(name.length), u'\0');
  label.resize(treeLabelFromBytes(name.bytes, name.length, name.codePage, label.data(), uint32_t(label.size())));
  return label;
}

void writeVector(JsonWriter& json, const float v[3]) {
  json.beginArray();
  for (int i = 0; i < 3; ++i) json.number(double(v[i]));
  json.endArray();
}
}  // namespace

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
  json.key("tree");
  json.beginObject();  // the root has no label
  json.key("visible");
  json.boolean(true);  // every 3DS part starts visible
  json.key("children");
  json.beginArray();
  for (uint64_t node = 1; node < model3dsNodeCount(model); ++node) {
    CodedText name{};
    model3dsNodeLabel(model, node, &name);
    std::u16string label = labelOf(name);
    json.beginObject();
    json.key("label");
    json.string(label.data(), label.size());
    json.key("visible");
    json.boolean(true);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  json.key("textures");
  json.beginArray();
  for (uint32_t texture = 0; texture < model3dsTextureCount(model); ++texture) {
    std::u16string label = labelOf(model3dsTextureReference(model, texture));
    json.string(label.data(), label.size());
  }
  json.endArray();
}
