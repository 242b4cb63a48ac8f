// The memory guard: a file larger than a third of the physical memory per processor is drawn
// alone, under a mutex shared by every process that uses the handler.
#pragma once
#include <windows.h>
#include <cstdint>

inline constexpr wchar_t memoryGuardMutexName[] = L"TovikThumbMtx";

// (total physical memory / active processors of all groups) / 3.
uint64_t physicalMemoryThreshold();
// Where the threshold comes from; tests point it elsewhere to reach the guard with small files.
extern uint64_t (*memoryGuardThreshold)();

struct MemoryGuard {
  HANDLE mutex;  // null when the file is small enough to draw alongside others
};

// Waits, without a time-out, for the mutex when the file needs it.
void enterMemoryGuard(uint64_t fileSize, MemoryGuard* guard);
void leaveMemoryGuard(MemoryGuard* guard);
