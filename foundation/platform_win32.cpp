// The platform layer on the Windows API.
#include <windows.h>
#include "foundation/platform.h"

Heap platformProcessHeap() { return GetProcessHeap(); }
// With both sizes 0 the heap has no fixed maximum and grows on demand.
Heap platformHeapCreate() { return HeapCreate(0, 0, 0); }
// Releases every block still in the heap at once. Never pass the handle from platformProcessHeap:
// the queue, thread and monitor code below allocates from that heap.
void platformHeapDestroy(Heap heap) { HeapDestroy(static_cast<HANDLE>(heap)); }
void* platformHeapAlloc(Heap heap, uint64_t bytes) {
  // On a 32-bit build SIZE_T is narrower than uint64_t: a request for 0x100000010 bytes would be
  // cut to 16 and yield a far too small block.
  if (bytes > SIZE_MAX) return nullptr;
  return HeapAlloc(static_cast<HANDLE>(heap), 0, static_cast<SIZE_T>(bytes));
}
void* platformHeapAllocZeroed(Heap heap, uint64_t bytes) {
  return HeapAlloc(static_cast<HANDLE>(heap), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(bytes));
}
// The block may move. On failure the result is null and the old block stays valid, so the caller
// must keep the old pointer until it has checked the result.
void* platformHeapRealloc(Heap heap, void* block, uint64_t bytes) {
  return HeapReAlloc(static_cast<HANDLE>(heap), 0, block, static_cast<SIZE_T>(bytes));
}
void platformHeapFree(Heap heap, void* block) { HeapFree(static_cast<HANDLE>(heap), 0, block); }

// An empty file is a success with a null view and size 0, so callers must test the result and not
// the view. *error is written only when the result is false.
bool platformMapFile(const char16_t* path, const uint8_t** view, uint64_t* size, uint32_t* error) {
  *view = nullptr;
  *size = 0;
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  bool ok = false;
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length)) {
    *error = GetLastError();
  } else if (length.QuadPart == 0) {
    // Windows refuses to create a mapping for a file of zero length, so this case has to end
    // before CreateFileMappingW.
    ok = true;
  } else {
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
      *error = GetLastError();
    } else {
      void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      // The error is read before CloseHandle, which could replace the thread's last error.
      if (!mapped) *error = GetLastError();
      // A mapped view keeps the mapping alive by itself, so both handles can be closed here and
      // only the view is left for platformUnmapFile.
      CloseHandle(mapping);
      if (mapped) {
        *view = static_cast<const uint8_t*>(mapped);
        *size = static_cast<uint64_t>(length.QuadPart);
        ok = true;
      }
    }
  }
  CloseHandle(file);
  return ok;
}

void platformUnmapFile(const uint8_t* view, uint64_t) { UnmapViewOfFile(view); }

uint32_t platformAnsiCodePage() { return GetACP(); }

uint32_t platformMultiByteToWide(uint32_t codePage, const char* bytes, uint32_t length,
                                 char16_t* out, uint32_t capacity) {
  if (length == 0 || capacity == 0) return 0;
  if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
  int written = MultiByteToWideChar(codePage, 0, bytes, int(length), reinterpret_cast<wchar_t*>(out),
                                    int(capacity > 0x7FFFFFFFu ? 0x7FFFFFFFu : capacity));
  if (written > 0) return uint32_t(written);
  // The text did not fit: convert into a heap buffer and keep what fits.
  int needed = MultiByteToWideChar(codePage, 0, bytes, int(length), nullptr, 0);
  // Zero here means that the conversion itself fails, for example on an unknown code page, and not
  // that the buffer was small.
  if (needed <= 0) return 0;
  wchar_t* whole = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, size_t(needed) * 2));
  if (!whole) return 0;
  MultiByteToWideChar(codePage, 0, bytes, int(length), whole, needed);
  // With 10 units needed and a capacity of 4, the first 4 are kept. The result is not
  // zero-terminated.
  uint32_t kept = uint32_t(needed) < capacity ? uint32_t(needed) : capacity;
  for (uint32_t i = 0; i < kept; ++i) out[i] = char16_t(whole[i]);
  HeapFree(GetProcessHeap(), 0, whole);
  return kept;
}

uint32_t platformSystemMessage(uint32_t error, char16_t* out, uint32_t capacity) {
  DWORD n = FormatMessageW(0x12FF, nullptr, error, 0, reinterpret_cast<wchar_t*>(out),
                           capacity > 65535 ? 65535 : capacity, nullptr);
  return n;
}

