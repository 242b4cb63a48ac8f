/*
 * Finds and reads the files that Inline nodes name and keeps them for reuse during one load.
 * inlineLoaderStart puts the model itself at the bottom of a chain; beginInline then resolves a
 * URL against the folder of the file on top and hands out a known file or a newly read one. Each
 * file handed out must be given back through endInline, last one first, because the depth decides
 * which folder the next URL starts from. Paths, keys and records live in the parse arena, texts
 * and folder names in the document arena. False stops the load, while true with a null file means
 * left out.
 */
#include "mesh/vrml_inline.h"

#include "foundation/inflate.h"
#include "foundation/mapped_file.h"
#include "formats/vrml/vrml_codes.h"

namespace {
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

uint64_t lengthOf(const char16_t* text) {
  uint64_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Units up to and including the last separator.
uint64_t folderLength(const char16_t* path) {
  // "models/car.wrl" gives 7, and "car.wrl" gives 0, which means no folder.
  uint64_t keep = 0;
  for (uint64_t i = 0; path[i]; ++i)
    if (isSeparator(path[i])) keep = i + 1;
  return keep;
}
uint64_t folderLength(TextSlice name) {
  uint64_t keep = 0;
  for (uint64_t i = 0; i < name.length; ++i)
    if (name.bytes[i] == '\\' || name.bytes[i] == '/') keep = i + 1;
  return keep;
}

// The path as two paths of one file compare: '/' for every separator, "." segments dropped and
// ".." taking the segment before it away (a leading ".." stays), ASCII letters in lower case
// (the file systems the viewer meets ignore case).
char16_t* keyOf(const char16_t* path, Arena arena, DiagnosticSink* sink) {
  uint64_t n = lengthOf(path);
  // A segment is written at most once and with at most one separator, so the key is never longer
  // than the path.
  char16_t* key = allocateOf<char16_t>(arena, n + 1, sink);
  if (!key) return nullptr;
  uint64_t out = 0, kept = 0;  // kept: segments written that a ".." may take away
  for (uint64_t i = 0; i < n;) {
    uint64_t end = i;
    while (end < n && !isSeparator(path[end])) ++end;
    uint64_t length = end - i;
    bool last = end == n;
    if (length == 1 && path[i] == u'.' && out > 0) {
      // dropped
    } else if (length == 2 && path[i] == u'.' && path[i + 1] == u'.' && kept > 0) {
      // Cuts off the last segment by walking back to the separator before it. For "A\x\..\B.wrl"
      // the key is "a/x/" when the ".." comes, goes back to "a/" and ends as "a/b.wrl".
      out -= 1;  // the separator after the segment
      while (out > 0 && key[out - 1] != u'/') --out;
      --kept;
    } else {
      for (uint64_t k = i; k < end; ++k) {
        char16_t c = path[k];
        key[out++] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
      }
      if (!last) key[out++] = u'/';
      bool dots = length == 2 && path[i] == u'.' && path[i + 1] == u'.';
      // Neither ".." nor an empty segment counts, so a later ".." does not take it away: "../../a"
      // keeps both.
      if (length && !dots) ++kept;
    }
    i = last ? end : end + 1;
  }
  key[out] = 0;
  return key;
}

bool sameKey(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The bytes of two texts one after the other, in `arena`.
bool joinBytes(TextSlice a, TextSlice b, Arena arena, DiagnosticSink* sink, TextSlice* out) {
  // At least one byte is allocated, so the joined text has non-null bytes even when it is empty;
  // convertWorldInfo recognises an included file by that.
  char* joined = allocateOf<char>(arena, a.length + b.length ? a.length + b.length : 1, sink);
  if (!joined) return false;
  byteCopy(joined, a.bytes, a.length);
  byteCopy(joined + a.length, b.bytes, b.length);
  *out = TextSlice{joined, a.length + b.length};
  return true;
}

bool hasHeader(const uint8_t* text, uint64_t size, ModelKind dialect) {
  // The limit is 16 for both dialects, so a 2.0 text of just the 15 header characters is refused.
  if (size < 16) return false;
  if (dialect == model_kind::vrml2) return byteCompare(text, "#VRML V2.0 utf8", 15) == 0;
  return byteCompare(text, "#VRML V1.0 ascii", 16) == 0;
}

void enter(InlineLoader* loader, InlineFile* file) {
  report(loader->sink, diag::enterSource, argumentOf(&file->source));
  // Entry 0 is the model, so the first included file lands at 1. beginInline tests the depth limit
  // before it comes here.
  loader->chain[++loader->depth] = file;
}

// Reads the text of a new file (inflated when compressed) into the document arena. False: the
// load stops; true with a null text: left out, warned about.
bool readText(InlineLoader* loader, InlineFile* file, const CodedText* shown) {
  DiagnosticSink* sink = loader->sink;
  MappedFile mapped;
  uint32_t error = 0;
  if (!mappedFileOpenQuietly(&mapped, file->path, &error))
    return warn(sink, error == 2 || error == 3 ? vrml_code::inlineNotFound : vrml_code::inlineUnreadable,
                argumentOf(shown));
  const uint8_t* bytes = mapped.view;
  uint64_t size = mapped.size;
  // A compressed text shows its header only once it is inflated, so that one is tested further
  // down; a plain one is refused here, before it is copied.
  bool compressed = isGzipMember(bytes, size);
  if (!compressed && !hasHeader(bytes, size, loader->dialect)) {
    mappedFileClose(&mapped);
    return warn(sink, vrml_code::inlineOtherDialect, argumentOf(shown));
  }
  uint64_t room = loader->textBudget - loader->textBytes;
  // From here the messages are the file's own.
  report(sink, diag::enterSource, argumentOf(&file->source));
  bool ok = true;
  if (compressed) {
    InflatedBytes inflated;
    ok = gzipInflate(bytes, size, loader->documentArena, room, sink, &inflated);
    file->text = inflated.data;
    file->size = inflated.size;
  } else if (size > room) {
    ok = fail(sink, vrml_code::inlinesTooLarge);
  } else {
    uint8_t* copy = allocateOf<uint8_t>(loader->documentArena, size, sink);
    ok = copy != nullptr;
    if (ok) byteCopy(copy, bytes, size);
    file->text = copy;
    file->size = size;
  }
  report(sink, diag::leaveSource, argumentOf(&file->source));
  mappedFileClose(&mapped);
  if (!ok) return false;
  if (!hasHeader(file->text, file->size, loader->dialect)) {
    // The null text is the sign by which beginInline leaves the file out. The budget is not
    // charged for it.
    file->text = nullptr;
    return warn(sink, vrml_code::inlineOtherDialect, argumentOf(shown));
  }
  loader->textBytes += file->size;
  file->source.textStart = file->text;
  file->source.textEnd = file->text + file->size;
  return true;
}
}  // namespace

bool isRelativeFileName(const char* bytes, uint64_t length) {
  // A colon at any place is refused, which covers drive letters and URLs with a scheme; ".."
  // segments pass.
  if (length == 0 || bytes[0] == '/' || bytes[0] == '\\') return false;
  for (uint64_t i = 0; i < length; ++i)
    if (bytes[i] == ':') return false;
  return true;
}

bool textureNameFromFolder(TextSlice folder, TextSlice name, Arena arena, DiagnosticSink* sink, TextSlice* out) {
  // The folder "parts/" and the name "wood.png" give "parts/wood.png"; a name that is not relative
  // passes unchanged.
  if (folder.length == 0 || !isRelativeFileName(name.bytes, name.length)) {
    *out = name;
    return true;
  }
  return joinBytes(folder, name, arena, sink, out);
}

bool inlineLoaderStart(InlineLoader* loader, const char16_t* path, ModelKind dialect, Arena documentArena,
                       Arena parseArena, DiagnosticSink* sink) {
  *loader = InlineLoader{};
  loader->documentArena = documentArena;
  loader->parseArena = parseArena;
  loader->sink = sink;
  loader->dialect = dialect;
  loader->codePage = dialect == model_kind::vrml2 ? 65001 : 0;
  loader->textBudget = inlineTextBudget;
  loader->chain[0] = &loader->root;
  // Without a path root.path stays null, and beginInline then leaves each Inline out without a
  // message.
  if (!path) return true;
  loader->root.path = const_cast<char16_t*>(path);
  loader->root.key = keyOf(path, parseArena, sink);
  loader->root.folder = TextSlice{"", 0};
  return loader->root.key != nullptr;
}

bool beginInline(InlineLoader* loader, TextSlice url, InlineFile** file) {
  *file = nullptr;
  if (!loader->root.path) return true;
  DiagnosticSink* sink = loader->sink;
  Arena arena = loader->parseArena;
  // The cut at 0xFFFF bytes is for the messages only; the path below is made from the whole URL.
  const CodedText shown{reinterpret_cast<const uint8_t*>(url.bytes), uint32_t(url.length > 0xFFFF ? 0xFFFF : url.length),
                        loader->codePage};
  if (!isRelativeFileName(url.bytes, url.length)) return warn(sink, vrml_code::inlineNotRelative, argumentOf(&shown));
  if (loader->depth >= inlineDepthLimit) return warn(sink, vrml_code::inlineTooDeep, argumentOf(&shown));

  const InlineFile* parent = loader->chain[loader->depth];
  uint64_t folder = folderLength(parent->path);
  char16_t* path = allocateOf<char16_t>(arena, folder + url.length + 1, sink);
  if (!path) return false;
  byteCopy(path, parent->path, folder * sizeof(char16_t));
  uint32_t units = platformMultiByteToWide(loader->codePage, url.bytes, uint32_t(url.length), path + folder,
                                           uint32_t(url.length));
  path[folder + units] = 0;
  char16_t* key = keyOf(path, arena, sink);
  if (!key) return false;
  // This must come before the search below: an included file on the chain is also in `files`, so
  // the search would hand it out again inside itself. Starting at 0 takes in the model too.
  for (uint32_t i = 0; i <= loader->depth; ++i)
    if (sameKey(loader->chain[i]->key, key)) return warn(sink, vrml_code::inlineCycle, argumentOf(&shown));

  for (uint64_t i = 0; i < loader->files.usedBytes / sizeof(InlineFile*); ++i) {
    InlineFile* known = loadPacked<InlineFile*>(loader->files.data + i * sizeof(InlineFile*));
    if (sameKey(known->key, key)) {
      enter(loader, known);
      *file = known;
      return true;
    }
  }

  InlineFile* made = allocateOf<InlineFile>(arena, 1, sink);
  if (!made) return false;
  *made = InlineFile{};
  made->path = path;
  made->key = key;
  TextSlice name;
  // Both names start from the model's folder: under the parent folder "parts/", the URL
  // "wheels/front.wrl" gives the folder "parts/wheels/".
  if (!joinBytes(parent->folder, TextSlice{url.bytes, folderLength(url)}, loader->documentArena, sink, &made->folder) ||
      !joinBytes(parent->folder, url, loader->documentArena, sink, &name))
    return false;
  made->source.name = CodedText{reinterpret_cast<const uint8_t*>(name.bytes),
                                uint32_t(name.length > 0xFFFF ? 0xFFFF : name.length), loader->codePage};
  if (!readText(loader, made, &shown)) return false;
  // The file is not added to `files`, so a later Inline of it tries to read it again.
  if (!made->text) return true;  // left out
  if (!growArrayAppend(&loader->files, &made, sizeof made, arena, sink)) return false;
  enter(loader, made);
  *file = made;
  return true;
}

void endInline(InlineLoader* loader, InlineFile* file) {
  report(loader->sink, diag::leaveSource, argumentOf(&file->source));
  --loader->depth;
}
