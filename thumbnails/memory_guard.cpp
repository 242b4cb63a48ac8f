#include "thumbnails/memory_guard.h"

uint64_t physicalMemoryThreshold() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;  // 64
  const uint64_t total = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : ~0ull;
  DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (processors == 0) processors = 1;
  return total / processors / 3;
}

uint64_t (*memoryGuardThreshold)() = physicalMemoryThreshold;

void enterMemoryGuard(uint64_t fileSize, MemoryGuard* guard) {
  guard->mutex = nullptr;
  if (fileSize <= memoryGuardThreshold()) return;
  // A mutex that cannot be made leaves the file drawn unguarded: refusing would gain nothing.
  guard->mutex = CreateMutexW(nullptr, FALSE, memoryGuardMutexName);
  if (!guard->mutex) return;
  // An abandoned mutex (its owner ended while holding it) is owned by this thread all the same.
  const DWORD waited = WaitForSingleObject(guard->mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(guard->mutex);
    guard->mutex = nullptr;
  }
}

void leaveMemoryGuard(MemoryGuard* guard) {
  if (!guard->mutex) return;
  ReleaseMutex(guard->mutex);
  CloseHandle(guard->mutex);
  guard->mutex = nullptr;
}
