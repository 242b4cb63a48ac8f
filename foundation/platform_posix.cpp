// The platform layer on POSIX, for the native build and its tests.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "foundation/platform.h"
#include "foundation/posix_text.h"

// An arena of our own: every block carries a header that links it into its heap's list,
// so that destroying the heap frees every block at once. The process heap is plain malloc.
namespace {
struct BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
  uint64_t size;
  uint64_t padding;  // keeps the user block 16-byte aligned
};
struct PosixHeap {
  BlockHeader* first;
  pthread_mutex_t lock;
};
int processHeapTag;
PosixHeap* asArena(Heap heap) { return heap == &processHeapTag ? nullptr : static_cast<PosixHeap*>(heap); }
constexpr uint64_t maxBlock = uint64_t(1) << 46;
}  // namespace

Heap platformProcessHeap() { return &processHeapTag; }

Heap platformHeapCreate() {
  PosixHeap* heap = static_cast<PosixHeap*>(malloc(sizeof(PosixHeap)));
  if (!heap) return nullptr;
  heap->first = nullptr;
  pthread_mutex_init(&heap->lock, nullptr);
  return heap;
}

void platformHeapDestroy(Heap heap) {
  PosixHeap* arena = asArena(heap);
  if (!arena) return;
  for (BlockHeader* block = arena->first; block;) {
    BlockHeader* next = block->next;
    free(block);
    block = next;
  }
  pthread_mutex_destroy(&arena->lock);
  free(arena);
}

void* platformHeapAlloc(Heap heap, uint64_t bytes) {
  if (bytes > maxBlock) return nullptr;
  PosixHeap* arena = asArena(heap);
  if (!arena) return malloc(bytes ? bytes : 1);
  BlockHeader* block = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + bytes));
  if (!block) return nullptr;
  block->size = bytes;
  block->previous = nullptr;
  pthread_mutex_lock(&arena->lock);
  block->next = arena->first;
  if (arena->first) arena->first->previous = block;
  arena->first = block;
  pthread_mutex_unlock(&arena->lock);
  return block + 1;
}

void* platformHeapAllocZeroed(Heap heap, uint64_t bytes) {
  void* block = platformHeapAlloc(heap, bytes);
  if (block) __builtin_memset(block, 0, bytes);
  return block;
}

void* platformHeapRealloc(Heap heap, void* block, uint64_t bytes) {
  if (bytes > maxBlock) return nullptr;
  PosixHeap* arena = asArena(heap);
  if (!arena) return realloc(block, bytes ? bytes : 1);
  BlockHeader* old = static_cast<BlockHeader*>(block) - 1;
  pthread_mutex_lock(&arena->lock);
  BlockHeader* moved = static_cast<BlockHeader*>(realloc(old, sizeof(BlockHeader) + bytes));
  if (moved) {
    moved->size = bytes;
    if (moved->previous) moved->previous->next = moved; else arena->first = moved;
    if (moved->next) moved->next->previous = moved;
  }
  pthread_mutex_unlock(&arena->lock);
  return moved ? moved + 1 : nullptr;
}

void platformHeapFree(Heap heap, void* block) {
  if (!block) return;
  PosixHeap* arena = asArena(heap);
  if (!arena) {
    free(block);
    return;
  }
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  pthread_mutex_lock(&arena->lock);
  if (header->previous) header->previous->next = header->next; else arena->first = header->next;
  if (header->next) header->next->previous = header->previous;
  pthread_mutex_unlock(&arena->lock);
  free(header);
}

bool platformMapFile(const char16_t* path, const uint8_t** view, uint64_t* size, uint32_t* error) {
  *view = nullptr;
  *size = 0;
  char utf8[4096];
  if (!posixPathToUtf8(path, utf8, sizeof utf8)) {
    *error = 206;  // ERROR_FILENAME_EXCED_RANGE
    return false;
  }
  // Non-blocking, so that a FIFO without a writer or a terminal cannot hold the open; only
  // regular files are read past this point.
  int fd = open(utf8, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = posixErrnoToWin32(errno);
    return false;
  }
  bool ok = false;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = posixErrnoToWin32(errno);
  } else if (S_ISDIR(info.st_mode)) {
    *error = 5;  // ERROR_ACCESS_DENIED, as CreateFileW answers for a folder
  } else if (!S_ISREG(info.st_mode)) {
    *error = 110;  // ERROR_OPEN_FAILED: a FIFO, socket or device is no file to map
  } else if (info.st_size == 0) {
    ok = true;
  } else {
    void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      *error = posixErrnoToWin32(errno);
    } else {
      *view = static_cast<const uint8_t*>(mapped);
      *size = uint64_t(info.st_size);
      ok = true;
    }
  }
  close(fd);
  return ok;
}

void platformUnmapFile(const uint8_t* view, uint64_t size) {
  munmap(const_cast<uint8_t*>(view), size_t(size));
}

uint32_t platformAnsiCodePage() { return 1252; }

uint32_t platformMultiByteToWide(uint32_t codePage, const char* bytes, uint32_t length,
                                 char16_t* out, uint32_t capacity) {
  if (codePage == 0) codePage = platformAnsiCodePage();
  return posixDecodeCodePage(codePage, reinterpret_cast<const uint8_t*>(bytes), length, out, capacity);
}

uint32_t platformSystemMessage(uint32_t error, char16_t* out, uint32_t capacity) {
  return posixSystemMessage(error, out, capacity);
}

