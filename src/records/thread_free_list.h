// ThreadFreeList keeps, per thread and up to a bound, blocks of `kSize` bytes that a record let go
// of, so that the next record takes them again instead of going to the heap: the map nodes of
// NodePoolAllocator and the value chunks of ItemSlots. A kept block's first word holds the link
// of the list; the caller guarantees it may be overwritten (the block's object is destroyed, or
// its first member is a spare link). `Dispose` gives a block back to the heap: the caller's
// choice when the list is full or the thread ends, and the list's own at the thread's end.
//
// Under AddressSanitizer a kept block is poisoned but for its link, so that any use of it is
// reported, as a use of memory given back to the heap would be, and LeakSanitizer, which follows
// no pointer in poisoned memory, still finds the blocks kept.
#ifndef TKBGROUP_RECORDS_THREAD_FREE_LIST_H_
#define TKBGROUP_RECORDS_THREAD_FREE_LIST_H_

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstring>

#include "address_sanitizer.h"

namespace tkb {

template <size_t kSize, size_t kKept, void (*Dispose)(void*)>
class ThreadFreeList {
 public:
  static_assert(kSize >= sizeof(void*), "a block must hold the list's link");

  // A kept block, unpoisoned, or null when none is kept.
  static void* Take() {
    List& list = Get();
    void* block = list.head;
    if (block == nullptr) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(block, kSize);
    std::memcpy(&list.head, block, sizeof(void*));
    --list.size;
    return block;
  }

  // Keeps `block`; false (and nothing kept) when the list is full or its thread is ending.
  static bool Keep(void* block) {
    List& list = Get();
    if (list.closed || list.size >= kKept) return false;
    if (list.size == 0) ArmReclaimer();
    std::memcpy(block, &list.head, sizeof(void*));
    list.head = block;
    ++list.size;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), kSize - sizeof(void*));
    return true;
  }

 private:
  // Trivially destructible, so that it can be read after the thread's other objects have gone.
  struct List {
    void* head = nullptr;  // each kept block's first word links the next
    size_t size = 0;
    bool closed = false;  // the thread is ending: blocks go back to the heap
  };

  static List& Get() {
    static thread_local List list;
    return list;
  }

  // Gives the kept blocks back when the thread ends; armed by the first block kept.
  struct Reclaimer {
    ~Reclaimer() {
      List& list = Get();
      while (void* block = Take()) Dispose(block);
      list.closed = true;
    }
  };
  static void ArmReclaimer() { static thread_local Reclaimer reclaimer; }
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_THREAD_FREE_LIST_H_
