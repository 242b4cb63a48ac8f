// Overflow-checked allocation, arenas and growable arrays.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/platform.h"

// An arena is a private heap destroyed whole; it is nothing but the heap handle.
using Arena = Heap;

Arena arenaCreate();
void arenaDestroy(Arena arena);

// count × size bytes, not zeroed; null (and "out of memory" to the sink) on overflow or exhaustion.
void* allocateArray(Heap heap, uint64_t count, uint64_t elementSize, DiagnosticSink* sink);
// Resizes; on failure returns null and the old block stays valid and unchanged.
void* reallocateArray(Heap heap, void* block, uint64_t count, uint64_t elementSize,
                      DiagnosticSink* sink);
void* processAllocate(uint64_t bytes);
void* processAllocateZeroed(uint64_t bytes);
void processFree(void* block);

template <class T>
inline T* allocateOf(Heap heap, uint64_t count, DiagnosticSink* sink) {
  return static_cast<T*>(allocateArray(heap, count, sizeof(T), sink));
}

// Append-only buffer of fixed-size elements; a zero-filled record is empty.
struct GrowArray {
  uint8_t* data;
  uint64_t usedBytes;
  uint64_t capacityBytes;
};
static_assert(sizeof(GrowArray) == 24);

void* growArrayReserve(GrowArray* array, uint64_t neededBytes, Heap heap, DiagnosticSink* sink);
bool growArrayFinish(GrowArray* array, uint64_t elementSize, void** outData, uint32_t* outCount,
                     Heap heap, DiagnosticSink* sink);
// The append sequence: grows to 2 × used + E when full, then copies the element.
bool growArrayAppend(GrowArray* array, const void* element, uint64_t elementSize, Heap heap,
                     DiagnosticSink* sink);

// Byte primitives.
int byteCompare(const void* a, const void* b, uint64_t length);
void byteCopy(void* to, const void* from, uint64_t length);
void byteMove(void* to, const void* from, uint64_t length);
void byteFill(void* to, uint8_t value, uint64_t length);
