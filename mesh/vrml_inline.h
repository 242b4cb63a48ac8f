// Files that a VRML file includes (VRML 2.0 Inline, VRML 1.0 WWWInline): named relative to the
// including file, read through the platform layer (inflated when compressed), each once per
// load, and parsed by the converter of its dialect into the load's parse arena, where it stays
// for every place that includes it. The included texts live in the document arena, because the
// scene points into them (names, texture URLs).
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/common/kinds.h"
#include "formats/vrml/vrml_values.h"

inline constexpr uint32_t inlineDepthLimit = 8;               // included files along one chain
inline constexpr uint64_t inlineTextBudget = uint64_t(1) << 30;  // bytes of every included text

struct InlineFile {
  char16_t* path;            // the including file's folder joined with the URL
  char16_t* key;             // the path as compared: one kind of separator, no "." or "..", lower case
  TextSlice folder;          // its folder relative to the loaded file's folder ("" or "parts/")
  DiagnosticSource source;   // name: folder and file name as the URL gives them
  const uint8_t* text;
  uint64_t size;
  void* scene;               // the parsed scene of the including dialect, once parsed
};

struct InlineLoader {
  Arena documentArena;
  Arena parseArena;
  DiagnosticSink* sink;
  uint32_t codePage;         // of the URLs and names: 65001 (VRML 2.0) or 0 (VRML 1.0)
  ModelKind dialect;         // an included file must be of the same
  uint64_t textBudget;       // inlineTextBudget unless a test lowers it
  uint64_t textBytes;        // read so far
  InlineFile root;           // the loaded file
  InlineFile* chain[inlineDepthLimit + 1];  // chain[0] is the root, chain[depth] the file being read
  uint32_t depth;
  GrowArray files;           // InlineFile*, every file read so far
};

// Prepares a loader for the file at `path`; false when memory is short. A null path gives a
// loader that reads nothing (every include is left out without a message).
bool inlineLoaderStart(InlineLoader* loader, const char16_t* path, ModelKind dialect, Arena documentArena,
                       Arena parseArena, DiagnosticSink* sink);

// Begins including `url` (its bytes point into the including text, for the line number of the
// warnings). False: the load must stop (an error in the file, or a stop answer). True with a
// null file: the include is left out (not a relative name, missing, unreadable, a cycle, too
// deep, another dialect), warned about. True with a file: its text is read and its diagnostics
// carry its name until endInline.
bool beginInline(InlineLoader* loader, TextSlice url, InlineFile** file);
void endInline(InlineLoader* loader, InlineFile* file);

// Whether a name is relative to the including file's folder: not empty, not rooted (which
// covers UNC names), no colon (drives, streams, URL schemes). ".." stays allowed.
bool isRelativeFileName(const char* bytes, uint64_t length);

// A texture URL of an included file as the loaded file's folder sees it: the file's folder in
// front of a relative name (in `arena`); other names as they are. False when memory is short.
bool textureNameFromFolder(TextSlice folder, TextSlice name, Arena arena, DiagnosticSink* sink, TextSlice* out);
