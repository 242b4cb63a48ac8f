#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "foundation/spin_lock.h"

namespace {

TEST(SpinLock, TakesTheFreeWordAndReleasesItToZero) {
  volatile uint32_t lock = 0;
  takeSpinLock(&lock);
  EXPECT_EQ(lock, 1u);
  releaseSpinLock(&lock);
  EXPECT_EQ(lock, 0u);
}

// Plain increments from four threads lose none of their updates under the lock.
TEST(SpinLock, SerialisesTheSectionsOfManyThreads) {
  volatile uint32_t lock = 0;
  uint64_t counter = 0;
  constexpr uint32_t perThread = 100000;
  std::thread workers[4];
  for (std::thread& t : workers)
    t = std::thread([&] {
      for (uint32_t i = 0; i < perThread; ++i) {
        takeSpinLock(&lock);
        counter = counter + 1;
        releaseSpinLock(&lock);
      }
    });
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(counter, 4ull * perThread);
  EXPECT_EQ(lock, 0u);
}

// A held lock keeps a second taker waiting until it is released.
TEST(SpinLock, WaitsWhileTheWordIsHeld) {
  volatile uint32_t lock = 0;
  takeSpinLock(&lock);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    takeSpinLock(&lock);
    entered = true;
    releaseSpinLock(&lock);
  });
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(entered.load()) << "entered while the lock was held";
  releaseSpinLock(&lock);
  other.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
