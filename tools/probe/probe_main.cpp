// plimm-probe: runs the viewer's load job on one file and prints what the viewer would show.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "foundation/mapped_file.h"
#include "foundation/platform.h"
#ifndef _WIN32
#include "foundation/posix_text.h"
#endif
#include "loading/detect.h"
#include "loading/document.h"
#include "tools/probe/probe_summary.h"

namespace {
const char usage[] =
    "usage: plimm-probe [--json] FILE\n"
    "       plimm-probe [--json] --page N --out OUTPUT FILE\n"
    "       plimm-probe [--json] --render OUTPUT.bmp [--size WxH] FILE\n"
    "\n"
    "Loads FILE exactly as the viewer does (content detection, the format's reader, every\n"
    "diagnostic through the message catalogue) and prints the result as UTF-8 with LF line ends.\n"
    "\n"
    "Without options: the diagnostics text as the viewer's diagnostics box holds it when the load\n"
    "has ended, one message per line in order, then the line \"file loaded successfully\" when\n"
    "the file loaded.\n"
    "\n"
    "  --json           print one JSON object instead: \"outcome\" (\"loaded\" or \"failed\"),\n"
    "                   \"class\" (\"image\", \"model\" or \"none\"), \"imageKind\" and \"modelKind\"\n"
    "                   (what detection answers for the file's content), \"diagnostics\" (the\n"
    "                   message lines, without the success line), and the fields of the format:\n"
    "                   \"pages\" for images; \"parts\", \"nodes\", \"vertices\", \"triangles\",\n"
    "                   \"bounds\", \"tree\", \"textures\" for models, as far as their readers give them\n"
    "  --page N --out OUTPUT\n"
    "                   write page N (from 0) of a loaded image as PAM (.pam) or 32-bit BMP (.bmp)\n"
    "  --render OUTPUT.bmp [--size WxH]\n"
    "                   render a loaded model off-screen into a 32-bit BMP (Windows build;\n"
    "                   default size 512x512)\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 loaded (and the page or picture written), 1 not loaded (failed, cancelled,\n"
    "unrecognised) or the page or picture could not be written, 2 bad usage or an unreadable\n"
    "argument.\n";

struct Options {
  bool json = false;
  bool help = false;
  bool page = false;
  uint32_t pageNumber = 0;
  std::string out;
  std::string render;
  uint32_t width = 512;
  uint32_t height = 512;
  std::u16string path;
  std::string pathUtf8;
};

std::u16string widenUtf8(const std::string& text) {
  std::u16string wide(text.size() + 1, u'\0');
#ifdef _WIN32
  uint32_t n = platformMultiByteToWide(65001, text.data(), uint32_t(text.size()), wide.data(),
                                       uint32_t(wide.size()));
#else
  // A Linux file name is bytes: one that is not valid UTF-8 is still opened by those bytes.
  uint32_t n = posixPathFromBytes(text.data(), uint32_t(text.size()), wide.data(), uint32_t(wide.size()));
#endif
  wide.resize(n);
  return wide;
}

bool parseNumber(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  *value = v;
  return true;
}

bool parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) && *width &&
         *height && *width <= 16384 && *height <= 16384;
}

// False on bad usage.
bool parseOptions(const std::vector<std::string>& arguments, Options* options) {
  bool haveFile = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    bool hasValue = i + 1 < arguments.size();
    if (a == "--help" || a == "-h") {
      options->help = true;
    } else if (a == "--json") {
      options->json = true;
    } else if (a == "--page" && hasValue) {
      options->page = true;
      if (!parseNumber(arguments[++i], &options->pageNumber)) return false;
    } else if (a == "--out" && hasValue) {
      options->out = arguments[++i];
    } else if (a == "--render" && hasValue) {
      options->render = arguments[++i];
    } else if (a == "--size" && hasValue) {
      if (!parseSize(arguments[++i], &options->width, &options->height)) return false;
    } else if (a == "--") {
      if (i + 2 != arguments.size() || haveFile) return false;
      options->pathUtf8 = arguments[++i];
      haveFile = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else if (!haveFile) {
      options->pathUtf8 = a;
      haveFile = true;
    } else {
      return false;
    }
  }
  if (options->help) return true;
  if (!haveFile || options->pathUtf8.empty()) return false;
  if (options->page != !options->out.empty()) return false;  // --page and --out go together
  if (options->page && !options->render.empty()) return false;
  options->path = widenUtf8(options->pathUtf8);
  return !options->path.empty();
}

// The load runs as a work item on a worker, exactly as the viewer queues it.
// The probe has no renderer: no model hooks, only the completion.
// The completion: the owner is the waiting runLoad's flag.
void loadFinished(void* owner, Document*) {
  std::atomic<int>* done = static_cast<std::atomic<int>*>(owner);
  done->store(1);
  done->notify_all();
}

