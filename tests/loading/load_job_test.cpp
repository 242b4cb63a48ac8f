// The load job end to end: mapping, detection, the collected text and the outcome.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "loading/document.h"
#include "loading/load.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {
// The name is appended without a separator because gtest's TempDir already ends with one.
std::string scratchPath(const char* name) {
  return std::string(::testing::TempDir()) + "plimm-load-" + name;
}
// Turns each byte into one UTF-16 unit, which suits ASCII paths. UTF-8 sequences are not decoded,
// so names given to writeFile() and scratchPath() should stay ASCII.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string writeFile(const char* name, const std::string& bytes) {
  return test_support::scratchFile(std::string("plimm-load-") + name, bytes);
}
// Goes by the unit count and not by the closing zero, so a stray zero inside the text would show
// in a comparison instead of cutting it short.
std::u16string textOf(const Document* document) {
  uint64_t units = 0;
  const char16_t* text = documentText(document, &units);
  return std::u16string(text, units);
}

struct Loaded {
  Document* document;
  // With null hooks no renderer takes part. The job runs on the calling thread, so the outcome can
  // be checked as soon as the constructor returns. The widened path is a temporary that is gone
  // before the job starts.
  explicit Loaded(const std::string& path, const ModelHooks* hooks = nullptr)
      : document(documentCreate(widen(path).c_str(), hooks, nullptr, nullptr)) {
    runLoadJob(document);
  }
  ~Loaded() { documentDestroy(document); }
};
}  // namespace

TEST(LoadJob, EmptyFileFailsWithoutADiagnostic) {
  Loaded load(writeFile("empty.bin", ""));
  // An empty file leaves no class, text, mapping or arena behind; the outcome alone tells of the
  // failure.
  EXPECT_EQ(load.document->outcome, load_outcome::failed);
  EXPECT_EQ(load.document->documentClass, document_class::nothing);
  EXPECT_EQ(textOf(load.document), u"");
  EXPECT_EQ(load.document->file.view, nullptr);
  EXPECT_EQ(load.document->arena, nullptr);
}

TEST(LoadJob, MissingFileReportsTheSystemText) {
  std::string path = scratchPath("does-not-exist.bin");
  // A file left by an earlier run would make the load succeed in opening it, so it is removed
  // first. The result is ignored, since having nothing to remove is the usual case.
  std::remove(path.c_str());
  Loaded load(path);
  EXPECT_EQ(load.document->outcome, load_outcome::failed);
  // The space before the line end is part of the expected system text.
  EXPECT_EQ(textOf(load.document), u"The system cannot find the file specified. \r\n");
}

TEST(LoadJob, UnrecognisedFileFailsSilently) {
  // Three hundred times the letter Z matches no known format. Such a file is refused without a
  // word, so a caller must go by the outcome and not wait for a message.
  Loaded load(writeFile("garbage.bin", std::string(300, '\x5A')));
  EXPECT_EQ(load.document->outcome, load_outcome::failed);
  EXPECT_EQ(textOf(load.document), u"");
  EXPECT_EQ(load.document->file.view, nullptr);  // unmapped again
}

TEST(LoadJob, RawScreenLoadsAsAnImage) {
  // Four bytes of signature and 64768 zero bytes; replace() overwrites in place, so the size stays
  // 64772.
  std::string screen(64772, '\0');
  screen.replace(0, 4, "war ");
  Loaded load(writeFile("screen.lmp", screen));
  EXPECT_EQ(load.document->outcome, load_outcome::loaded);
  EXPECT_EQ(load.document->documentClass, document_class::image);
  EXPECT_EQ(load.document->content.image.kind, image_kind::rawScreen);
  // A loaded image keeps its file mapped, where the failed loads above end with a null view.
  EXPECT_NE(load.document->file.view, nullptr);
}

namespace {
// The device preparation runs on a pool thread that the test does not join: what it writes
// lives as long as the program, so a late run never writes into a finished test's frame.
std::atomic<int> preparations{0};
// The counter goes up on a pool thread while the test thread reads it, hence the atomic.
void prepare(void*) { preparations.fetch_add(1); }
// The completion receives the owner given to documentCreate: here the place to record the document.
void finished(void* owner, Document* document) { static_cast<std::atomic<Document*>*>(owner)->store(document); }

// Waits up to ten seconds for `count` preparations to have run.
bool preparedWithin(int count) {
  // steady_clock does not jump when the system time is set. The counter is read once more after
  // the loop, so a run that arrives right at the deadline still counts.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (preparations.load() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return preparations.load() >= count;
}
}  // namespace

