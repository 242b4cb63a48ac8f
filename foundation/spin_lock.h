// The one spin lock of the project: a 32-bit word, 0 free and 1 held, taken by an atomic
// compare-exchange from 0 to 1 with a pause between tries and released by an atomic exchange
// to 0. It guards short sections only (a document's text, a view's Direct3D objects).
#pragma once
#include <cstdint>
#include "foundation/platform.h"

inline void takeSpinLock(volatile uint32_t* lock) {
  for (;;) {
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(lock, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    platformSpinPause();
  }
}

inline void releaseSpinLock(volatile uint32_t* lock) { __atomic_exchange_n(lock, 0u, __ATOMIC_RELEASE); }
