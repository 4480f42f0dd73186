/* A fault-injection library for the tests of tkb-group, loaded with LD_PRELOAD. It makes one kind
 * of call on one file fail, as a failing disk or a full one would:
 *   TKB_FAULT_PATH   the file: a path ending in this text when the text holds a "/", else any
 *                    file whose name holds it (so a temporary ".NAME.tmp-..." written beside NAME
 *                    counts as NAME)
 *   TKB_FAULT_OP     read (read, fread), write (write, fwrite), fsync (fsync, fdatasync) or close
 *   TKB_FAULT_ERRNO  EIO (the default) or ENOSPC
 *   TKB_FAULT_AFTER  for read and write: the bytes that pass, over all opens of the file, before
 *                    the calls fail (default 0)
 * It follows the file's descriptors and streams from the calls that open them. Without
 * TKB_FAULT_PATH every call passes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxFds = 4096, kMaxStreams = 64 };
enum Op { kNone, kRead, kWrite, kSync, kClose };

static pthread_once_t once = PTHREAD_ONCE_INIT;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static const char* faultPath;
static enum Op faultOp = kNone;
static int faultErrno = EIO;
static long long faultAfter;
static long long passed; /* bytes read or written on the file so far */
static unsigned char trackedFds[kMaxFds];
static FILE* trackedStreams[kMaxStreams];

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static void Configure(void) {
  faultPath = getenv("TKB_FAULT_PATH");
  const char* op = getenv("TKB_FAULT_OP");
  const char* number = getenv("TKB_FAULT_ERRNO");
  const char* after = getenv("TKB_FAULT_AFTER");
  if (faultPath == NULL || *faultPath == '\0' || op == NULL) {
    faultPath = NULL;
    return;
  }
  faultOp = strcmp(op, "read") == 0    ? kRead
            : strcmp(op, "write") == 0 ? kWrite
            : strcmp(op, "fsync") == 0 ? kSync
            : strcmp(op, "close") == 0 ? kClose
                                       : kNone;
  if (number != NULL && strcmp(number, "ENOSPC") == 0) faultErrno = ENOSPC;
  faultAfter = after != NULL ? atoll(after) : 0;
}

static int Matches(const char* path) {
  pthread_once(&once, Configure);
  if (faultPath == NULL || path == NULL) return 0;
  if (strchr(faultPath, '/') != NULL) {
    size_t length = strlen(path), tail = strlen(faultPath);
    return length >= tail && strcmp(path + length - tail, faultPath) == 0;
  }
  const char* name = strrchr(path, '/');
  return strstr(name != NULL ? name + 1 : path, faultPath) != NULL;
}

static void TrackFd(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxFds) trackedFds[fd] = (unsigned char)Matches(path);
}

static int FdFaults(int fd, enum Op op) {
  return faultOp == op && fd >= 0 && fd < kMaxFds && trackedFds[fd];
}

static void TrackStream(FILE* stream, int matches) {
  if (stream == NULL) return;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kMaxStreams; ++i) {
    if (matches && trackedStreams[i] == NULL) {
      trackedStreams[i] = stream;
      break;
    }
    if (!matches && trackedStreams[i] == stream) trackedStreams[i] = NULL;
  }
  pthread_mutex_unlock(&lock);
}

static int StreamFaults(FILE* stream, enum Op op) {
  if (faultOp != op || stream == NULL) return 0;
  int found = 0;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kMaxStreams; ++i) found |= trackedStreams[i] == stream;
  pthread_mutex_unlock(&lock);
  return found;
}

/* The bytes of a transfer of `size` that may still pass. */
static size_t Allowance(size_t size) {
  pthread_mutex_lock(&lock);
  long long left = faultAfter - passed;
  pthread_mutex_unlock(&lock);
  if (left <= 0) return 0;
  return (unsigned long long)left < size ? (size_t)left : size;
}

static void Passed(long long bytes) {
  if (bytes <= 0) return;
  pthread_mutex_lock(&lock);
  passed += bytes;
  pthread_mutex_unlock(&lock);
}

/* Opening: every call that yields a descriptor or a stream for a named file. */

static mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

/* The mode that follows the flags of an open call only when they create a file. */
#define GET_MODE(flags, mode)              \
  do {                                     \
    va_list arguments;                     \
    va_start(arguments, flags);            \
    mode = ModeArgument(flags, arguments); \
    va_end(arguments);                     \
  } while (0)