TEST(LoadJob, DevicePreparationIsQueuedOnceAModelKindIsKnown) {
  ModelHooks hooks{nullptr, prepare, nullptr, nullptr, nullptr};
  // The counter serves the whole program, so the test measures from the value found here and not
  // from zero.
  const int before = preparations.load();
  {
    // The unknown file goes first: a preparation wrongly queued for it would be ahead of the
    // model's, and the count would reach before + 2.
    Loaded unknown(writeFile("nothing.bin", std::string(64, 'q')), &hooks);
    EXPECT_EQ(unknown.document->outcome, load_outcome::failed);
  }
  std::string path = writeFile("model.wrl", "#VRML V2.0 utf8\nShape {}\n");
  std::atomic<Document*> finishedDocument{nullptr};
  Document* document = documentCreate(widen(path).c_str(), &hooks, finished, &finishedDocument);
  // The completion must have run by the time this returns, because the next line reads the
  // recorded pointer without waiting.
  runLoadJobWorkItem(document);
  EXPECT_EQ(finishedDocument.load(), document);
  EXPECT_EQ(document->outcome, load_outcome::loaded);
  EXPECT_EQ(document->documentClass, document_class::model);
  EXPECT_NE(document->arena, nullptr);
  documentDestroy(document);
  // The model asked for the device once; the unknown file, whose load ran first, did not.
  EXPECT_TRUE(preparedWithin(before + 1));
  // preparedWithin() also accepts more runs than asked for, so the exact count needs its own
  // check.
  EXPECT_EQ(preparations.load(), before + 1);
}

TEST(Collector, LinesEndInCrLfAndTheTextStaysTerminated) {
  Document* document = documentCreate(u"unused", nullptr, nullptr, nullptr);
  EXPECT_EQ(collectDiagnostic(document, 6, argumentOf(u"first")), 1u);
  // Five letters, CR, LF and the closing zero make 8 units, or 16 bytes.
  EXPECT_EQ(document->diagnosticsText.usedBytes, (5 + 3) * 2u);
  EXPECT_EQ(collectDiagnostic(document, 6, argumentOf(u"second line")), 1u);
  // The second line starts on the old zero, so it adds 11 letters, CR and LF and the zero moves
  // along: 21 units, 42 bytes.
  EXPECT_EQ(document->diagnosticsText.usedBytes, (5 + 3 + 11 + 2) * 2u);
  const char16_t* raw = reinterpret_cast<const char16_t*>(document->diagnosticsText.data);
  // The explicit length of 21 keeps the closing zero in the comparison; textOf() below gives the
  // 20 units before it.
  EXPECT_EQ(std::u16string(raw, 5 + 2 + 11 + 2 + 1), std::u16string(u"first\r\nsecond line\r\n\0", 21));
  EXPECT_EQ(textOf(document), u"first\r\nsecond line\r\n");
  documentDestroy(document);
}

TEST(Collector, ProgressIsStoredAndCancellationAnswersStop) {
  Document* document = documentCreate(u"unused", nullptr, nullptr, nullptr);
  // The argument is wider than the stored value: of 0x100000250 the low 32 bits, 0x250, are kept.
  EXPECT_EQ(collectDiagnostic(document, 3, 0x100000250ull), 1u);
  EXPECT_EQ(document->progress.load(), 0x250u);
  document->cancelled.store(1);
  EXPECT_EQ(collectDiagnostic(document, 3, 7), 0u);
  // Cancelling changes the answer to 0, stop, but a text that arrives afterwards is still
  // collected, so the last message of a load is not lost.
  EXPECT_EQ(collectDiagnostic(document, 6, argumentOf(u"late")), 0u);
  EXPECT_EQ(textOf(document), u"late\r\n");
  documentDestroy(document);
}

