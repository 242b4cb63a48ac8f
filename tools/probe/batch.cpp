#include "tools/probe/batch.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "foundation/platform.h"
#include "loading/document.h"
#include "tools/probe/console.h"
#include "tools/probe/folder_walk.h"
#include "tools/probe/probe_report.h"

namespace {
// What a special file gets instead of being opened: ERROR_OPEN_FAILED, "The system cannot open
// the device or file specified."
constexpr uint32_t specialFileError = 110;

enum class Verdict : uint8_t { loaded, failed, unrecognised, cancelled };

// One file of the run, from the walk that found it to the line printed for it.
struct Item {
  std::u16string path;  // as the loader opens it
  std::string shown;    // as printed
  uint64_t size = 0;
  uint32_t openError = 0;  // non-zero: fails with this Win32 error without being opened
  // Written by the worker before `done`; read by the printer after it.
  bool done = false;
  Verdict verdict = Verdict::failed;
  bool warned = false;
  std::string text;
};

struct Batch {
  BatchOptions options;
  std::vector<std::string> arguments;
  PlatformMonitor* monitor = nullptr;
  // Everything below is guarded by the monitor. items.front() is item number `printed`; an
  // element keeps its address while others are added and printed ones leave the front.
  std::deque<Item> items;
  uint64_t printed = 0;
  uint64_t found = 0;
  uint64_t taken = 0;
  uint64_t finished = 0;
  uint64_t foundBytes = 0;
  uint64_t finishedBytes = 0;
  // Workers stay at most this many files ahead of the printer, so that the lines waiting for a
  // slow file before them stay few.
  uint64_t window = 0;
  bool walkDone = false;
  bool stopping = false;
  uint32_t activeWorkers = 0;
  std::vector<Document*> running;  // per worker: the document it loads, for Ctrl+C
};

struct Worker {
  Batch* batch;
  uint32_t slot;
};

// ---- the walk ----

void addItem(Batch& batch, std::u16string path, std::string shown, EntryType type, uint64_t size,
             uint32_t openError) {
  Item item;
  item.path = std::move(path);
  item.shown = std::move(shown);
  item.size = size;
  item.openError = openError ? openError : type == EntryType::special ? specialFileError : 0;
  platformMonitorEnter(batch.monitor);
  batch.items.push_back(std::move(item));
  ++batch.found;
  batch.foundBytes += size;
  platformMonitorWakeAll(batch.monitor);
  platformMonitorLeave(batch.monitor);
}

bool stopping(Batch& batch) {
  platformMonitorEnter(batch.monitor);
  bool stop = batch.stopping;
  platformMonitorLeave(batch.monitor);
  return stop;
}

template <class Text, class Unit>
Text joined(const Text& folder, const Text& name, Unit separator) {
  if (folder.empty()) return name;
  Unit last = folder.back();
  if (last == separator || last == Unit('/')) return folder + name;
  return folder + separator + name;
}

struct Level {
  std::u16string path;
  std::string shown;
  std::vector<FolderEntry> entries;
  size_t next = 0;
};

// Lists a folder in sorted order onto the stack; a folder that cannot be read becomes an item
// that fails with the reason.
void enterFolder(Batch& batch, std::vector<Level>& stack, std::u16string path, std::string shown) {
  Level level;
  uint32_t error = 0;
  if (!listFolder(path, &level.entries, &error)) {
    addItem(batch, std::move(path), std::move(shown), EntryType::folder, 0, error);
    return;
  }
  std::sort(level.entries.begin(), level.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  level.path = std::move(path);
  level.shown = std::move(shown);
  stack.push_back(std::move(level));
}

// The files of a folder in sorted order, with -r the folders below at their place in it
// (depth first, an explicit stack instead of recursion). Links are followed only to files
// inside the folder given; linked folders are never entered, so the walk cannot loop.
void walkFolder(Batch& batch, const std::u16string& path, const std::string& shown) {
  std::u16string root = resolvedPath(path);
  std::vector<Level> stack;
  enterFolder(batch, stack, path, shown);
  while (!stack.empty() && !stopping(batch)) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const FolderEntry& entry = level.entries[level.next++];
    std::u16string childPath = joined(level.path, entry.wideName, pathSeparator);
    std::string childShown = joined(level.shown, entry.name, shownPathSeparator);
    EntryType type = entry.type;
    uint64_t size = entry.size;
    if (entry.link) {
      std::u16string target = resolvedPath(childPath);
      if (!target.empty()) {
        if (root.empty() || !pathIsInside(target, root)) continue;  // leads out of the tree
        type = pathType(childPath, &size);
        if (type == EntryType::folder) continue;
      }  // a dangling link stays "missing": its load says why
    }
    if (type == EntryType::folder) {
      if (batch.options.recursive) enterFolder(batch, stack, std::move(childPath), std::move(childShown));
      continue;
    }
    addItem(batch, std::move(childPath), std::move(childShown), type, size, 0);
  }
}

void walk(void* context) {
  Batch& batch = *static_cast<Batch*>(context);
  for (const std::string& argument : batch.arguments) {
    if (stopping(batch)) break;
    std::u16string path = pathFromArgument(argument);
    uint64_t size = 0;
    EntryType type = pathType(path, &size);
    if (type == EntryType::folder) {
      walkFolder(batch, path, argument);
    } else {
      addItem(batch, std::move(path), argument, type, size, 0);
    }
  }
  platformMonitorEnter(batch.monitor);
  batch.walkDone = true;
  platformMonitorWakeAll(batch.monitor);
  platformMonitorLeave(batch.monitor);
}

// ---- one file ----

std::string withoutTrailingBlanks(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(0, end);
}

// The verdict and the text printed for a finished load.
void describe(const BatchOptions& options, Item& item, const Document* document) {
  DetectedKinds kinds;
  if (!item.openError) kinds = detectedKinds(document);  // a special file is never opened
  if (document->outcome == load_outcome::cancelled) {
    item.verdict = Verdict::cancelled;
    return;
  }
  std::vector<std::string> lines = diagnosticLines(document);
  uint32_t warnings = 0;
  const std::string* firstError = nullptr;
  for (const std::string& line : lines) {
    ShownSeverity severity = shownSeverity(line);
    if (severity == ShownSeverity::warning) ++warnings;
    if (severity == ShownSeverity::error && !firstError) firstError = &line;
  }
  if (document->outcome == load_outcome::loaded) {
    item.verdict = Verdict::loaded;
    item.warned = warnings > 0;
  } else {
    bool recognised = kinds.image != image_kind::none || kinds.model != model_kind::none;
    item.verdict = lines.empty() && !recognised ? Verdict::unrecognised : Verdict::failed;
  }
  if (options.json) {
    JsonWriter json;
    json.beginObject();
    json.key("path");
    json.string(item.shown.c_str());
    writeLoadFields(json, document, lines, kinds);
    json.endObject();
    item.text = json.text() + "\n";
    return;
  }
  std::string& text = item.text;
  text = item.shown;
  switch (item.verdict) {
    case Verdict::loaded:
      text += ": loaded";
      if (warnings) text += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
      break;
    case Verdict::unrecognised: text += ": not recognised"; break;
    default: {
      text += ": failed";
      const std::string* reason = firstError ? firstError : lines.empty() ? nullptr : &lines.front();
      if (reason) text += ": " + withoutTrailingBlanks(*reason);
    }
  }
  text += '\n';
  if (options.verbose)
    for (const std::string& line : lines) text += "  " + line + "\n";
}

void check(Worker& worker, Item& item) {
  Batch& batch = *worker.batch;
  Document* document = documentCreate(item.path.c_str(), nullptr, nullptr, nullptr);
  if (!document) {
    item.verdict = Verdict::failed;
    if (batch.options.json) {
      JsonWriter json;
      json.beginObject();
      json.key("path");
      json.string(item.shown.c_str());
      json.key("outcome");
      json.string("failed");
      json.endObject();
      item.text = json.text() + "\n";
    } else {
      item.text = item.shown + ": failed: out of memory\n";
    }
    return;
  }
  if (item.openError) {
    // Told through the document's own sink, so that the text is the catalogue's, as for a file
    // that the load job could not open.
    report(&document->sink.formatting.head, diag::windowsError, item.openError);
    document->outcome = load_outcome::failed;
  } else {
    platformMonitorEnter(batch.monitor);
    batch.running[worker.slot] = document;
    if (batch.stopping) document->cancelled.store(1);
    platformMonitorLeave(batch.monitor);
    runLoadJob(document);
    platformMonitorEnter(batch.monitor);
    batch.running[worker.slot] = nullptr;
    platformMonitorLeave(batch.monitor);
  }
  describe(batch.options, item, document);
  documentDestroy(document);
}

void work(void* context) {
  Worker& worker = *static_cast<Worker*>(context);
  Batch& batch = *worker.batch;
  platformMonitorEnter(batch.monitor);
  for (;;) {
    bool ready = batch.taken < batch.found && batch.taken < batch.printed + batch.window;
    if (batch.stopping || (batch.walkDone && batch.taken >= batch.found)) break;
    if (!ready) {
      platformMonitorWait(batch.monitor, platformWaitForever);
      continue;
    }
    Item& item = batch.items[size_t(batch.taken - batch.printed)];
    ++batch.taken;
    platformMonitorLeave(batch.monitor);
    check(worker, item);
    platformMonitorEnter(batch.monitor);
    item.done = true;
    ++batch.finished;
    batch.finishedBytes += item.size;
    platformMonitorWakeAll(batch.monitor);
  }
  --batch.activeWorkers;
  platformMonitorWakeAll(batch.monitor);
  platformMonitorLeave(batch.monitor);
}

// ---- the progress bar ----

class ProgressBar {
 public:
  ProgressBar(bool enabled, bool outputOnTerminal)
      : enabled_(enabled), outputOnTerminal_(outputOnTerminal), start_(std::chrono::steady_clock::now()) {}