Document* runLoad(const std::u16string& path) {
  std::atomic<int> done{0};
  Document* document = documentCreate(path.c_str(), nullptr, loadFinished, &done);
  if (!document) return nullptr;
  if (!platformQueueWork(runLoadJobWorkItem, document, true)) runLoadJobWorkItem(document);
  // Sleep until the job ends: a spinning waiter would take a core from the load itself.
  while (!done.load()) done.wait(0);
  return document;
}

// The diagnostics text split into its lines, CR LF removed.
std::vector<std::string> diagnosticLines(const Document* document) {
  uint64_t units = 0;
  const char16_t* text = documentText(document, &units);
  std::vector<std::string> lines;
  uint64_t start = 0;
  for (uint64_t i = 0; i < units; ++i) {
    if (text[i] != u'\n') continue;
    uint64_t end = i > start && text[i - 1] == u'\r' ? i - 1 : i;
    std::string line;
    appendUtf8(line, text + start, end - start);
    lines.push_back(line);
    start = i + 1;
  }
  if (start < units) {
    std::string line;
    appendUtf8(line, text + start, units - start);
    lines.push_back(line);
  }
  return lines;
}

// The kinds detection sees in the file, or in its inflated content when it is compressed.
void detectKinds(const std::u16string& path, ImageKind* image, ModelKind* model, bool* compressed) {
  MappedFile file{};
  *image = image_kind::none;
  *model = model_kind::none;
  *compressed = false;
  if (!mappedFileOpen(&file, path.c_str(), nullptr)) return;
  const uint8_t* bytes = file.view;
  uint64_t size = file.size;
  InflatedBytes inflated{};
  if (isGzipMember(bytes, size)) {
    *compressed = true;
    if (gzipInflate(bytes, size, platformProcessHeap(), inflateSizeCap, nullptr, &inflated)) {
      bytes = inflated.data;
      size = inflated.size;
    } else {
      bytes = nullptr;
      size = 0;
    }
  }
  *image = detectImageKind(bytes, size, size);
  *model = detectModelKind(bytes, size, size);
  inflatedFree(&inflated);
  mappedFileClose(&file);
}

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string jsonReport(const Document* document, const std::vector<std::string>& lines,
                       const std::u16string& path) {
  ImageKind imageKind;
  ModelKind modelKind;
  bool compressed;
  detectKinds(path, &imageKind, &modelKind, &compressed);
  bool loaded = document->outcome == load_outcome::loaded;
  JsonWriter json;
  json.beginObject();
  json.key("outcome");
  json.string(loaded ? "loaded" : "failed");
  json.key("class");
  json.string(document->documentClass == document_class::image   ? "image"
              : document->documentClass == document_class::model ? "model"
                                                                  : "none");
  json.key("imageKind");
  json.number(uint32_t(imageKind));
  json.key("modelKind");
  json.number(int32_t(modelKind));
  if (compressed) {  // only for gzip files, whose kinds are those of the inflated content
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
  json.endObject();
  return json.text() + "\n";
}

int probe(const std::vector<std::string>& arguments) {
  Options options;
  if (!parseOptions(arguments, &options)) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (options.help) {
    writeOut(usage);
    return 0;
  }
  Document* document = runLoad(options.path);
  if (!document) {
    std::fputs("plimm-probe: out of memory\n", stderr);
    return 1;
  }
  bool loaded = document->outcome == load_outcome::loaded;
  std::vector<std::string> lines = diagnosticLines(document);
  if (options.json) {
    writeOut(jsonReport(document, lines, options.path));
  } else {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (loaded) text += "file loaded successfully\n";
    writeOut(text);
  }
  std::fflush(stdout);
  int status = loaded ? 0 : 1;
  if (loaded && options.page) {
    if (document->documentClass != document_class::image) {
      std::fputs("plimm-probe: --page needs an image\n", stderr);
      status = 1;
    } else {
      status = writeImagePage(&document->content.image, options.pageNumber, options.out.c_str());
    }
  } else if (loaded && !options.render.empty()) {
    if (document->documentClass != document_class::model) {
      std::fputs("plimm-probe: --render needs a model\n", stderr);
      status = 1;
    } else {
      status = renderModelToBmp(document->path, &document->content.model.model, document->file.view,
                                options.render.c_str(), options.width, options.height);
    }
  }
  documentDestroy(document);
  return status;
}
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // LF stays LF
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string utf8;
    appendUtf8(utf8, reinterpret_cast<const char16_t*>(argv[i]), std::char_traits<wchar_t>::length(argv[i]));
    arguments.push_back(utf8);
  }
  return probe(arguments);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return probe(arguments);
}
#endif
