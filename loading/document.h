// The record of one load job: the file, what was read from it, and the collected messages.
// It is allocated when the load starts, filled by runLoadJob on a worker, and handed over
// to its owner when the job has finished.
#pragma once
#include <atomic>
#include <cstdint>
#include "foundation/inflate.h"
#include "foundation/mapped_file.h"
#include "foundation/spin_lock.h"
#include "foundation/memory.h"
#include "formats/images/image.h"
#include "loading/formatting_sink.h"
#include "formats/common/model_record.h"

namespace load_outcome {
inline constexpr uint32_t running = 0, loaded = 1, cancelled = 2, failed = 3;
}
namespace document_class {
inline constexpr uint32_t nothing = 0, image = 1, model = 2;
}

// What the renderer adds to a model load; set by the viewer, absent (null) in the probe.
struct ModelHooks {
  void* context;  // the view control's renderer
  // Queued on a second worker once the model kind is known, so that it runs while the file
  // is parsed. May be null.
  void (*prepareDevice)(void* context);
  // The parts of a model: the MeshNode count for VRML, solids + 1 for STL, meshes + 1 for 3DS.
  // With null flags it only counts; otherwise it fills one flag byte per part (1 = shown:
  // every STL and 3DS part, a VRML node's visible flag).
  uint32_t (*describeParts)(void* context, const ModelRecord* model, uint8_t* partFlags);
  // Creates the renderer's model from the record and the per-part flag bytes (waiting for the
  // device preparation). Null after reporting why. May be null: no renderer model.
  void* (*createModel)(void* context, const char16_t* path, const ModelRecord* model,
                       const uint8_t* partFlags, uint32_t partCount, DiagnosticSink* sink);
  void (*releaseModel)(void* context, void* rendererModel);
};

// For a model: the renderer's handle, one flag byte per part, the record.
struct ModelContent {
  void* rendererModel;
  uint8_t* partFlags;
  uint32_t partCount;
  ModelRecord model;
};

// The load sink: the formatting sink whose inner callback is the collector of this document.
struct LoadSink {
  FormattingSink formatting;
};

// Called on the worker once runLoadJob has ended, with the owner given to documentCreate: the
// viewer posts its completion message (WM_APP with the document) to its main window from here.
struct Document;
using DocumentCompletion = void (*)(void* owner, Document* document);

struct Document {
  char16_t* path;                  // process-heap copy of the full path
  std::atomic<uint8_t> cancelled;  // set to 1 by the owner when the load is superseded
  volatile uint32_t textLock;      // spin lock over diagnosticsText (foundation/spin_lock.h)
  std::atomic<uint32_t> progress;  // last progress value (0 to 1000)
  GrowArray diagnosticsText;       // zero-terminated UTF-16 on the process heap, lines end in CR LF
  uint32_t outcome;                // load_outcome
  uint32_t documentClass;          // document_class
  MappedFile file;
  // A compressed file's content on the process heap: what the readers read and point into in
  // place of the mapping (empty for a file that is not compressed).
  InflatedBytes inflated;
  Arena arena;                     // the document arena (models only)
  union {
    ImageRecord image;
    ModelContent model;
  } content;
  LoadSink sink;
  const ModelHooks* hooks;         // null: no renderer (the probe, tests)
  DocumentCompletion completion;   // may be null
  void* owner;                     // handed to the completion (the viewer: its main window)
};

// A new document for `path` (copied), or null when memory is short. `completion` (may be null)
// is called with `owner` when the job has ended.
Document* documentCreate(const char16_t* path, const ModelHooks* hooks, DocumentCompletion completion, void* owner);
// Destroys a finished document: the renderer's model, the arenas, the image, then the
// inflated content and the mapping, then the text, then the record itself.
void documentDestroy(Document* document);

// The body of the load work item.
void runLoadJob(Document* document);
// runLoadJob followed by the document's completion: what the thread pool runs.
void runLoadJobWorkItem(void* document);

// The collector behind the load sink. Returns 1 while the document is not cancelled.
uint64_t collectDiagnostic(Document* document, uint32_t code, uint64_t argument);

// The collected text and its length in units (without the terminator). Call only when the
// job has finished, or under the lock.
const char16_t* documentText(const Document* document, uint64_t* units);
