#include "temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tkbtool {
namespace {

// A run holds at most five outputs; the room is fixed, as the handler may not allocate.
constexpr int kSlotCount = 8;
constexpr size_t kPathBytes = 4096;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A lock-free flag, so that a handler running on any thread sees the whole name once it is set.
struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};

Slot slots[kSlotCount];
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags");

extern "C" void RemoveAndEnd(int signal) {
  for (Slot& slot : slots) {
    if (slot.used.load(std::memory_order_acquire)) unlink(slot.path);
  }
  // The handler was reset on entry (SA_RESETHAND) and the signal is blocked until it returns;
  // raised again, it ends the process then, by the signal.
  raise(signal);
}

extern "C" void ForgetInChild() {
  for (Slot& slot : slots) slot.used.store(false);
}

void InstallOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  pthread_atfork(nullptr, nullptr, ForgetInChild);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) {
    struct sigaction previous;
    // A signal ignored from the start (nohup) stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

bool RegisterTemporaryFile(const std::string& path) {
  InstallOnce();
  if (path.size() >= kPathBytes) return false;
  for (Slot& slot : slots) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.used.load() && path == slot.path) slot.used.store(false);
  }
}

}  // namespace tkbtool