void platformCaptureStackTrace(char16_t* out) {
  void* frames[16];
  // Skips one frame, this function's own, so the first line names the caller.
  USHORT count = RtlCaptureStackBackTrace(1, 16, frames, nullptr);
  char16_t* p = out;
  for (USHORT i = 0; i < count && frames[i]; ++i) {
    HMODULE module = nullptr;
    // The lookup goes by an address inside the module, not by a name, and leaves the module's
    // reference count alone, so no FreeLibrary follows.
    if (!GetModuleHandleExW(6, static_cast<LPCWSTR>(frames[i]), &module)) {
      static const char16_t unknown[] = u"<unknown module>\n";
      for (const char16_t* u = unknown; *u; ++u) *p++ = *u;
      continue;
    }
    wchar_t path[261];
    DWORD n = GetModuleFileNameW(module, path, 260);
    // A path that was cut gives n = 260, and the terminator then goes into the extra 261st
    // element.
    path[n < 260 ? n : 260] = 0;
    const wchar_t* base = path;
    for (const wchar_t* c = path; *c; ++c)
      if (*c == L'\\' || *c == L'/') base = c + 1;
    uint32_t length = 0;
    while (base[length]) ++length;
    // The name column is 32 units wide. A name of exactly 32 units is also cut, to 31 and an
    // ellipsis.
    if (length < 32) {
      for (uint32_t k = 0; k < length; ++k) *p++ = char16_t(base[k]);
      for (uint32_t k = length; k < 32; ++k) *p++ = u' ';
    } else {
      for (uint32_t k = 0; k < 31; ++k) *p++ = char16_t(base[k]);
      *p++ = u'\u2026';
    }
    *p++ = u'+';
    // A module at 0x140000000 and a frame at 0x140001A2C give 00001A2C.
    uint32_t offset = uint32_t(reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(module));
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = u"0123456789ABCDEF"[(offset >> shift) & 15];
    *p++ = u'\n';
  }
  *p = 0;
}

struct QueuedWork {
  void (*work)(void*);
  void* context;
};

static DWORD WINAPI runQueuedWork(void* parameter) {
  QueuedWork item = *static_cast<QueuedWork*>(parameter);
  // The item is copied first and freed before the call, so the work may run long or never return
  // without holding the block.
  HeapFree(GetProcessHeap(), 0, parameter);
  item.work(item.context);
  return 0;
}

// On true the pool thread owns the item and the work may already have run; on false it will not
// run and the caller still owns the context.
bool platformQueueWork(void (*work)(void* context), void* context, bool longRunning) {
  QueuedWork* item = static_cast<QueuedWork*>(HeapAlloc(GetProcessHeap(), 0, sizeof(QueuedWork)));
  if (!item) return false;
  *item = QueuedWork{work, context};
  if (QueueUserWorkItem(runQueuedWork, item, longRunning ? WT_EXECUTELONGFUNCTION : WT_EXECUTEDEFAULT))
    return true;
  HeapFree(GetProcessHeap(), 0, item);
  return false;
}

void platformSpinPause() { YieldProcessor(); }

struct ThreadStart {
  void (*body)(void*);
  void* context;
};

static DWORD WINAPI runThreadBody(void* parameter) {
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  HeapFree(GetProcessHeap(), 0, parameter);
  start.body(start.context);
  return 0;
}

// The start block is on the heap because this function may return before the new thread reads it.
// A non-null result must go to platformThreadJoin once, which closes the handle.
PlatformThread platformThreadStart(void (*body)(void* context), void* context) {
  ThreadStart* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return nullptr;
  *start = ThreadStart{body, context};
  HANDLE thread = CreateThread(nullptr, 0, runThreadBody, start, 0, nullptr);
  if (!thread) HeapFree(GetProcessHeap(), 0, start);
  return thread;
}

void platformThreadJoin(PlatformThread thread) {
  if (!thread) return;
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread));
}

uint32_t platformProcessorCount() {
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // The call reports failure as 0; callers get at least 1.
  return count ? uint32_t(count) : 1;
}

struct PlatformMonitor {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

PlatformMonitor* platformMonitorCreate() {
  PlatformMonitor* monitor = static_cast<PlatformMonitor*>(HeapAlloc(GetProcessHeap(), 0, sizeof(PlatformMonitor)));
  if (!monitor) return nullptr;
  InitializeSRWLock(&monitor->lock);
  InitializeConditionVariable(&monitor->condition);
  return monitor;
}

void platformMonitorDestroy(PlatformMonitor* monitor) {
  // Neither the lock nor the condition variable needs a cleanup call, but no thread may still hold
  // or wait on them.
  if (monitor) HeapFree(GetProcessHeap(), 0, monitor);
}

// The lock is not recursive: a thread that enters twice blocks itself.
void platformMonitorEnter(PlatformMonitor* monitor) { AcquireSRWLockExclusive(&monitor->lock); }
void platformMonitorLeave(PlatformMonitor* monitor) { ReleaseSRWLockExclusive(&monitor->lock); }

// The caller must be inside the monitor. The lock is given up during the sleep and held again on
// return, after a timeout too. Wakes can be spurious and the outcome is not reported, so callers
// test their condition again in a loop.
void platformMonitorWait(PlatformMonitor* monitor, uint32_t milliseconds) {
  SleepConditionVariableSRW(&monitor->condition, &monitor->lock,
                            milliseconds == platformWaitForever ? INFINITE : DWORD(milliseconds), 0);
}

void platformMonitorWakeAll(PlatformMonitor* monitor) { WakeAllConditionVariable(&monitor->condition); }
