/*
 * Carries one load job from creation to destruction: the file is opened, inflated if it is a gzip
 * member, tried as an image and then as a model, and the outcome is recorded. Diagnostics raised
 * on the way go through the formatting sink and come back to the collector as finished lines or
 * progress values; its answer carries a cancellation back. Creation wires the sink to the
 * document, so it must come first, and destruction may follow only once the job has ended. The
 * document class is set only on success and decides what destruction releases.
 */
#include "loading/document.h"
#include "foundation/platform.h"
#include "formats/images/image_model.h"
#include <new>
#include "loading/detect.h"
#include "loading/load.h"

namespace {
uint64_t collectFromSink(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  return collectDiagnostic(static_cast<Document*>(context), code, argument);
}

// The caller holds textLock. Example: "ab" as the first line takes 2 + 3 units, so usedBytes is
// 10; "c" then adds 1 + 2 units, starts at unit 4 over the old terminator, and usedBytes becomes
// 16.
void appendLine(Document* document, const char16_t* text) {
  uint64_t length = 0;
  while (text[length]) ++length;
  GrowArray& array = document->diagnosticsText;
  // The first line adds text, CR, LF and the terminator; later ones overwrite the terminator.
  uint64_t addedUnits = length + (array.usedBytes == 0 ? 3 : 2);
  uint64_t needed = array.usedBytes + addedUnits * sizeof(char16_t);
  if (needed > array.capacityBytes && !growArrayReserve(&array, needed, platformProcessHeap(), nullptr))
    return;  // no memory: the message is dropped
  // Computed only after the reserve, because growing may have moved the data.
  char16_t* at = reinterpret_cast<char16_t*>(array.data + array.usedBytes);
  if (array.usedBytes) --at;  // over the previous terminator
  for (uint64_t i = 0; i < length; ++i) at[i] = text[i];
  at[length] = u'\r';
  at[length + 1] = u'\n';
  at[length + 2] = 0;
  array.usedBytes = needed;
}

// Part flags for the renderer and the panes, in the document arena.
bool prepareParts(Document* document, DiagnosticSink* sink) {
  ModelContent& content = document->content.model;
  const ModelHooks* hooks = document->hooks;
  if (!hooks || !hooks->createModel) return true;  // nothing will draw the parts
  uint32_t count = hooks->describeParts ? hooks->describeParts(hooks->context, &content.model, nullptr) : 0;
  // At least one byte is requested, so a null result can only mean a failed allocation, not a
  // model without parts.
  uint64_t room = count ? count : 1;
  uint8_t* flags = allocateOf<uint8_t>(document->arena, room, sink);
  if (!flags) return false;
  // Parts start as shown; the second describeParts call then fills in the real flags.
  byteFill(flags, 1, room);
  if (count) hooks->describeParts(hooks->context, &content.model, flags);
  void* rendererModel = hooks->createModel(hooks->context, document->path, &content.model, flags, count, sink);
  if (!rendererModel) return false;
  // Stored only after createModel succeeded, so on failure the zeroed content holds no handle that
  // would need releasing.
  content.rendererModel = rendererModel;
  content.partFlags = flags;
  content.partCount = count;
  return true;
}

// A model load that failed or was cancelled: both arenas go, then the mapping, and the
// outcome says which of the two it was.
void abandonLoad(Document* document) {
  // Reads the union as a model, which relies on runLoadJob having zeroed the content: an arena not
  // yet created is null here. The pointers are cleared so that documentDestroy does not destroy
  // the document arena a second time.
  arenaDestroy(document->arena);
  document->arena = nullptr;
  arenaDestroy(document->content.model.model.modelArena);
  document->content.model.model.modelArena = nullptr;
  inflatedFree(&document->inflated);
  mappedFileClose(&document->file);
  document->outcome = document->cancelled.load() ? load_outcome::cancelled : load_outcome::failed;
}
}  // namespace

Document* documentCreate(const char16_t* path, const ModelHooks* hooks, DocumentCompletion completion, void* owner) {
  uint64_t length = 0;
  while (path[length]) ++length;
  Document* document = static_cast<Document*>(processAllocateZeroed(sizeof(Document)));
  char16_t* copy = static_cast<char16_t*>(processAllocate((length + 1) * sizeof(char16_t)));
  if (!document || !copy) {
    processFree(document);
    processFree(copy);
    return nullptr;
  }
  // Zeroed bytes alone do not begin the lifetime of the atomic members; the explicit destructor
  // call in documentDestroy is the counterpart.
  new (document) Document{};
  byteCopy(copy, path, (length + 1) * sizeof(char16_t));
  document->path = copy;
  document->hooks = hooks;
  document->completion = completion;
  document->owner = owner;
  // The sink keeps the document's address, so the record must stay where it was allocated.
  formattingSinkInit(&document->sink.formatting, document, collectFromSink);
  return document;
}