/* open and open64 (one call on 64-bit systems) are openat in the current folder. */
static int OpenTracked(int folder, const char* path, int flags, mode_t mode) {
  int fd = REAL(openat)(folder, path, flags, mode);
  TrackFd(fd, path);
  return fd;
}

int open(const char* path, int flags, ...) {
  mode_t mode;
  GET_MODE(flags, mode);
  return OpenTracked(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode;
  GET_MODE(flags, mode);
  return OpenTracked(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode;
  GET_MODE(flags, mode);
  return OpenTracked(folder, path, flags, mode);
}

int mkostemp(char* pattern, int flags) {
  int fd = REAL(mkostemp)(pattern, flags);
  TrackFd(fd, pattern);
  return fd;
}

int mkstemp(char* pattern) {
  int fd = REAL(mkstemp)(pattern);
  TrackFd(fd, pattern);
  return fd;
}

static FILE* TrackOpened(FILE* stream, const char* path) {
  if (stream != NULL && Matches(path)) {
    TrackFd(fileno(stream), path);
    TrackStream(stream, 1);
  }
  return stream;
}

FILE* fopen(const char* path, const char* mode) {
  return TrackOpened(REAL(fopen)(path, mode), path);
}

FILE* fopen64(const char* path, const char* mode) {
  return TrackOpened(REAL(fopen64)(path, mode), path);
}

FILE* fdopen(int fd, const char* mode) {
  FILE* stream = REAL(fdopen)(fd, mode);
  if (stream != NULL && fd >= 0 && fd < kMaxFds && trackedFds[fd]) TrackStream(stream, 1);
  return stream;
}

/* The calls that fail. */

/* A transfer of which only the allowance passes; none left, the call fails. */
static ssize_t FdTransfer(int fd, void* buffer, size_t size, int reading) {
  size_t allowed = Allowance(size);
  if (allowed == 0 && size > 0) {
    errno = faultErrno;
    return -1;
  }
  ssize_t done = reading ? REAL(read)(fd, buffer, allowed) : REAL(write)(fd, buffer, allowed);
  Passed(done);
  return done;
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (!FdFaults(fd, kRead)) return REAL(read)(fd, buffer, size);
  return FdTransfer(fd, buffer, size, 1);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (!FdFaults(fd, kWrite)) return REAL(write)(fd, buffer, size);
  return FdTransfer(fd, (void*)buffer, size, 0);
}

/* A stream call that fails sets the stream's error indicator, as a failing read or write does
 * inside the C library. */
static size_t StreamTransfer(void* buffer, size_t size, size_t count, FILE* stream, int reading) {
  size_t allowed = size == 0 ? 0 : Allowance(size * count) / size;
  size_t done = reading ? REAL(fread)(buffer, size, allowed, stream)
                        : REAL(fwrite)(buffer, size, allowed, stream);
  Passed((long long)(done * size));
  if (done < count) {
    stream->_flags |= _IO_ERR_SEEN;
    errno = faultErrno;
  }
  return done;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  if (!StreamFaults(stream, kRead)) return REAL(fread)(buffer, size, count, stream);
  return StreamTransfer(buffer, size, count, stream, 1);
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (!StreamFaults(stream, kWrite)) return REAL(fwrite)(buffer, size, count, stream);
  return StreamTransfer((void*)buffer, size, count, stream, 0);
}

int fsync(int fd) {
  if (!FdFaults(fd, kSync)) return REAL(fsync)(fd);
  errno = faultErrno;
  return -1;
}

int fdatasync(int fd) {
  if (!FdFaults(fd, kSync)) return REAL(fdatasync)(fd);
  errno = faultErrno;
  return -1;
}

/* A close that fails has still released the descriptor, as on Linux. */
int close(int fd) {
  int faults = FdFaults(fd, kClose);
  if (fd >= 0 && fd < kMaxFds) trackedFds[fd] = 0;
  int result = REAL(close)(fd);
  if (!faults || result != 0) return result;
  errno = faultErrno;
  return -1;
}

int fclose(FILE* stream) {
  int fd = stream != NULL ? fileno(stream) : -1;
  TrackStream(stream, 0);
  if (fd >= 0 && fd < kMaxFds) trackedFds[fd] = 0;
  return REAL(fclose)(stream);
}
