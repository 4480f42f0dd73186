// DeadlineStream is the connection of one request as httplib's server reads and writes it, with
// a bound on how long the client can keep the server waiting: the request (its head and its
// body) must have arrived by a deadline, and the response may wait for the client to take it
// for at most a given time in all. httplib's own stream times each read alone, so a client that
// sends a byte every few seconds could hold a thread for ever; this one cannot hold it past its
// bounds. The caller owns the socket and keeps it open while the stream is used; one thread at a
// time uses a stream.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_DEADLINE_STREAM_H_
#define TKBGROUP_TOOLS_TKB_SERVE_DEADLINE_STREAM_H_

#include <httplib.h>

#include <chrono>
#include <string>

namespace tkbtool {

class DeadlineStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineStream(int socket, Clock::time_point readDeadline, Clock::duration writeWait)
      : socket_(socket), readDeadline_(readDeadline), writeWaitLeft_(writeWait) {}
  DeadlineStream(const DeadlineStream&) = delete;
  DeadlineStream& operator=(const DeadlineStream&) = delete;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

  // A read met the deadline: the request did not arrive in time. Nothing is written after that,
  // so that the caller can answer with a status of its own. (Every read comes before the
  // response: only the interim "100 Continue" can have gone out.)
  bool expired() const { return expired_; }

 private:
  // Wait until the socket can be read (written), or return false once the deadline has passed
  // (the time to wait for writing is used up).
  bool WaitReadable() const;
  bool WaitWritable() const;

  int socket_;
  Clock::time_point readDeadline_;
  mutable Clock::duration writeWaitLeft_;
  mutable bool expired_ = false;
  // httplib reads the head a byte at a time; the bytes come from the socket in blocks.
  char buffer_[4096];
  size_t position_ = 0;
  size_t size_ = 0;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_DEADLINE_STREAM_H_
