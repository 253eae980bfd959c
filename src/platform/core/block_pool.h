#pragma once
// Free lists of heap blocks by size class, for memory that is freed and asked for again in
// the same few sizes during play: the physics library's (a contact array it clears every
// step, a compound and its shapes rebuilt when a collider changes size, a broadphase proxy
// when an object is re-added) and routine frames (a rope throw, a wind gust). Freed blocks
// are kept and handed out again, so those frames reuse memory instead of going to the heap.
// Blocks above the largest class go straight to the heap and back. Thread-safe (one lock;
// these allocations are rare once a level runs).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vigil {

class BlockPool {
 public:
  static constexpr std::size_t kAlignment = 16;
  static constexpr std::size_t kLargestPooled = 64 * 1024;
  static constexpr int kBatch = 4;  // blocks taken from the heap at once for an empty class
  static constexpr std::size_t kBatchedUpTo = 1024;

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();  // returns the free blocks; blocks still handed out must not come back after

  // At least `size` bytes, 16-byte aligned. Throws std::bad_alloc when the heap is out.
  void* Allocate(std::size_t size);
  // A block from Allocate of this pool (null is ignored).
  void Free(void* p);
  // Puts `count` fresh blocks of every class up to `upTo` bytes in the free lists, so the first
  // objects of a size made in play (a collider switched on, a rope throw's routine) find one.
  void Prime(int count, std::size_t upTo);
  // Tops the free lists of the classes up to `upTo` bytes up to `atLeast` blocks each: called
  // after a level's load has used the spares up, before its play starts.
  void TopUp(int atLeast, std::size_t upTo);

  // Blocks of the size classes taken from the heap so far (reused ones are not counted again).
  std::uint64_t HeapBlocks() const;
  // Blocks waiting in the free lists.
  std::uint64_t FreeBlocks() const;

  // The size class of a request: its index and the bytes a block of it holds.
  static int ClassOf(std::size_t size);
  static std::size_t ClassBytes(int c);
  static constexpr int kClasses = 32 + 7;  // 16..512 in steps of 16, then 1 KB..64 KB doubling

 private:
  struct Header;
  Header* NewBlock(int c);
  mutable std::mutex mutex_;
  std::array<Header*, kClasses> free_{};
  std::array<int, kClasses> freeCount_{};
  std::uint64_t heapBlocks_ = 0;
  std::uint64_t freeBlocks_ = 0;
};

}  // namespace vigil
