// NodePoolAllocator is the allocator of the record maps (Episode::fields and arrayFields). Their
// nodes are all alike and live for one request, and a request creates and frees some fifty per
// record, so freed nodes are kept on a free list of the thread, up to a bound, and handed out
// again instead of going back to the heap. Allocations of more than one object go to the heap.
//
// The allocator is stateless: any two compare equal, so records move and copy as with the
// standard allocator, and a node freed on another thread than the one that made it just joins
// that thread's list. A thread's kept nodes are returned to the heap when it ends.
#ifndef TKBGROUP_RECORDS_NODE_POOL_H_
#define TKBGROUP_RECORDS_NODE_POOL_H_

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <new>

namespace tkb {

template <typename T>
class NodePoolAllocator {
 public:
  using value_type = T;

  NodePoolAllocator() noexcept = default;
  template <typename U>
  NodePoolAllocator(const NodePoolAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    FreeList& list = List();
    if (count == 1 && list.head != nullptr) {
      FreeNode* node = list.head;
      ASAN_UNPOISON_MEMORY_REGION(node, sizeof(T));
      list.head = node->next;
      --list.size;
      return reinterpret_cast<T*>(node);
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }

  void deallocate(T* pointer, size_t count) noexcept {
    FreeList& list = List();
    if (count == 1 && !list.closed && list.size < kKeptNodes) {
      if (list.size == 0) Reclaim();
      FreeNode* node = reinterpret_cast<FreeNode*>(pointer);
      node->next = list.head;
      list.head = node;
      ++list.size;
      // A kept node is free memory: under AddressSanitizer any use of it is reported, as a use
      // of a node given back to the heap would be. The link stays readable, so that
      // LeakSanitizer, which follows no pointer in poisoned memory, finds the nodes kept.
      ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(node) + sizeof(FreeNode),
                                sizeof(T) - sizeof(FreeNode));
      return;
    }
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

  struct FreeNode {
    FreeNode* next;
  };
  static_assert(sizeof(T) >= sizeof(FreeNode), "a node must hold the free list's link");

  // Trivially destructible, so that it can be read after the thread's other objects have gone.
  struct FreeList {
    FreeNode* head = nullptr;
    size_t size = 0;
    bool closed = false;  // the thread is ending: nodes go back to the heap
  };

  static FreeList& List() {
    static thread_local FreeList list;
    return list;
  }

  // Returns the kept nodes to the heap when the thread ends; armed by the first node kept.
  struct Reclaimer {
    ~Reclaimer() {
      FreeList& list = List();
      while (list.head != nullptr) {
        FreeNode* node = list.head;
        ASAN_UNPOISON_MEMORY_REGION(node, sizeof(T));
        list.head = node->next;
        ::operator delete(node);
      }
      list.size = 0;
      list.closed = true;
    }
  };
  static void Reclaim() { static thread_local Reclaimer reclaimer; }
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_NODE_POOL_H_
