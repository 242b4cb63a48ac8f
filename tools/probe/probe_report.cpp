/*
 * Turns a finished load into what the probe prints. The document's text is cut into lines, each
 * line can be given a severity from its prefix, and detection is run on the file's content,
 * inflated first when it is gzip. writeLoadFields then joins the outcome, those lines and the
 * detected kinds into JSON and hands over to the summary function for the image or model kind. The
 * document is only read here; whatever is mapped or inflated in addition is released before
 * returning.
 */
#include "tools/probe/probe_report.h"
#include "foundation/mapped_file.h"
#include "foundation/platform.h"
#ifndef _WIN32
#include "foundation/posix_text.h"
#endif
#include "loading/detect.h"
#include "tools/probe/probe_summary.h"

// One unit per byte is enough room, since UTF-8 never needs more UTF-16 units than it has bytes:
// one byte gives one unit, four bytes give two. The string is then cut to the count returned, and
// parseOptions refuses an argument for which that is 0.
std::u16string pathFromArgument(const std::string& argument) {
  std::u16string wide(argument.size() + 1, u'\0');
#ifdef _WIN32
  uint32_t n = platformMultiByteToWide(65001, argument.data(), uint32_t(argument.size()), wide.data(),
                                       uint32_t(wide.size()));
#else
  // A Linux file name is bytes: one that is not valid UTF-8 is still opened by those bytes.
  uint32_t n = posixPathFromBytes(argument.data(), uint32_t(argument.size()), wide.data(), uint32_t(wide.size()));
#endif
  wide.resize(n);
  return wide;
}

std::vector<std::string> diagnosticLines(const Document* document) {
  uint64_t units = 0;
  const char16_t* text = documentText(document, &units);
  std::vector<std::string> lines;
  uint64_t start = 0;
  for (uint64_t i = 0; i < units; ++i) {
    if (text[i] != u'\n') continue;
    // For "a\r\nb" the LF is at 2 and the CR at 1, so the line is "a" and the next starts at 3.
    // The test i > start keeps an LF at the very beginning from reading text[-1].
    uint64_t end = i > start && text[i - 1] == u'\r' ? i - 1 : i;
    std::string line;
    appendUtf8(line, text + start, end - start);
    lines.push_back(line);
    start = i + 1;
  }
  // Keeps a last line that has no LF. Text that ends in LF adds no empty line here.
  if (start < units) {
    std::string line;
    appendUtf8(line, text + start, units - start);
    lines.push_back(line);
  }
  return lines;
}

ShownSeverity shownSeverity(const std::string& line) {
  // A prefix is a few words before the first colon, VRML's with " (line N)" after them.
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 48) return ShownSeverity::error;
  size_t end = colon;
  size_t parenthesis = line.find(" (line ");
  if (parenthesis != std::string::npos && parenthesis < colon) end = parenthesis;
  for (size_t i = 0; i < end; ++i) {
    char c = line[i];
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
    // Punctuation before the colon means the text is no prefix but a plain message, which counts
    // as an error.
    if (!word) return ShownSeverity::error;
  }
  size_t space = line.rfind(' ', end - 1);
  size_t first = space == std::string::npos ? 0 : space + 1;
  std::string tail = line.substr(first, end - first);  // the last word: "warning", "Error", "info"
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (tail == "warning") return ShownSeverity::warning;
  if (tail == "error") return ShownSeverity::error;
  return ShownSeverity::info;
}

// A loaded file is still mapped (and a compressed one still inflated); a failed one is
// mapped and inflated again.
DetectedKinds detectedKinds(const Document* document) {
  DetectedKinds kinds;
  MappedFile own{};
  const MappedFile* file = &document->file;
  if (!file->view) {
    if (!mappedFileOpen(&own, document->path, nullptr)) return kinds;
    file = &own;
  }
  const uint8_t* bytes = file->view;
  uint64_t size = file->size;
  InflatedBytes inflated{};
  if (isGzipMember(bytes, size)) {
    kinds.compressed = true;
    // Reuses the content the document still holds inflated; only without it is the file inflated
    // here.
    if (document->inflated.data) {
      bytes = document->inflated.data;
      size = document->inflated.size;
    } else if (gzipInflate(bytes, size, platformProcessHeap(), inflateSizeCap, nullptr, &inflated)) {
      bytes = inflated.data;
      size = inflated.size;
    } else {
      // When inflating fails, detection gets an empty range instead of the gzip bytes, and
      // compressed stays true.
      bytes = nullptr;
      size = 0;
    }
  }
  kinds.image = detectImageKind(bytes, size, size);
  kinds.model = detectModelKind(bytes, size, size);
  // Both calls are made whether or not anything was opened or inflated, which is why the two
  // structs start zeroed. They must follow detection, which reads the bytes they release.
  inflatedFree(&inflated);
  mappedFileClose(&own);
  return kinds;
}

// Adds keys to an object the caller has begun and will end, so a caller can put fields of its own
// before them.
void writeLoadFields(JsonWriter& json, const Document* document, const std::vector<std::string>& lines,
                     const DetectedKinds& kinds) {
  bool loaded = document->outcome == load_outcome::loaded;
  json.key("outcome");
  json.string(loaded ? "loaded" : "failed");
  json.key("class");
  json.string(document->documentClass == document_class::image   ? "image"
              : document->documentClass == document_class::model ? "model"
                                                                  : "none");
  json.key("imageKind");
  json.number(uint32_t(kinds.image));
  json.key("modelKind");
  json.number(int32_t(kinds.model));
  if (kinds.compressed) {  // only for gzip files, whose kinds are those of the inflated content
    json.key("compressed");
    json.boolean(true);
  }
  json.key("diagnostics");
  json.beginArray();
  for (const std::string& line : lines) json.string(line.c_str());
  json.endArray();
  if (document->documentClass == document_class::image) {
    summarizeImage(&document->content.image, json);
  } else if (document->documentClass == document_class::model) {
    const ModelRecord* model = &document->content.model.model;
    switch (model->kind) {
      case model_kind::asciiStl:
      case model_kind::binaryStl: summarizeStlModel(model, document->path, json); break;
      case model_kind::vrml1:
      case model_kind::vrml2: summarizeSceneModel(model, json); break;
      case model_kind::model3ds: summarize3dsModel(model, json); break;
    }
  }
}
