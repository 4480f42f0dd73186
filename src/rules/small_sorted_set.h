// SmallSortedSet is the scratch set of one rule evaluation: the distinct values met so far by the
// nesting and distinct-sum checks. It keeps its elements sorted in a fixed inline array and moves
// to the heap only when a set outgrows it, so the usual evaluation allocates nothing.
//
// T must be cheap to copy and ordered by operator<. The set lives on the evaluating function's
// stack; copying is disabled because nothing needs it.
#ifndef TKBGROUP_RULES_SMALL_SORTED_SET_H_
#define TKBGROUP_RULES_SMALL_SORTED_SET_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tkb {

template <typename T, size_t kInline = 16>
class SmallSortedSet {
 public:
  SmallSortedSet() = default;
  SmallSortedSet(const SmallSortedSet&) = delete;
  SmallSortedSet& operator=(const SmallSortedSet&) = delete;

  size_t size() const { return onHeap_ ? heap_.size() : size_; }

  bool Contains(const T& value) const {
    const T* begin = data();
    const T* end = begin + size();
    const T* it = std::lower_bound(begin, end, value);
    return it != end && !(value < *it);
  }

  // False (and no change) when the value is already present.
  bool Insert(const T& value) {
    if (onHeap_) {
      auto it = std::lower_bound(heap_.begin(), heap_.end(), value);
      if (it != heap_.end() && !(value < *it)) return false;
      heap_.insert(it, value);
      return true;
    }
    T* end = inline_.data() + size_;
    T* it = std::lower_bound(inline_.data(), end, value);
    if (it != end && !(value < *it)) return false;
    if (size_ == kInline) {
      heap_.reserve(2 * kInline);
      heap_.assign(inline_.data(), end);
      heap_.insert(heap_.begin() + (it - inline_.data()), value);
      onHeap_ = true;
      return true;
    }
    std::copy_backward(it, end, end + 1);
    *it = value;
    ++size_;
    return true;
  }

  // The heap capacity is kept for the next time the set outgrows the inline array.
  void Clear() {
    heap_.clear();
    size_ = 0;
    onHeap_ = false;
  }

 private:
  const T* data() const { return onHeap_ ? heap_.data() : inline_.data(); }

  std::array<T, kInline> inline_{};
  size_t size_ = 0;
  bool onHeap_ = false;
  std::vector<T> heap_;
};

}  // namespace tkb

#endif  // TKBGROUP_RULES_SMALL_SORTED_SET_H_
