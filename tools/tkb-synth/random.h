// Random is the one source of chance of the data generator: a small SplitMix64 generator whose
// sequence depends only on its seed, so a seed gives the same data set on every platform and
// with every standard library (the <random> distributions promise no such thing).
//
// Not thread-safe; each generator run owns one.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_RANDOM_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tkbtool {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // 0 <= result < bound; bound must be positive.
  size_t Below(size_t bound) { return static_cast<size_t>((Next() >> 11) % bound); }

  // low <= result <= high.
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<size_t>(high - low) + 1));
  }

  bool Percent(int percent) { return static_cast<int>(Below(100)) < percent; }

  // An index drawn with the given relative weights (at least one positive).
  size_t Weighted(std::initializer_list<int> weights) {
    int total = 0;
    for (int weight : weights) total += weight;
    int draw = static_cast<int>(Below(static_cast<size_t>(total)));
    size_t index = 0;
    for (int weight : weights) {
      if (draw < weight) return index;
      draw -= weight;
      ++index;
    }
    return index - 1;
  }

  // `items` must not be empty.
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  template <typename T>
  void Shuffle(std::vector<T>* items) {
    for (size_t i = items->size(); i > 1; --i) std::swap((*items)[i - 1], (*items)[Below(i)]);
  }

 private:
  uint64_t state_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_RANDOM_H_