  // Redraws at most every 100 ms.
  void update(const Batch& batch) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? double(batch.finishedBytes) / seconds : 0;
    char left[32] = "--:--";
    if (batch.walkDone && rate > 0) {
      uint64_t s = uint64_t(double(batch.foundBytes - batch.finishedBytes) / rate + 0.5);
      if (s >= 3600)
        std::snprintf(left, sizeof left, "%u:%02u:%02u", unsigned(s / 3600), unsigned(s / 60 % 60), unsigned(s % 60));
      else
        std::snprintf(left, sizeof left, "%u:%02u", unsigned(s / 60), unsigned(s % 60));
    }
    constexpr int width = 20;
    int filled = batch.found ? int(batch.finished * width / batch.found) : 0;
    char line[160];
    std::snprintf(line, sizeof line, "[%.*s%.*s] %llu/%llu files  %.1f MB/s  %s left", filled,
                  "####################", width - filled, "                    ",
                  static_cast<unsigned long long>(batch.finished), static_cast<unsigned long long>(batch.found),
                  rate / 1e6, left);
    std::string shown = line;
    std::string text = "\r" + shown;
    if (shownLength_ > shown.size()) text.append(shownLength_ - shown.size(), ' ');  // over a longer one
    shownLength_ = shown.size();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }

