// The kind-specific parts of the probe: each format adds its fields to the --json object
// and its own options. Each function lives in a file of its format (summary_*.cpp).
#pragma once
#include <cstdint>
#include "formats/common/model_record.h"
#include "tools/probe/json_writer.h"

struct ImageRecord;

// "pages" for any loaded image (summary_image.cpp).
void summarizeImage(const ImageRecord* image, JsonWriter& json);
// Writes page `page` of a loaded image as PAM (.pam) or 32-bit BMP (.bmp); 0 on success,
// 1 when the page does not exist or the file cannot be written (summary_image.cpp).
int writeImagePage(const ImageRecord* image, uint32_t page, const char* outputPath);

// "parts", "nodes", "vertices", "triangles", "bounds", "tree", "textures" per model kind.
// The last two are the panes' outline of the model (summary_outline.cpp), for every kind.
void summarizeStlModel(const ModelRecord* model, JsonWriter& json);    // summary_stl.cpp
// The same with the file's path, whose file name labels the tree's root (without it the root
// shows "(Unnamed)").
void summarizeStlModel(const ModelRecord* model, const char16_t* path, JsonWriter& json);
void summarizeSceneModel(const ModelRecord* model, JsonWriter& json);  // summary_scene.cpp (VRML)
void summarize3dsModel(const ModelRecord* model, JsonWriter& json);    // summary_3ds.cpp

// "tree" (the nodes from the root down: label, visible, children; {} without nodes) and
// "textures" (the textures list texts). `path` labels an STL model's root; may be null.
void summarizeOutline(const ModelRecord* model, const char16_t* path, JsonWriter& json);

// A vector of three numbers as an array.
inline void writeVector(JsonWriter& json, const float v[3]) {
  json.beginArray();
  for (int i = 0; i < 3; ++i) json.number(double(v[i]));
  json.endArray();
}

// --render OUT.bmp [--size WxH]: off-screen render of a loaded model (Windows build;
// natively it answers 2 with a message). summary_render_win32.cpp / summary_render_posix.cpp.
int renderModelToBmp(const char16_t* modelPath, const ModelRecord* model, const uint8_t* fileStart,
                     const char* outputPath, uint32_t width, uint32_t height);
