#include "deadline_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tkbtool {
namespace {

// Waits for `events` on the socket for at most `wait`; true when they came, or when the socket
// or the wait failed (the next call on the socket then says how); false when the time ran out or
// a signal came.
bool Poll(int socket, short events, DeadlineStream::Clock::duration wait) {
  if (wait <= DeadlineStream::Clock::duration::zero()) return false;
  // Rounded up, so that a wait of less than a millisecond still waits.
  auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(wait + std::chrono::microseconds(999));
  pollfd entry{socket, events, 0};
  int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(milliseconds.count(), 1 << 30)));
  return ready > 0 || (ready < 0 && errno != EINTR);
}

void AddressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address;
  socklen_t length = sizeof(address);
  sockaddr* raw = reinterpret_cast<sockaddr*>(&address);
  int got = peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length);
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (got != 0 || getnameinfo(raw, length, host, sizeof(host), service, sizeof(service),
                              NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    ip.clear();
    port = 0;
    return;
  }
  ip = host;
  port = std::atoi(service);
}

}  // namespace

bool DeadlineStream::WaitReadable() const {
  for (;;) {
    if (Poll(socket_, POLLIN, readDeadline_ - Clock::now())) return true;
    if (Clock::now() >= readDeadline_) {
      expired_ = true;
      return false;
    }
    // Interrupted: wait for what is left.
  }
}

bool DeadlineStream::WaitWritable() const {
  for (;;) {
    Clock::time_point start = Clock::now();
    bool ready = Poll(socket_, POLLOUT, writeWaitLeft_);
    writeWaitLeft_ -= Clock::now() - start;
    if (ready) return true;
    if (writeWaitLeft_ <= Clock::duration::zero()) return false;
  }
}

bool DeadlineStream::is_readable() const {
  return !expired_ && (position_ < size_ || WaitReadable());
}

bool DeadlineStream::is_writable() const { return !expired_ && WaitWritable(); }

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (position_ < size_) {
    size_t taken = std::min(size, size_ - position_);
    std::memcpy(ptr, buffer_ + position_, taken);
    position_ += taken;
    return static_cast<ssize_t>(taken);
  }
  // A large read goes straight to the caller's memory.
  bool direct = size >= sizeof(buffer_);
  for (;;) {
    if (expired_ || !WaitReadable()) return -1;
    ssize_t got =
        ::recv(socket_, direct ? ptr : buffer_, direct ? size : sizeof(buffer_), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got <= 0 || direct) return got;
    position_ = 0;
    size_ = static_cast<size_t>(got);
    return read(ptr, size);
  }
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  for (;;) {
    if (expired_) return -1;
    ssize_t sent = ::send(socket_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitWritable()) return -1;
  }
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  AddressOf(socket_, true, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  AddressOf(socket_, false, ip, port);
}

}  // namespace tkbtool