void documentDestroy(Document* document) {
  if (!document) return;
  // The class tells which union member is live. After a failed load it is still nothing, and
  // abandonLoad has already released the arenas.
  if (document->documentClass == document_class::model) {
    ModelContent& content = document->content.model;
    if (content.rendererModel && document->hooks && document->hooks->releaseModel)
      document->hooks->releaseModel(document->hooks->context, content.rendererModel);
    arenaDestroy(content.model.modelArena);
  } else if (document->documentClass == document_class::image) {
    imageFree(&document->content.image);
  }
  arenaDestroy(document->arena);
  inflatedFree(&document->inflated);
  mappedFileClose(&document->file);
  processFree(document->diagnosticsText.data);
  processFree(document->path);
  document->~Document();
  processFree(document);
}

void runLoadJob(Document* document) {
  DiagnosticSink* sink = &document->sink.formatting.head;
  byteFill(&document->content, 0, sizeof document->content);
  document->arena = nullptr;
  // Fails directly, without abandonLoad, so the outcome is failed even when cancellation was
  // requested.
  if (!mappedFileOpen(&document->file, document->path, sink)) {
    document->outcome = load_outcome::failed;
    return;
  }
  const uint8_t* view = document->file.view;
  uint64_t size = document->file.size;
  // A gzip member is inflated first, and its content is then read as if it were the file:
  // detection, the readers and the line numbers all see the inflated text.
  if (isGzipMember(view, size)) {
    if (!gzipInflate(view, size, platformProcessHeap(), inflateSizeCap, sink, &document->inflated)) {
      abandonLoad(document);
      return;
    }
    view = document->inflated.data;
    size = document->inflated.size;
  }
  const uint8_t* end = view ? view + size : nullptr;
  // Must precede the readers: the positions they report become line numbers by counting from this
  // start.
  formattingSinkSetText(&document->sink.formatting, view, end);

  // False means either that no image kind was detected or that the decoder rejected the data; both
  // fall through to the model attempt.
  if (loadImage(&document->content.image, view, end, sink)) {
    document->documentClass = document_class::image;
    document->outcome = load_outcome::loaded;
    return;
  }
  // A rejected image may have left its first bytes behind: the model starts from zero.
  byteFill(&document->content, 0, sizeof document->content);
  document->arena = arenaCreate();
  if (!document->arena) {
    report(sink, diag::outOfMemory);
    abandonLoad(document);
    return;
  }
  // The content counts as the whole file: a gzip file inflating to 5000 bytes passes 5000 for both
  // sizes.
  ModelKind kind = detectModelKind(view, size, size);
  if (kind == model_kind::none) {
    abandonLoad(document);
    return;
  }
  const ModelHooks* hooks = document->hooks;
  // Gets the hooks' context and not the document, so abandoning this load does not have to wait
  // for it.
  if (hooks && hooks->prepareDevice) platformQueueWork(hooks->prepareDevice, hooks->context, false);
  if (!loadModel(&document->content.model.model, kind, view, end, document->arena, sink, document->path) ||
      !prepareParts(document, sink)) {
    abandonLoad(document);
    return;
  }
  document->documentClass = document_class::model;
  document->outcome = load_outcome::loaded;
}

void runLoadJobWorkItem(void* context) {
  Document* document = static_cast<Document*>(context);
  runLoadJob(document);
  // Runs whatever the outcome was. The document is not touched afterwards, since its owner may now
  // destroy it.
  if (document->completion) document->completion(document->owner, document);
}

// Finished text is copied before returning, so the sender may free its buffer at once. Any other
// code stores its argument, cut to 32 bits, as progress. Text arriving after a cancellation is
// still kept; only the answer changes to 0.
uint64_t collectDiagnostic(Document* document, uint32_t code, uint64_t argument) {
  if (code == diag::finishedText) {
    const char16_t* text = reinterpret_cast<const char16_t*>(uintptr_t(argument));
    if (text) {
      takeSpinLock(&document->textLock);
      appendLine(document, text);
      releaseSpinLock(&document->textLock);
    }
  } else {
    document->progress.exchange(uint32_t(argument));
  }
  return document->cancelled.load() ? 0 : 1;
}

// With "ab" stored, usedBytes is 10 and the length is 10 / 2 - 1 = 4, CR and LF included. The
// pointer leads into the growing array, so a later message can invalidate it.
const char16_t* documentText(const Document* document, uint64_t* units) {
  uint64_t used = document->diagnosticsText.usedBytes;
  *units = used ? used / sizeof(char16_t) - 1 : 0;
  return used ? reinterpret_cast<const char16_t*>(document->diagnosticsText.data) : u"";
}