TEST(Collector, ConcurrentAppendsKeepEveryLineWhole) {
  Document* document = documentCreate(u"unused", nullptr, nullptr, nullptr);
  constexpr int perThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([document, t] {
      // Threads 0 and 2 write "even", 1 and 3 write "odd thread". The two lengths make a line cut
      // or overwritten by another thread easy to tell.
      const char16_t* line = t % 2 ? u"odd thread" : u"even";
      for (int i = 0; i < perThread; ++i) collectDiagnostic(document, 6, argumentOf(line));
    });
  for (std::thread& thread : threads) thread.join();
  std::u16string text = textOf(document);
  size_t lines = 0, evens = 0;
  // Cuts the text at each CR LF. A rest without a line end would make find() return npos and fail
  // the assertion.
  for (size_t start = 0; start < text.size(); ++lines) {
    size_t end = text.find(u"\r\n", start);
    ASSERT_NE(end, std::u16string::npos);
    std::u16string line = text.substr(start, end - start);
    ASSERT_TRUE(line == u"even" || line == u"odd thread") << std::string(line.begin(), line.end());
    evens += line == u"even";
    start = end + 2;
  }
  // Four threads with 2000 lines each give 8000 lines, and the two even threads wrote 4000 of
  // them.
  EXPECT_EQ(lines, 4u * perThread);
  EXPECT_EQ(evens, 2u * perThread);
  documentDestroy(document);
}

// A main chunk whose only child has a length below its own header: the 3DS reader fails, and the
// arena the loader made for the model is destroyed at once (the sanitizer build's leak checker
// sees it if not), leaving the record empty.
TEST(LoadModel, ThreeDsArenaIsGoneAfterAFailedRead) {
  // The main chunk has the id 4D 4D and the length 16, the whole buffer. Zeros follow its six-byte
  // header, so the child at offset 6 claims a length of 0, less than the six bytes of its own
  // header.
  std::string bytes(16, '\0');
  bytes[0] = 0x4D;
  bytes[1] = 0x4D;
  bytes[2] = 16;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data());
  ModelRecord record{};
  Arena arena = arenaCreate();
  test_support::RecordingSink recorder;
  EXPECT_FALSE(loadModel(&record, 0, first, first + bytes.size(), arena, &recorder.sink));
  EXPECT_EQ(record.modelArena, nullptr);
  EXPECT_EQ(record.kind, model_kind::none);
  EXPECT_TRUE(recorder.codes().empty());  // a damaged chunk tree fails without a message
  // This arena belongs to the test and outlives the failed read; the one the loader makes for a
  // 3DS model is separate.
  arenaDestroy(arena);
}

TEST(LoadModel, UnknownKindsFailWithoutAMessage) {
  const uint8_t bytes[20] = {};
  ModelRecord record{};
  test_support::RecordingSink recorder;
  // Null is passed for the arena, so both calls have to give up before they need memory from it.
  EXPECT_FALSE(loadModel(&record, 1, bytes, bytes + 20, nullptr, &recorder.sink));
  EXPECT_FALSE(loadModel(&record, 0, bytes, bytes + 20, nullptr, &recorder.sink));
  ImageRecord image{};
  EXPECT_FALSE(loadImage(&image, bytes, bytes + 20, &recorder.sink));
  EXPECT_FALSE(loadImage(nullptr, bytes, bytes + 20, &recorder.sink));
  EXPECT_EQ(recorder.calls, std::vector<DiagnosticCode>{});
  EXPECT_EQ(record.kind, model_kind::none);
  EXPECT_EQ(image.kind, image_kind::none);
}

