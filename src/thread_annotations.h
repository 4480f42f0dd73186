// The clang thread-safety attributes, as macros that are empty for other compilers, and a mutex
// and lock that carry them, so that state shared between threads says which lock guards it and
// clang's -Wthread-safety checks every access. A condition variable waits on the Mutex itself
// (std::condition_variable_any), as it is lockable. The library and the hosts share them.
#ifndef TKBGROUP_THREAD_ANNOTATIONS_H_
#define TKBGROUP_THREAD_ANNOTATIONS_H_

#include <mutex>

#if defined(__clang__)
#define TKB_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TKB_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TKB_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TKB_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TKB_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TKB_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TKB_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TKB_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TKB_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TKB_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace tkb {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->lock(); }
  ~MutexLock() RELEASE() { mutex_->unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* mutex_;
};

}  // namespace tkb

namespace tkbtool {
using tkb::Mutex;
using tkb::MutexLock;
}  // namespace tkbtool

#endif  // TKBGROUP_THREAD_ANNOTATIONS_H_
