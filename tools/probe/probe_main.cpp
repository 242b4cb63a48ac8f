// plimm-probe: runs the viewer's load job on one file and prints what the viewer would show,
// or checks many files and folders in one run (batch.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "foundation/platform.h"
#include "loading/document.h"
#include "tools/probe/batch.h"
#include "tools/probe/folder_walk.h"
#include "tools/probe/probe_report.h"
#include "tools/probe/probe_summary.h"

namespace {
// The same text serves two cases in probe(): --help prints it to standard output with status 0,
// bad usage prints it to standard error with status 2. An option changed in parseOptions has to be
// changed here too.
const char usage[] =
    "usage: plimm-probe [--json] FILE\n"
    "       plimm-probe [--json] --page N --out OUTPUT FILE\n"
    "       plimm-probe [--json] --render OUTPUT.bmp [--size WxH] FILE\n"
    "       plimm-probe [--json] [-r] [-j N] [--verbose] PATH...\n"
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
    "                   (what detection answers for the file's content; for a gzip file, for\n"
    "                   the content it inflates to, with \"compressed\":true), \"diagnostics\"\n"
    "                   (the message lines, without the success line), and the fields of the format:\n"
    "                   \"pages\" for images; \"parts\", \"nodes\", \"vertices\", \"triangles\",\n"
    "                   \"bounds\", \"tree\", \"textures\" for models, as far as their readers give them\n"
    "  --page N --out OUTPUT\n"
    "                   write page N (from 0) of a loaded image as PAM (.pam) or 32-bit BMP (.bmp)\n"
    "  --render OUTPUT.bmp [--size WxH]\n"
    "                   render a loaded model off-screen into a 32-bit BMP (Windows build;\n"
    "                   default size 512x512)\n"
    "  --help           this text\n"
    "\n"
    "Several files, or a folder (the files in it, in sorted order), are checked in one run, one\n"
    "line per file in the order given, whatever the number of workers:\n"
    "  \"PATH: loaded\", \"PATH: loaded, 3 warnings\", \"PATH: failed: FIRST ERROR LINE\" or\n"
    "  \"PATH: not recognised\", then a closing line that counts them. A folder that cannot be\n"
    "  read, an unreadable file and a special file (FIFO, device, socket) fail with the reason.\n"
    "  -r               also the files in the folders below, never following a link out of the\n"
    "                   folder given (linked folders are not entered)\n"
    "  -j N             N workers, at most N files loaded at once (default: the processor count)\n"
    "  --verbose        every diagnostic line of a file, indented, under its line\n"
    "  --json           one JSON object per line: \"path\", then the fields above; the closing\n"
    "                   line goes to standard error\n"
    "  A progress bar is drawn on standard error when it is a terminal. Ctrl+C stops the run\n"
    "  and prints what is known so far.\n"
    "\n"
    "Exit status: 0 loaded (and the page or picture written; for several files: every file\n"
    "loaded), 1 not loaded (failed, cancelled, unrecognised) or the page or picture could not be\n"
    "written, 2 bad usage or an unreadable argument.\n";

// The flags page and size record that an option was given, which the values cannot show: page 0 is
// a valid page, and width and height hold 512 even without --size.
struct Options {
  bool json = false;
  bool help = false;
  bool page = false;
  uint32_t pageNumber = 0;
  std::string out;
  std::string render;
  bool size = false;
  uint32_t width = 512;
  uint32_t height = 512;
  bool recursive = false;
  bool verbose = false;
  uint32_t workers = 0;  // 0: the processor count
  std::vector<std::string> paths;
};

// Accepts decimal digits only, so "+5", " 5" and "" are refused. The limit of nine digits keeps
// the largest value at 999999999, which fits 32 bits, so the loop needs no overflow test. "512"
// builds up as 5, 51, 512. On failure *value is left as it was.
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

// "640x480" splits at index 3 into "640" and "480". "640x" fails on the empty second half and
// "1x2x3" on the x left in "2x3". The zero and 16384 limits are tested after both halves parse, so
// a refused size may already have changed *width and *height; parseOptions gives up at that point.
bool parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) && *width &&
         *height && *width <= 16384 && *height <= 16384;
}

// Zero is refused here, which leaves 0 in Options::workers free to mean that -j was not given.
bool parseWorkers(const std::string& text, uint32_t* workers) {
  return parseNumber(text, workers) && *workers >= 1 && *workers <= maxBatchWorkers;
}

// False on bad usage.
bool parseOptions(const std::vector<std::string>& arguments, Options* options) {
  // An option that needs a value but comes last matches none of the value branches and falls to
  // the '-' test, which refuses it. The value itself is taken as it stands, even when it begins
  // with '-': "--out --json" names an output file called "--json".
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
      options->size = true;
      if (!parseSize(arguments[++i], &options->width, &options->height)) return false;
    } else if (a == "-r" || a == "--recursive") {
      options->recursive = true;
    } else if (a == "--verbose" || a == "-v") {
      options->verbose = true;
    } else if (a == "-j" && hasValue) {
      if (!parseWorkers(arguments[++i], &options->workers)) return false;
    } else if (a.size() > 2 && a.compare(0, 2, "-j") == 0) {
      // The joined form: "-j8" passes "8" on, and "-jx" is bad usage.
      if (!parseWorkers(a.substr(2), &options->workers)) return false;
    } else if (a == "--") {
      // This inner loop uses up the remaining arguments, so a file whose name begins with '-' can
      // be given after "--", and the outer loop ends with it.
      for (++i; i < arguments.size(); ++i) options->paths.push_back(arguments[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" has size 1, does not come here and is taken as a path.
      return false;
    } else {
      options->paths.push_back(a);
    }
  }
  // Help needs no path, so it returns before the path checks. A malformed option anywhere on the
  // line has already returned false by now.
  if (options->help) return true;
  // isBatch and probeOneFile read paths[0] without a test of their own and rely on this one.
  if (options->paths.empty()) return false;
  for (const std::string& path : options->paths)
    if (path.empty() || pathFromArgument(path).empty()) return false;
  if (options->page != !options->out.empty()) return false;  // --page and --out go together
  if (options->page && !options->render.empty()) return false;
  return true;
}

