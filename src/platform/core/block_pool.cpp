#include "platform/core/block_pool.h"

#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIGIL_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VIGIL_POOL_ASAN 1
#endif
#ifdef VIGIL_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vigil {

// In front of every block: its class, and the next free block while it waits in a list. The
// header is one alignment unit, so the payload keeps the heap's 16-byte alignment.
struct alignas(BlockPool::kAlignment) BlockPool::Header {
  std::int32_t cls = -1;  // -1: a large block, straight from the heap
  Header* next = nullptr;
};

namespace {
// A block waiting in a free list is poisoned under AddressSanitizer, so a use after free in
// the physics library is still caught although the memory is not given back.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef VIGIL_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#endif
}
void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef VIGIL_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}
}  // namespace

int BlockPool::ClassOf(std::size_t size) {
  if (size <= 512) return size == 0 ? 0 : static_cast<int>((size - 1) / 16);
  int c = 32;
  for (std::size_t bytes = 1024; bytes <= kLargestPooled; bytes *= 2, ++c)
    if (size <= bytes) return c;
  return -1;
}

std::size_t BlockPool::ClassBytes(int c) {
  if (c < 32) return static_cast<std::size_t>(c + 1) * 16;
  return std::size_t{1024} << (c - 32);
}

BlockPool::~BlockPool() {
  for (Header*& head : free_) {
    while (head) {
      Unpoison(head + 1, ClassBytes(head->cls));
      Header* next = head->next;
      head->~Header();
      ::operator delete(static_cast<void*>(head));
      head = next;
    }
  }
}

void* BlockPool::Allocate(std::size_t size) {
  static_assert(sizeof(Header) == kAlignment);
  const int c = ClassOf(size);
  if (c < 0) {
    Header* h = new (::operator new(sizeof(Header) + size)) Header{};
    return h + 1;
  }
  {
    std::lock_guard lock(mutex_);
    if (Header* h = free_[static_cast<std::size_t>(c)]) {
      free_[static_cast<std::size_t>(c)] = h->next;
      --freeBlocks_;
      --freeCount_[static_cast<std::size_t>(c)];
      h->next = nullptr;
      Unpoison(h + 1, ClassBytes(c));
      return h + 1;
    }
  }
  // From the heap a few at a time: the spares wait in the list, so after a level's load has
  // used up a class, the first object of that size made in play still finds a block.
  // Large classes come one at a time: spares of those would cost more than they save.
  const int batch = ClassBytes(c) <= kBatchedUpTo ? kBatch : 1;
  for (int k = 1; k < batch; ++k) Free(NewBlock(c) + 1);
  return NewBlock(c) + 1;
}

BlockPool::Header* BlockPool::NewBlock(int c) {
  Header* h = new (::operator new(sizeof(Header) + ClassBytes(c))) Header{};
  h->cls = c;
  std::lock_guard lock(mutex_);
  ++heapBlocks_;
  return h;
}

void BlockPool::Free(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->cls < 0) {
    h->~Header();
    ::operator delete(static_cast<void*>(h));
    return;
  }
  Poison(p, ClassBytes(h->cls));
  std::lock_guard lock(mutex_);
  h->next = free_[static_cast<std::size_t>(h->cls)];
  free_[static_cast<std::size_t>(h->cls)] = h;
  ++freeBlocks_;
  ++freeCount_[static_cast<std::size_t>(h->cls)];
}

void BlockPool::Prime(int count, std::size_t upTo) {
  for (int c = 0; c < kClasses && ClassBytes(c) <= upTo; ++c) {
    for (int k = 0; k < count; ++k) Free(NewBlock(c) + 1);
  }
}

void BlockPool::TopUp(int atLeast, std::size_t upTo) {
  for (int c = 0; c < kClasses && ClassBytes(c) <= upTo; ++c) {
    int missing = 0;
    {
      std::lock_guard lock(mutex_);
      missing = atLeast - freeCount_[static_cast<std::size_t>(c)];
    }
    for (int k = 0; k < missing; ++k) Free(NewBlock(c) + 1);
  }
}

std::uint64_t BlockPool::HeapBlocks() const {
  std::lock_guard lock(mutex_);
  return heapBlocks_;
}

std::uint64_t BlockPool::FreeBlocks() const {
  std::lock_guard lock(mutex_);
  return freeBlocks_;
}

}  // namespace vigil