namespace {
// The context of the hooks below: parts and succeed tell them how to behave, the two counters
// record what was called.
struct RendererLog {
  int created = 0;
  int released = 0;
  bool succeed = true;
  uint32_t parts = 0;
};
// With null flags this just gives the number of parts; with an array it also fills it, which needs
// room for that many entries. Three parts get the flags 0, 1, 0.
uint32_t describe(void* context, const ModelRecord*, uint8_t* flags) {
  RendererLog* log = static_cast<RendererLog*>(context);
  if (flags)
    for (uint32_t i = 0; i < log->parts; ++i) flags[i] = uint8_t(i % 2);
  return log->parts;
}
void* create(void* context, const char16_t*, const ModelRecord*, const uint8_t* flags, uint32_t count,
             DiagnosticSink* sink) {
  RendererLog* log = static_cast<RendererLog*>(context);
  // Counted before the result is decided, so refused attempts are included.
  ++log->created;
  // The pattern written by describe() must arrive here unchanged.
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(flags[i], i % 2);
  // The log doubles as the renderer's model, so release() can check that it is handed back what
  // was returned here.
  if (log->succeed) return log;
  report(sink, 0x80000006u);  // out of GPU memory
  return nullptr;
}
void release(void* context, void* model) {
  EXPECT_EQ(context, model);
  ++static_cast<RendererLog*>(context)->released;
}
// A main chunk of length 6 is nothing but its header, which loads as a model without objects. The
// size is given because the literal would otherwise end at its first zero byte.
std::string tiny3ds() { return std::string("MM\x06\0\0\0", 6); }
}  // namespace

// The 3DS model's own arena belongs to the document: kept with it on success, destroyed at once
// when the renderer cannot take the model (the leak checker of the sanitizer build sees the rest).
TEST(LoadJob, ThreeDsArenaFollowsTheDocument) {
  // Declared first so that it outlives both loads: release() writes into it while a document is
  // being destroyed.
  RendererLog log;
  log.parts = 3;
  ModelHooks hooks{&log, nullptr, describe, create, release};
  std::string path = writeFile("tiny.3ds", tiny3ds());
  {
    // The inner scope ends this document before the release count is checked.
    Loaded load(path, &hooks);
    ASSERT_EQ(load.document->outcome, load_outcome::loaded) << std::string(textOf(load.document).begin(), textOf(load.document).end());
    EXPECT_EQ(load.document->documentClass, document_class::model);
    EXPECT_EQ(load.document->content.model.model.kind, model_kind::model3ds);
    EXPECT_NE(load.document->content.model.model.modelArena, nullptr);
    EXPECT_NE(load.document->arena, nullptr);
    EXPECT_EQ(load.document->content.model.partCount, 3u);
    EXPECT_EQ(load.document->content.model.rendererModel, &log);
  }
  EXPECT_EQ(log.released, 1);
  log.succeed = false;
  // The same file, now with a renderer that refuses it. What the load had built must be gone while
  // this document is still alive, not just when it is destroyed.
  Loaded failed(path, &hooks);
  EXPECT_EQ(failed.document->outcome, load_outcome::failed);
  EXPECT_EQ(failed.document->documentClass, document_class::nothing);
  EXPECT_EQ(failed.document->content.model.model.modelArena, nullptr);
  EXPECT_EQ(failed.document->arena, nullptr);
  EXPECT_EQ(failed.document->file.view, nullptr);
  EXPECT_EQ(textOf(failed.document), u"out of GPU memory\r\n");
  EXPECT_EQ(log.created, 2);
}

TEST(LoadJob, ShortBmpKeepsItsErrorAndThenFails) {
  // "BM" is enough to recognise the format, so unlike an unknown file this one gets an error text.
  // Its 24 bytes are too few for the header the reader wants.
  Loaded load(writeFile("short.bmp", std::string("BM") + std::string(22, '\0')));
  EXPECT_EQ(load.document->outcome, load_outcome::failed);
  EXPECT_EQ(textOf(load.document), u"BMP error: unexpected end of file in file header; aborting\r\n");
}

TEST(LoadJob, CancelledLoadStopsAtTheNextReport) {
  std::string path = std::string(PLIMM_TEST_DATA) + "/samples/tetrahedron.stl";
  Document* document = documentCreate(widen(path).c_str(), nullptr, nullptr, nullptr);
  // Set before the job starts, so the result does not hang on timing: the first report of the load
  // is answered with stop, and the outcome is cancelled, not failed.
  document->cancelled.store(1);
  runLoadJob(document);
  EXPECT_EQ(document->outcome, load_outcome::cancelled);
  EXPECT_EQ(document->documentClass, document_class::nothing);
  EXPECT_EQ(document->arena, nullptr);
  EXPECT_EQ(document->file.view, nullptr);
  documentDestroy(document);
}
