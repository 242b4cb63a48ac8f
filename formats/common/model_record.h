// A loaded 3D model: its kind and the reader's result, built in the document's arenas.
#pragma once
#include "foundation/memory.h"
#include "formats/common/kinds.h"

struct StlModel;   // formats/stl: the mesh followed by its metadata
struct MeshScene;  // mesh/: VRML 1.0 and 2.0 scenes converted to triangle meshes
struct Model3ds;   // formats/3ds

struct ModelRecord {
  ModelKind kind;
  union {
    StlModel* stl;
    MeshScene* scene;
    Model3ds* model3ds;
  };
  Arena modelArena;  // an arena of the model's own (3DS); owned and destroyed with the document
};
