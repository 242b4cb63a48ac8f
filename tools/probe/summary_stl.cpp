// STL models in the probe's JSON: the counts, bounds and tree labels as the viewer shows them.
#include <string>

#include "formats/stl/stl_summary.h"
#include "loading/outline.h"
#include "tools/probe/probe_summary.h"

namespace {
void writeLabel(JsonWriter& json, const std::u16string& label) {
  json.key("label");
  json.string(label.data(), label.size());
  json.key("visible");
  json.boolean(true);  // every STL part starts visible
}

std::u16string labelOf(CodedText name) {
  std::u16string label(treeLabelCapacity(name.length), u'\0');
  label.resize(treeLabelFromBytes(name.bytes, name.length, name.codePage, label.data(), uint32_t(label.size())));
  return label;
}

std::u16string rootLabel(const char16_t* path) {
  const char16_t* name = path ? fileNameOfPath(path) : u"";
  std::u16string text(name);
  std::u16string label(treeLabelCapacity(text.size()), u'\0');
  label.resize(treeLabelFromUtf16(text.data(), uint32_t(text.size()), label.data(), uint32_t(label.size())));
  return label;
}

void writeVector(JsonWriter& json, const float v[3]) {
  json.beginArray();
  for (int i = 0; i < 3; ++i) json.number(double(v[i]));
  json.endArray();
}
}  // namespace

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
  json.key("tree");
  json.beginObject();
  writeLabel(json, rootLabel(path));
  json.key("children");
  json.beginArray();
  for (uint64_t node = 1; node < counts.nodes; ++node) {
    json.beginObject();
    writeLabel(json, labelOf(stlNodeName(stl, node)));
    json.endObject();
  }
  json.endArray();
  json.endObject();
  json.key("textures");
  json.beginArray();  // STL models name no textures
  json.endArray();
}

void summarizeStlModel(const ModelRecord* model, JsonWriter& json) { summarizeStlModel(model, nullptr, json); }
