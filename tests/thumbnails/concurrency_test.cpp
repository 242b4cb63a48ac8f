// Thumbnails made at the same time on several threads, each with objects of its own, and the
// memory guard that draws large files one at a time under the system-wide mutex.
#include <functional>
#include <thread>

#include "handler_support.h"
#include "thumbnails/memory_guard.h"

using namespace thumbnail_test;

namespace {

// A Win32 thread running `work`, so that its handle can be waited on with a time-out.
struct Worker {
  std::function<void()> work;
  HANDLE thread = nullptr;
  explicit Worker(std::function<void()> w) : work(std::move(w)) {
    thread = CreateThread(nullptr, 0, [](void* self) -> DWORD {
      static_cast<Worker*>(self)->work();
      return 0;
    }, this, 0, nullptr);
  }
  bool finishedWithin(DWORD milliseconds) const { return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0; }
  ~Worker() {
    WaitForSingleObject(thread, 120000);  // bounded: a hung draw fails the test, not the run
    CloseHandle(thread);
  }
};

TEST_F(ThumbnailDll, ThreadsDrawTheirOwnObjectsAtTheSameTime) {
  const wchar_t* models[] = {L"cone-on-cube.wrl", L"checker-box.wrl", L"sky-box.wrl", L"bar-at-top.wrl"};
  constexpr int count = 4;
  Outcome alone[count];
  for (int i = 0; i < count; ++i) alone[i] = thumbnailOf(handler, fixture(models[i]), 40);
  // Each thread makes two objects of its model, one after the other, and draws each.
  Outcome together[count][2];
  std::thread threads[count];
  for (int i = 0; i < count; ++i)
    threads[i] = std::thread([&, i] {
      for (int k = 0; k < 2; ++k) together[i][k] = thumbnailOf(handler, fixture(models[i]), 40);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(alone[i].thumbnail, S_OK);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(together[i][k].thumbnail, S_OK) << i << " " << k;
      EXPECT_EQ(together[i][k].picture.pixels, alone[i].picture.pixels) << i << " " << k;
    }
  }
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

class MemoryGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    linked = linkedHandler();
    // Anything larger than the sky box is a large file now.
    threshold = fileSize(fixture(L"sky-box.wrl"));
    ASSERT_GT(fileSize(fixture(L"bar-at-top.wrl")), threshold);
    memoryGuardThreshold = [] { return threshold; };
  }
  void TearDown() override { memoryGuardThreshold = physicalMemoryThreshold; }

  Handler linked;
  static uint64_t threshold;
};
uint64_t MemoryGuard::threshold;

TEST_F(MemoryGuard, LargeFileWaitsForTheMutexWhileSmallFilesDraw) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, memoryGuardMutexName);
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "no other user of the handler is running";
  // The compressed file is smaller than the threshold, what it inflates to larger.
  ASSERT_LT(fileSize(fixture(L"cone-on-cube.wrz")), threshold);
  ASSERT_GT(fileSize(fixture(L"cone-on-cube.wrl")), threshold);
  Outcome large, compressed, small;
  {
    Worker largeWorker([&] { large = thumbnailOf(linked, fixture(L"bar-at-top.wrl"), 16); });
    Worker compressedWorker([&] { compressed = thumbnailOf(linked, fixture(L"cone-on-cube.wrz"), 16); });
    Worker smallWorker([&] { small = thumbnailOf(linked, fixture(L"sky-box.wrl"), 16); });
    EXPECT_TRUE(smallWorker.finishedWithin(60000));
    EXPECT_EQ(small.thumbnail, S_OK) << "a small file does not wait";
    // The others started with the small one and draw as fast: only the mutex holds them back.
    EXPECT_FALSE(largeWorker.finishedWithin(1500)) << "the large file waits for the mutex";
    EXPECT_FALSE(compressedWorker.finishedWithin(0)) << "a file is weighed by what it inflates to";
    ReleaseMutex(mutex);
    EXPECT_TRUE(largeWorker.finishedWithin(60000));
    EXPECT_TRUE(compressedWorker.finishedWithin(60000));
  }
  EXPECT_EQ(large.thumbnail, S_OK);
  EXPECT_EQ(compressed.thumbnail, S_OK);
  // The guard released the mutex again (and did not leave it abandoned).
  EXPECT_EQ(WaitForSingleObject(mutex, 0), DWORD(WAIT_OBJECT_0));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_EQ(linked.canUnloadNow(), S_OK);
}

TEST_F(MemoryGuard, AbandonedMutexDoesNotStopLargeFiles) {
  HANDLE abandoned = nullptr;
  std::thread owner([&] { abandoned = CreateMutexW(nullptr, TRUE, memoryGuardMutexName); });  // ends holding it
  owner.join();
  ASSERT_NE(abandoned, nullptr);
  const Outcome outcome = thumbnailOf(linked, fixture(L"bar-at-top.wrl"), 16);
  EXPECT_EQ(outcome.thumbnail, S_OK);
  EXPECT_EQ(WaitForSingleObject(abandoned, 0), DWORD(WAIT_OBJECT_0)) << "released by the guard";
  ReleaseMutex(abandoned);
  CloseHandle(abandoned);
}

TEST(MemoryGuardThreshold, IsAThirdOfThePhysicalMemoryOfOneProcessor) {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  const uint64_t processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  ASSERT_GE(processors, 1u);
  const uint64_t threshold = physicalMemoryThreshold();
  EXPECT_LE(threshold * 3 * processors, status.ullTotalPhys);
  EXPECT_GT((threshold + 1) * 3 * processors, status.ullTotalPhys);
}

}  // namespace

namespace {

std::string nested(const char* open, const char* close, const char* inner, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Scenes nested just inside the readers' limits, loaded and drawn on a thread with a small stack.
TEST_F(ThumbnailDll, DeepestScenesTheReadersAcceptFitInASmallStack) {
  const std::wstring folder = scratchFolder(L"deep");
  const std::wstring v2 = writeFile(folder + L"\\deep2.wrl", "#VRML V2.0 utf8\n" + nested("Transform { children [ ", "] }\n", "Shape { geometry Box { } }", 126));
  const std::wstring v1 = writeFile(folder + L"\\deep1.wrl", "#VRML V1.0 ascii\n" + nested("Separator { ", "}\n", "Cube { }", 125));
  for (const std::wstring& path : {v2, v1}) {
    Outcome outcome;
    struct Job { const Handler* handler; const std::wstring* path; Outcome* outcome; } job = {&handler, &path, &outcome};
    HANDLE thread = CreateThread(nullptr, 256 * 1024, [](void* context) -> DWORD {
      Job* j = static_cast<Job*>(context);
      *j->outcome = thumbnailOf(*j->handler, *j->path, 32);
      return 0;
    }, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 120000), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(outcome.initialize, S_OK) << std::string(path.begin(), path.end());
    EXPECT_EQ(outcome.thumbnail, S_OK);
  }
}

}  // namespace