void platformCaptureStackTrace(char16_t* out) { posixCaptureStackTrace(out); }

namespace {
struct QueuedWork {
  void (*work)(void*);
  void* context;
  QueuedWork* next;
};
void* runQueuedWork(void* parameter) {
  QueuedWork item = *static_cast<QueuedWork*>(parameter);
  free(parameter);
  item.work(item.context);
  return nullptr;
}

bool startDetached(void* (*body)(void*), void* parameter) {
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int failed = pthread_create(&thread, &attributes, body, parameter);
  pthread_attr_destroy(&attributes);
  return failed == 0;
}

// The pool behind short work items: at most one worker per processor, started as items come
// and kept for the life of the process, taking items first come, first served.
struct WorkPool {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
  QueuedWork* first = nullptr;
  QueuedWork* last = nullptr;
  uint32_t queued = 0;
  uint32_t workers = 0;
  uint32_t idle = 0;
};
WorkPool pool;

void* runPoolWorker(void*) {
  pthread_mutex_lock(&pool.lock);
  for (;;) {
    while (!pool.first) {
      ++pool.idle;
      pthread_cond_wait(&pool.wake, &pool.lock);
      --pool.idle;
    }
    QueuedWork* item = pool.first;
    pool.first = item->next;
    if (!pool.first) pool.last = nullptr;
    --pool.queued;
    pthread_mutex_unlock(&pool.lock);
    item->work(item->context);
    free(item);
    pthread_mutex_lock(&pool.lock);
  }
  return nullptr;
}

bool queueOnPool(QueuedWork* item) {
  pthread_mutex_lock(&pool.lock);
  if (pool.last) pool.last->next = item; else pool.first = item;
  pool.last = item;
  ++pool.queued;
  // A new worker when the waiting items outnumber the idle workers and the pool may grow.
  if (pool.queued > pool.idle && pool.workers < platformProcessorCount() && startDetached(runPoolWorker, nullptr))
    ++pool.workers;
  bool served = pool.workers > 0;
  if (!served) {  // no worker could ever take it: take it back
    pool.first = pool.last = nullptr;
    pool.queued = 0;
  }
  pthread_cond_signal(&pool.wake);
  pthread_mutex_unlock(&pool.lock);
  return served;
}
}  // namespace

// A long-running item gets a thread of its own, as the system pool gives one on Windows; short
// ones share the pool.
bool platformQueueWork(void (*work)(void* context), void* context, bool longRunning) {
  QueuedWork* item = static_cast<QueuedWork*>(malloc(sizeof(QueuedWork)));
  if (!item) return false;
  *item = QueuedWork{work, context, nullptr};
  bool queued = longRunning ? startDetached(runQueuedWork, item) : queueOnPool(item);
  if (!queued) free(item);
  return queued;
}

void platformSpinPause() { sched_yield(); }

namespace {
struct PosixThread {
  pthread_t thread;
  void (*body)(void*);
  void* context;
};
void* runThreadBody(void* parameter) {
  PosixThread* thread = static_cast<PosixThread*>(parameter);
  thread->body(thread->context);
  return nullptr;
}
}  // namespace

PlatformThread platformThreadStart(void (*body)(void* context), void* context) {
  PosixThread* thread = static_cast<PosixThread*>(malloc(sizeof(PosixThread)));
  if (!thread) return nullptr;
  thread->body = body;
  thread->context = context;
  if (pthread_create(&thread->thread, nullptr, runThreadBody, thread) != 0) {
    free(thread);
    return nullptr;
  }
  return thread;
}

void platformThreadJoin(PlatformThread handle) {
  PosixThread* thread = static_cast<PosixThread*>(handle);
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  free(thread);
}

uint32_t platformProcessorCount() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return uint32_t(count);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? uint32_t(online) : 1;
}

struct PlatformMonitor {
  pthread_mutex_t lock;
  pthread_cond_t condition;
};

PlatformMonitor* platformMonitorCreate() {
  PlatformMonitor* monitor = static_cast<PlatformMonitor*>(malloc(sizeof(PlatformMonitor)));
  if (!monitor) return nullptr;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);  // timed waits ignore clock changes
  bool ok = pthread_mutex_init(&monitor->lock, nullptr) == 0;
  if (ok && pthread_cond_init(&monitor->condition, &attributes) != 0) {
    pthread_mutex_destroy(&monitor->lock);
    ok = false;
  }
  pthread_condattr_destroy(&attributes);
  if (!ok) {
    free(monitor);
    return nullptr;
  }
  return monitor;
}

void platformMonitorDestroy(PlatformMonitor* monitor) {
  if (!monitor) return;
  pthread_cond_destroy(&monitor->condition);
  pthread_mutex_destroy(&monitor->lock);
  free(monitor);
}

void platformMonitorEnter(PlatformMonitor* monitor) { pthread_mutex_lock(&monitor->lock); }
void platformMonitorLeave(PlatformMonitor* monitor) { pthread_mutex_unlock(&monitor->lock); }

void platformMonitorWait(PlatformMonitor* monitor, uint32_t milliseconds) {
  if (milliseconds == platformWaitForever) {
    pthread_cond_wait(&monitor->condition, &monitor->lock);
    return;
  }
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += long(milliseconds % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  pthread_cond_timedwait(&monitor->condition, &monitor->lock, &until);
}

void platformMonitorWakeAll(PlatformMonitor* monitor) { pthread_cond_broadcast(&monitor->condition); }