  // Before lines go to standard output: when that is a terminal too, the bar makes room.
  void beforeOutput() {
    if (outputOnTerminal_) clear();
  }

  // Takes the bar off the terminal.
  void clear() {
    if (!enabled_ || !drawn_) return;
    std::string blank = "\r" + std::string(shownLength_, ' ') + "\r";
    std::fputs(blank.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = false;
    shownLength_ = 0;
  }

 private:
  bool enabled_;
  bool outputOnTerminal_;
  bool drawn_ = false;
  size_t shownLength_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// ---- printing ----

struct Tally {
  uint64_t files = 0, loaded = 0, warned = 0, failed = 0, unrecognised = 0;
  void count(const Item& item) {
    if (item.verdict == Verdict::cancelled) return;
    ++files;
    if (item.verdict == Verdict::loaded) ++loaded;
    if (item.warned) ++warned;
    if (item.verdict == Verdict::failed) ++failed;
    if (item.verdict == Verdict::unrecognised) ++unrecognised;
  }
  std::string line() const {
    return std::to_string(files) + (files == 1 ? " file: " : " files: ") + std::to_string(loaded) + " loaded (" +
           std::to_string(warned) + " with warnings), " + std::to_string(failed) + " failed, " +
           std::to_string(unrecognised) + " not recognised\n";
  }
};

void writeOut(ProgressBar& bar, const std::string& text) {
  if (text.empty()) return;
  bar.beforeOutput();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

int runBatch(const BatchOptions& options, const std::vector<std::string>& paths) {
  Batch batch;
  batch.options = options;
  batch.arguments = paths;
  batch.monitor = platformMonitorCreate();
  uint32_t workers = options.workers ? options.workers : 1;
  batch.window = std::max<uint64_t>(256, uint64_t(workers) * 16);
  batch.running.assign(workers, nullptr);
  std::vector<Worker> contexts(workers);
  std::vector<PlatformThread> threads;
  PlatformThread walker = batch.monitor ? platformThreadStart(walk, &batch) : nullptr;
  if (!walker) {
    std::fputs("plimm-probe: cannot start a thread\n", stderr);
    platformMonitorDestroy(batch.monitor);
    return 1;
  }
  catchInterrupt();
  for (uint32_t i = 0; i < workers; ++i) {
    contexts[i] = Worker{&batch, i};
    platformMonitorEnter(batch.monitor);
    ++batch.activeWorkers;
    platformMonitorLeave(batch.monitor);
    PlatformThread thread = platformThreadStart(work, &contexts[i]);
    if (thread) {
      threads.push_back(thread);
      continue;
    }
    platformMonitorEnter(batch.monitor);
    --batch.activeWorkers;
    if (threads.empty()) batch.stopping = true;  // not one worker: the walk stops, nothing is checked
    platformMonitorWakeAll(batch.monitor);
    platformMonitorLeave(batch.monitor);
    break;  // fewer workers than asked for
  }
  if (threads.empty()) {
    platformThreadJoin(walker);
    std::fputs("plimm-probe: cannot start a thread\n", stderr);
    platformMonitorDestroy(batch.monitor);
    return 1;
  }

  ProgressBar bar(standardErrorIsTerminal(), standardOutputIsTerminal());
  Tally tally;
  bool interrupted = false;
  platformMonitorEnter(batch.monitor);
  bar.update(batch);  // at once, then every 100 ms
  for (;;) {
    std::string ready;
    while (!batch.items.empty() && batch.items.front().done) {
      Item& item = batch.items.front();
      tally.count(item);
      if (item.verdict != Verdict::cancelled) ready += item.text;
      batch.items.pop_front();
      ++batch.printed;
    }
    if (!ready.empty()) {
      platformMonitorWakeAll(batch.monitor);  // the window has moved on
      platformMonitorLeave(batch.monitor);
      writeOut(bar, ready);
      platformMonitorEnter(batch.monitor);
      continue;
    }
    if (batch.walkDone && batch.printed == batch.found) break;
    if (batch.stopping && batch.activeWorkers == 0) break;
    if (!batch.stopping && interruptRequested()) {
      interrupted = true;
      batch.stopping = true;
      for (Document* document : batch.running)
        if (document) document->cancelled.store(1);
      platformMonitorWakeAll(batch.monitor);
    }
    bar.update(batch);
    platformMonitorWait(batch.monitor, 100);
  }
  platformMonitorLeave(batch.monitor);
  for (PlatformThread thread : threads) platformThreadJoin(thread);
  platformThreadJoin(walker);

  // After Ctrl+C: what the workers finished, in order, past the first file left unchecked.
  std::string rest;
  for (Item& item : batch.items) {
    if (!item.done) continue;
    tally.count(item);
    if (item.verdict != Verdict::cancelled) rest += item.text;
  }
  bar.clear();
  writeOut(bar, rest);
  std::string closing = tally.line();
  if (options.json) {
    std::fputs(closing.c_str(), stderr);
  } else {
    writeOut(bar, closing);
  }
  if (interrupted) std::fputs("plimm-probe: interrupted\n", stderr);
  platformMonitorDestroy(batch.monitor);
  bool allLoaded = !interrupted && tally.loaded == tally.files;
  return allLoaded ? 0 : 1;
}
