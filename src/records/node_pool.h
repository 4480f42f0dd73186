// NodePoolAllocator is the allocator of the record maps (the items of a record named outside the
// vocabulary). Their nodes are all alike and live for one request, so freed nodes are kept on a
// free list of the thread (ThreadFreeList), up to a bound, and handed out again instead of going
// back to the heap. Allocations of more than one object go to the heap.
//
// The allocator is stateless: any two compare equal, so records move and copy as with the
// standard allocator, and a node freed on another thread than the one that made it just joins
// that thread's list. A thread's kept nodes are returned to the heap when it ends.
#ifndef TKBGROUP_RECORDS_NODE_POOL_H_
#define TKBGROUP_RECORDS_NODE_POOL_H_

#include <cstddef>
#include <new>

#include "records/thread_free_list.h"

namespace tkb {

inline void DisposeNodeMemory(void* node) { ::operator delete(node); }

template <typename T>
class NodePoolAllocator {
 public:
  using value_type = T;

  NodePoolAllocator() noexcept = default;
  template <typename U>
  NodePoolAllocator(const NodePoolAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count == 1) {
      if (void* node = Kept::Take()) return static_cast<T*>(node);
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }

  void deallocate(T* pointer, size_t count) noexcept {
    if (count == 1 && Kept::Keep(pointer)) return;
    ::operator delete(pointer);
  }

  friend bool operator==(const NodePoolAllocator&, const NodePoolAllocator&) noexcept {
    return true;
  }
  friend bool operator!=(const NodePoolAllocator&, const NodePoolAllocator&) noexcept {
    return false;
  }

 private:
  // Enough for the largest ordinary requests; a huge one gives the rest back to the heap.
  static constexpr size_t kKeptNodes = 4096;

  // Nodes of one size share a list: they all come from operator new.
  using Kept = ThreadFreeList<sizeof(T), kKeptNodes, &DisposeNodeMemory>;
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_NODE_POOL_H_
