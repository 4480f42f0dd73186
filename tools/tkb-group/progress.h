// Progress draws "records done, rate, time left" on standard error while a run groups, at most
// ten times a second, and only when standard error is a terminal. The caller rubs the line out
// (Clear) before it writes a message of its own. One thread only.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PROGRESS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PROGRESS_H_

#include <chrono>
#include <cstdint>

namespace tkbtool {

class Progress {
 public:
  // `totalBytes` is the size of the input, 0 when unknown (no time left is shown then).
  Progress(bool enabled, uint64_t totalBytes);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(uint64_t records, uint64_t bytesDone);
  // Rubs the progress line out, so that a message written next starts a line of its own and
  // nothing of the progress line is left after it; the next update draws it again at once.
  void Clear();
  // Ends the line drawn, if any.
  void Finish();

 private:
  bool enabled_;
  uint64_t totalBytes_;
  bool shown_ = false;
  int width_ = 0;  // of the line shown, without its leading CR
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PROGRESS_H_
