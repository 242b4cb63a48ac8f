// The module lock count: every outstanding reference to a factory or thumbnail object of the
// DLL plus every LockServer lock. DllCanUnloadNow answers from it.
#pragma once
#include <cstdint>

void moduleLock();
void moduleUnlock();
uint32_t moduleLockCount();