// One FILE keeps the output of a single load; several paths or a folder are a batch.
bool isBatch(const Options& options) {
  // Needs at least one path. A single folder counts as a batch even when it holds one file or
  // none.
  return options.paths.size() > 1 || pathIsFolder(pathFromArgument(options.paths[0]));
}

// The load runs as a work item on a worker, exactly as the viewer queues it.
// The probe has no renderer: no model hooks, only the completion, whose owner is the waiting
// runLoad's flag under the platform's monitor. (std::atomic's wait could miss the wake-up in
// the Windows build and sleep for ever.)
struct LoadWait {
  // Lives on runLoad's stack. The monitor guards done, which is written and read only while the
  // monitor is held.
  PlatformMonitor* monitor;
  bool done = false;
};

// Called when the load job has ended. Setting done and waking inside the monitor means the waiter
// cannot test done, miss the wake-up and then sleep. Leaving the monitor is the last use of wait,
// because runLoad may return and end its lifetime soon after.
void loadFinished(void* owner, Document*) {
  LoadWait* wait = static_cast<LoadWait*>(owner);
  platformMonitorEnter(wait->monitor);
  wait->done = true;
  platformMonitorWakeAll(wait->monitor);
  platformMonitorLeave(wait->monitor);
}

// Blocks until the load has ended. Returns null when the monitor or the document cannot be
// created; otherwise the caller owns the document, loaded or failed, and must pass it to
// documentDestroy.
Document* runLoad(const std::u16string& path) {
  LoadWait wait{platformMonitorCreate()};
  if (!wait.monitor) return nullptr;
  Document* document = documentCreate(path.c_str(), nullptr, loadFinished, &wait);
  if (document) {
    // If the job cannot be queued it runs here on the calling thread, before the monitor is
    // entered. loadFinished has then set done by the time the loop tests it, and the loop does not
    // sleep.
    if (!platformQueueWork(runLoadJobWorkItem, document, true)) runLoadJobWorkItem(document);
    // Sleep until the job ends: a spinning waiter would take a core from the load itself.
    platformMonitorEnter(wait.monitor);
    while (!wait.done) platformMonitorWait(wait.monitor, platformWaitForever);
    platformMonitorLeave(wait.monitor);
  }
  // Only destroyed after done was seen under the monitor, or when no document was created and so
  // no job was started.
  platformMonitorDestroy(wait.monitor);
  return document;
}

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Prints the report first, then writes the page or picture if one was asked for. The status starts
// from the load's outcome and is replaced by the result of that second step, so a file that loaded
// still gives 1 when its page cannot be written.
int probeOneFile(const Options& options) {
  Document* document = runLoad(pathFromArgument(options.paths[0]));
  if (!document) {
    std::fputs("plimm-probe: out of memory\n", stderr);
    return 1;
  }
  bool loaded = document->outcome == load_outcome::loaded;
  std::vector<std::string> lines = diagnosticLines(document);
  if (options.json) {
    // Only the JSON form shows the kinds, and finding them may mean opening and inflating the file
    // again, so the text form skips it.
    DetectedKinds kinds = detectedKinds(document);
    JsonWriter json;
    json.beginObject();
    writeLoadFields(json, document, lines, kinds);
    json.endObject();
    writeOut(json.text() + "\n");
  } else {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (loaded) text += "file loaded successfully\n";
    writeOut(text);
  }
  // Pushes the report out before the steps below can write their messages to standard error.
  std::fflush(stdout);
  int status = loaded ? 0 : 1;
  if (loaded && options.page) {
    // The class is tested before content is read, since an image and a model use different members
    // of it.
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
  // Comes last because the page and the render read the document's content and its file view.
  documentDestroy(document);
  return status;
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
  if (!isBatch(options)) return probeOneFile(options);
  // Tests the size flag rather than width and height, which are never zero at this point.
  if (options.page || !options.render.empty() || options.size) {  // one file's options
    std::fputs(usage, stderr);
    return 2;
  }
  BatchOptions batch;
  batch.json = options.json;
  batch.verbose = options.verbose;
  batch.recursive = options.recursive;
  // A count given with -j was already held to the limit by parseWorkers, but the processor count
  // was not, so the clamp on the next line is for machines with more processors than
  // maxBatchWorkers.
  batch.workers = options.workers ? options.workers : platformProcessorCount();
  if (batch.workers > maxBatchWorkers) batch.workers = maxBatchWorkers;
  return runBatch(batch, options.paths);
}
}  // namespace

#ifdef _WIN32
// Takes the arguments as UTF-16 and turns them into UTF-8, the form pathFromArgument expects on
// Windows. The cast to char16_t relies on wchar_t being 16 bits wide there.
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
// Starts at argv + 1 to leave out the program's name. The bytes are passed on unconverted, so a
// file name that is not valid UTF-8 reaches pathFromArgument intact.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return probe(arguments);
}
#endif
