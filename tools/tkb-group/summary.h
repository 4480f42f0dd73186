// The counts the batch host reports at the end of a run. Each worker counts its own batches;
// the parent merges them, so the figures are the same for any number of workers.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tkbtool {

struct Summary {
  uint64_t spells = 0;
  uint64_t episodes = 0;
  uint64_t grouped = 0;      // episodes answered with "Success" true
  uint64_t ungroupable = 0;  // episodes grouped "UZ01Z"
  uint64_t rejected = 0;     // input records that were not grouped, or answered "{}"
  std::map<std::string, uint64_t> tkbs;
  std::map<std::string, uint64_t> errors;  // by message text
  // Set by the parent, not counted: the --limit that cut the run short, or 0 for a whole run.
  uint64_t trialOf = 0;

  void Merge(const Summary& other);

  // The `limit` most frequent keys, most frequent first (ties by key).
  static std::vector<std::pair<std::string, uint64_t>> Top(
      const std::map<std::string, uint64_t>& counts, size_t limit);

  // The readable report for standard error.
  std::string Text(double seconds) const;
  std::string Json(double seconds) const;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_
