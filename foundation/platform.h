// The thin layer between the portable code and the operating system.
// platform_win32.cpp implements it on the Windows API, platform_posix.cpp on POSIX.
// Nothing outside this layer (and render/, viewer/, thumbnails/) includes a system header.
#pragma once
#include <cstdint>

// A heap handle: the process heap or a private heap (an arena).
using Heap = void*;

Heap platformProcessHeap();
Heap platformHeapCreate();                 // null on failure
void platformHeapDestroy(Heap heap);       // frees every block of the heap at once
void* platformHeapAlloc(Heap heap, uint64_t bytes);                // not zeroed; null on failure
void* platformHeapAllocZeroed(Heap heap, uint64_t bytes);          // null on failure
void* platformHeapRealloc(Heap heap, void* block, uint64_t bytes); // may move; null keeps the old block
void platformHeapFree(Heap heap, void* block);

// Maps a whole file read-only. An empty file succeeds with a null view.
// On failure returns false with the Win32 error number (errno mapped to it on POSIX).
bool platformMapFile(const char16_t* path, const uint8_t** view, uint64_t* size, uint32_t* error);
void platformUnmapFile(const uint8_t* view, uint64_t size);

// The ANSI code page of the system (1252 on POSIX, where our own decoders stand in for it).
uint32_t platformAnsiCodePage();
// Converts bytes of a code page (0 = ANSI, 65001 = UTF-8, 1251, 1252, 20127 = US-ASCII) to UTF-16.
// Writes at most `capacity` units and returns the number written (0 for an empty input).
uint32_t platformMultiByteToWide(uint32_t codePage, const char* bytes, uint32_t length,
                                 char16_t* out, uint32_t capacity);
// The system's message text for a Win32 error number, without a terminator; 0 when there is none.
uint32_t platformSystemMessage(uint32_t error, char16_t* out, uint32_t capacity);
// Fills `out` (room for 728 units) with up to 16 lines "module-name-padded-to-32+OFFSETHEX\n",
// zero-terminated; skips the capture routine itself.
void platformCaptureStackTrace(char16_t* out);

// Runs `work(context)` on a thread-pool worker. Returns false when it cannot be queued.
bool platformQueueWork(void (*work)(void* context), void* context, bool longRunning);
// A short pause between tries of a spin lock.
void platformSpinPause();

// Threads of the caller's own, for a fixed pool of workers that it starts and joins itself
// (the thread pool above decides alone how many threads run at once).
using PlatformThread = void*;
// Starts `body(context)` on a new thread; null when no thread can be started.
PlatformThread platformThreadStart(void (*body)(void* context), void* context);
// Waits until the thread's body has returned, then releases the thread.
void platformThreadJoin(PlatformThread thread);
// The processors this process may run on, at least 1.
uint32_t platformProcessorCount();

// A lock with one condition, for workers that wait for work and an owner that waits for
// results. Waits and wake-ups happen with the lock held.
struct PlatformMonitor;
PlatformMonitor* platformMonitorCreate();  // null on failure
void platformMonitorDestroy(PlatformMonitor* monitor);
void platformMonitorEnter(PlatformMonitor* monitor);
void platformMonitorLeave(PlatformMonitor* monitor);
// Leaves the lock, sleeps until woken or until `milliseconds` have passed (platformWaitForever:
// no limit), and takes the lock again before returning. May also return early without a
// wake-up: callers test their condition in a loop.
inline constexpr uint32_t platformWaitForever = 0xFFFFFFFFu;
void platformMonitorWait(PlatformMonitor* monitor, uint32_t milliseconds);
// Wakes every thread waiting on the monitor.
void platformMonitorWakeAll(PlatformMonitor* monitor);
