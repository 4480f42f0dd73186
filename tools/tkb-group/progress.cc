#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace tkbtool {

Progress::Progress(bool enabled, uint64_t totalBytes)
    : enabled_(enabled && isatty(STDERR_FILENO)), totalBytes_(totalBytes) {}

void Progress::Update(uint64_t records, uint64_t bytesDone) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = seconds > 0 ? records / seconds : 0;
  char line[160];
  if (totalBytes_ > 0 && bytesDone > 0 && bytesDone <= totalBytes_) {
    double left = seconds * (static_cast<double>(totalBytes_) / bytesDone - 1);
    std::snprintf(line, sizeof(line), "\r%llu records, %.0f/s, %.0f s left   ",
                  static_cast<unsigned long long>(records), rate, left);
  } else {
    std::snprintf(line, sizeof(line), "\r%llu records, %.0f/s   ",
                  static_cast<unsigned long long>(records), rate);
  }
  width_ = std::fprintf(stderr, "%s", line) - 1;
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r%*s\r", width_, "");
  shown_ = false;
  lastDraw_ = {};
}

void Progress::Finish() {
  if (shown_) std::fputs("\n", stderr);
}

}  // namespace tkbtool
