#include "foundation/memory.h"

Arena arenaCreate() { return platformHeapCreate(); }
void arenaDestroy(Arena arena) {
  if (arena) platformHeapDestroy(arena);
}

static bool checkedProduct(uint64_t count, uint64_t size, uint64_t* bytes) {
  unsigned __int128 product = static_cast<unsigned __int128>(count) * size;
  if (product >> 64) return false;
  *bytes = static_cast<uint64_t>(product);
  return true;
}

void* allocateArray(Heap heap, uint64_t count, uint64_t elementSize, DiagnosticSink* sink) {
  uint64_t bytes;
  void* block = checkedProduct(count, elementSize, &bytes) ? platformHeapAlloc(heap, bytes) : nullptr;
  if (!block) report(sink, diag::outOfMemory);
  return block;
}

void* reallocateArray(Heap heap, void* block, uint64_t count, uint64_t elementSize,
                      DiagnosticSink* sink) {
  uint64_t bytes;
  void* moved =
      checkedProduct(count, elementSize, &bytes) ? platformHeapRealloc(heap, block, bytes) : nullptr;
  if (!moved) report(sink, diag::outOfMemory);
  return moved;
}

void* processAllocate(uint64_t bytes) { return allocateArray(platformProcessHeap(), 1, bytes, nullptr); }
void* processAllocateZeroed(uint64_t bytes) { return platformHeapAllocZeroed(platformProcessHeap(), bytes); }
void processFree(void* block) {
  if (block) platformHeapFree(platformProcessHeap(), block);
}

void* growArrayReserve(GrowArray* array, uint64_t neededBytes, Heap heap, DiagnosticSink* sink) {
  uint64_t doubled = array->usedBytes > UINT64_MAX / 2 ? UINT64_MAX : array->usedBytes * 2;
  uint64_t capacity = doubled > neededBytes ? doubled : neededBytes;
  void* data = array->data ? reallocateArray(heap, array->data, capacity, 1, sink)
                           : allocateArray(heap, capacity, 1, sink);
  if (!data) return nullptr;
  array->data = static_cast<uint8_t*>(data);
  array->capacityBytes = capacity;
  return data;
}

bool growArrayAppend(GrowArray* array, const void* element, uint64_t elementSize, Heap heap,
                     DiagnosticSink* sink) {
  if (array->capacityBytes - array->usedBytes < elementSize) {
    if (array->usedBytes > UINT64_MAX / 2) return false;
    uint64_t doubled = array->usedBytes * 2;
    if (doubled > UINT64_MAX - elementSize) return false;
    if (!growArrayReserve(array, doubled + elementSize, heap, sink)) return false;
  }
  byteCopy(array->data + array->usedBytes, element, elementSize);
  array->usedBytes += elementSize;
  return true;
}

bool growArrayFinish(GrowArray* array, uint64_t elementSize, void** outData, uint32_t* outCount,
                     Heap heap, DiagnosticSink* sink) {
  uint64_t limit;
  if (checkedProduct(elementSize, 0xFFFFFFFFu, &limit) && array->usedBytes >= limit) return false;
  void* data = array->data;
  if (data) {
    data = reallocateArray(heap, data, array->usedBytes, 1, sink);
    if (!data) return false;
  }
  *outData = data;
  *outCount = static_cast<uint32_t>(elementSize ? array->usedBytes / elementSize : 0);
  *array = GrowArray{};
  return true;
}

int byteCompare(const void* a, const void* b, uint64_t length) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (uint64_t i = 0; i < length; ++i)
    if (x[i] != y[i]) return int(x[i]) - int(y[i]);
  return 0;
}
void byteCopy(void* to, const void* from, uint64_t length) { __builtin_memcpy(to, from, length); }
void byteMove(void* to, const void* from, uint64_t length) { __builtin_memmove(to, from, length); }
void byteFill(void* to, uint8_t value, uint64_t length) { __builtin_memset(to, value, length); }
