// The block pool: a freed block serves the next request of its size class, blocks keep the
// heap's alignment and never overlap, and blocks too large to keep go back to the heap.
#include "platform/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace vigil {
namespace {

TEST(BlockPool, SizeClassesHoldTheirRequests) {
  struct Row {
    std::size_t size;
    std::size_t classBytes;
  };
  for (const Row r : {Row{0, 16}, Row{1, 16}, Row{16, 16}, Row{17, 32}, Row{511, 512}, Row{512, 512}, Row{513, 1024},
                      Row{4096, 4096}, Row{4097, 8192}, Row{64 * 1024, 64 * 1024}}) {
    const int c = BlockPool::ClassOf(r.size);
    ASSERT_GE(c, 0) << r.size;
    EXPECT_EQ(BlockPool::ClassBytes(c), r.classBytes) << r.size;
  }
  EXPECT_EQ(BlockPool::ClassOf(64 * 1024 + 1), -1);
  EXPECT_EQ(BlockPool::ClassOf(64 * 1024), BlockPool::kClasses - 1);
}

TEST(BlockPool, AFreedBlockServesTheNextRequestOfItsClass) {
  constexpr auto kBatch = static_cast<std::uint64_t>(BlockPool::kBatch);
  BlockPool pool;
  // An empty class takes a few blocks from the heap: one to use, the rest wait.
  void* a = pool.Allocate(100);
  EXPECT_EQ(pool.HeapBlocks(), kBatch);
  EXPECT_EQ(pool.FreeBlocks(), kBatch - 1);
  // 97..112 bytes share a class: the spares serve them, the heap is not asked.
  std::vector<void*> same;
  for (std::uint64_t k = 1; k < kBatch; ++k) same.push_back(pool.Allocate(97 + k));
  EXPECT_EQ(pool.HeapBlocks(), kBatch);
  EXPECT_EQ(pool.FreeBlocks(), 0u);
  for (void* p : same) EXPECT_NE(p, a);
  // A freed block is the next one handed out.
  pool.Free(a);
  void* c = pool.Allocate(110);
  EXPECT_EQ(c, a);
  EXPECT_EQ(pool.HeapBlocks(), kBatch);
  // Another class does not take it.
  pool.Free(c);
  void* d = pool.Allocate(200);
  EXPECT_NE(d, a);
  EXPECT_EQ(pool.HeapBlocks(), 2 * kBatch);
  for (void* p : same) pool.Free(p);
  pool.Free(d);
  pool.Free(nullptr);
  EXPECT_EQ(pool.FreeBlocks(), pool.HeapBlocks());
}

TEST(BlockPool, PrimedBlocksServeTheFirstRequests) {
  constexpr auto kBatch = static_cast<std::uint64_t>(BlockPool::kBatch);
  BlockPool pool;
  pool.Prime(2, 64);  // the classes of 16, 32, 48 and 64 bytes
  EXPECT_EQ(pool.HeapBlocks(), 8u);
  EXPECT_EQ(pool.FreeBlocks(), 8u);
  void* a = pool.Allocate(20);
  void* b = pool.Allocate(64);
  void* c = pool.Allocate(60);
  EXPECT_EQ(pool.HeapBlocks(), 8u) << "taken from the primed blocks";
  // A third block of the 64-byte class, and any larger class, comes from the heap.
  void* d = pool.Allocate(64);
  void* e = pool.Allocate(65);
  EXPECT_EQ(pool.HeapBlocks(), 8u + 2 * kBatch);
  for (void* p : {a, b, c, d, e}) pool.Free(p);
  EXPECT_EQ(pool.FreeBlocks(), pool.HeapBlocks());
}

TEST(BlockPool, TopUpFillsEachClassToItsCount) {
  BlockPool pool;
  void* a = pool.Allocate(100);  // its class now has kBatch - 1 spares
  pool.TopUp(5, 128);            // the eight classes of 16..128 bytes
  EXPECT_EQ(pool.FreeBlocks(), 8u * 5u);
  const std::uint64_t heap = pool.HeapBlocks();
  pool.TopUp(5, 128);  // already full: nothing more is taken
  EXPECT_EQ(pool.HeapBlocks(), heap);
  // Five of a class come without the heap, the sixth does not.
  std::vector<void*> taken;
  for (int k = 0; k < 5; ++k) taken.push_back(pool.Allocate(40));
  EXPECT_EQ(pool.HeapBlocks(), heap);
  taken.push_back(pool.Allocate(40));
  EXPECT_GT(pool.HeapBlocks(), heap);
  for (void* p : taken) pool.Free(p);
  pool.Free(a);
  EXPECT_EQ(pool.FreeBlocks(), pool.HeapBlocks());
}

TEST(BlockPool, LargeClassesTakeOneBlockAtATime) {
  BlockPool pool;
  void* p = pool.Allocate(8000);
  EXPECT_EQ(pool.HeapBlocks(), 1u);
  EXPECT_EQ(pool.FreeBlocks(), 0u);
  pool.Free(p);
  EXPECT_EQ(pool.Allocate(8100), p);
  pool.Free(p);
}

TEST(BlockPool, BlocksAreAlignedAndHoldTheirBytes) {
  BlockPool pool;
  std::vector<void*> blocks;
  for (std::size_t size : {1u, 8u, 24u, 100u, 600u, 3000u, 70000u}) {
    void* p = pool.Allocate(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % BlockPool::kAlignment, 0u) << size;
    std::memset(p, static_cast<int>(size & 0xff), size);
    blocks.push_back(p);
  }
  // Filling each block left the others as they were.
  std::size_t k = 0;
  for (std::size_t size : {1u, 8u, 24u, 100u, 600u, 3000u, 70000u}) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[k++]);
    EXPECT_EQ(bytes[0], static_cast<unsigned char>(size & 0xff));
    EXPECT_EQ(bytes[size - 1], static_cast<unsigned char>(size & 0xff));
  }
  for (void* p : blocks) pool.Free(p);
  // The large block went back to the heap (it is not one of the pool's); the pooled ones wait.
  EXPECT_EQ(pool.FreeBlocks(), pool.HeapBlocks());
  EXPECT_GE(pool.HeapBlocks(), 6u);
}

TEST(BlockPool, ThreadsShareOnePool) {
  BlockPool pool;
  auto churn = [&pool] {
    for (int i = 0; i < 2000; ++i) {
      void* p = pool.Allocate(static_cast<std::size_t>(16 + (i % 7) * 40));
      *static_cast<int*>(p) = i;
      pool.Free(p);
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  // Each thread holds at most one block per class at a time: a batch per class per thread.
  EXPECT_LE(pool.HeapBlocks(), static_cast<std::uint64_t>(7 * 2 * BlockPool::kBatch));
  EXPECT_EQ(pool.FreeBlocks(), pool.HeapBlocks());
}

}  // namespace
}  // namespace vigil
