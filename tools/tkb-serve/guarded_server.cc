#include "guarded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include "deadline_stream.h"

namespace tkbtool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;
// How long a closed connection is drained of what the client still sends (a body that was
// refused unread, say) so that the answer reaches it rather than a reset. A refusal is given
// less: it may come in a flood.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr auto kRefusalLinger = std::chrono::milliseconds(200);
constexpr size_t kLingerBytes = 256 * 1024;

// Runs each task (one connection) on a thread of its own; shutdown() waits for all of them.
// Where no thread can be started the task runs on the caller's thread, later than it should
// but answered.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  ThreadPerConnection() = default;
  ~ThreadPerConnection() override { shutdown(); }
  ThreadPerConnection(const ThreadPerConnection&) = delete;
  ThreadPerConnection& operator=(const ThreadPerConnection&) = delete;

  void enqueue(std::function<void()> task) override {
    {
      MutexLock lock(&mutex_);
      JoinFinished();
      workers_.emplace_back();
      Worker* worker = &workers_.back();
      try {
        worker->thread = std::thread([this, worker, task] {
          task();
          MutexLock done(&mutex_);
          worker->finished = true;
        });
        return;
      } catch (const std::system_error&) {
        workers_.pop_back();
      }
    }
    task();
  }

  void shutdown() override {
    std::list<Worker> workers;
    {
      MutexLock lock(&mutex_);
      workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;  // under the pool's mutex_; the thread does nothing after setting it
  };

  void JoinFinished() REQUIRES(mutex_) {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (!it->finished) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers_.erase(it);
    }
  }

  Mutex mutex_;
  std::list<Worker> workers_ GUARDED_BY(mutex_);
};

// A complete answer sent by this layer itself, for a connection httplib does not serve: 408 or
// 503.
void SendPlainAnswer(int sock, int status, const std::string& text) {
  const char* reason = status == 408 ? "Request Timeout" : "Service Unavailable";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                       std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
  // A fresh connection's send buffer takes it whole; a client that does not read loses it.
  (void)::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Ends the connection: the answer is followed by the end of the stream, and what the client
// still sends is read and dropped for a while, so that the close does not reset the connection
// before the client has read the answer.
void CloseGently(int sock, Clock::duration linger) {
  ::shutdown(sock, SHUT_WR);
  const Clock::time_point end = Clock::now() + linger;
  size_t drained = 0;
  char scrap[4096];
  while (drained < kLingerBytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd entry{sock, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t got = ::recv(sock, scrap, sizeof(scrap), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    drained += static_cast<size_t>(got);
  }
  ::close(sock);
}

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits) : limits_(limits) {
  new_task_queue = [] { return new ThreadPerConnection; };
}

GuardedServer::~GuardedServer() {
  // Bound but never served (a stop before listening): httplib closes only a socket it served.
  socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock != INVALID_SOCKET) ::close(sock);
}

bool GuardedServer::Bind(const std::string& address, int port, std::string* error) {
  const std::string where = "cannot listen on " + address;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* results = nullptr;
  int found = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &results);
  if (found != 0) {
    *error = where + ": " + gai_strerror(found);
    return false;
  }
  int failure = 0;
  int sock = -1;
  for (addrinfo* entry = results; entry != nullptr && sock < 0; entry = entry->ai_next) {
    sock = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (sock < 0) {
      failure = errno;
      continue;
    }
    // SO_REUSEADDR lets a restarted server bind while old connections wait out TIME_WAIT; it
    // never lets a second listener share the port.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (::bind(sock, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(sock, kBacklog) != 0) {
      failure = errno;
      ::close(sock);
      sock = -1;
    }
  }
  freeaddrinfo(results);
  if (sock < 0) {
    *error = failure == EADDRINUSE
                 ? where + ": port " + std::to_string(port) + " is in use"
                 : where + " port " + std::to_string(port) + ": " + std::strerror(failure);
    return false;
  }
  sockaddr_storage bound;
  socklen_t length = sizeof(bound);
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    *error = where + ": " + std::strerror(errno);
    ::close(sock);
    return false;
  }
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  svr_sock_ = sock;
  return true;
}

GuardedServer::Admission GuardedServer::Admit(const std::string& address) {
  MutexLock lock(&mutex_);
  if (connections_ >= limits_.total) return Admission::kServerFull;
  size_t& fromAddress = connectionsByAddress_[address];
  if (fromAddress >= limits_.perAddress) return Admission::kAddressFull;
  ++fromAddress;
  ++connections_;
  return Admission::kAdmitted;
}

void GuardedServer::Release(const std::string& address) {
  MutexLock lock(&mutex_);
  --connections_;
  auto it = connectionsByAddress_.find(address);
  if (--it->second == 0) connectionsByAddress_.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  const Clock::time_point start = Clock::now();
  DeadlineStream stream(sock, start + limits_.requestTimeout, limits_.requestTimeout);
  std::string address;
  int port = 0;
  stream.get_remote_ip_and_port(address, port);
  Admission admission = Admit(address);
  if (admission != Admission::kAdmitted) {
    SendPlainAnswer(sock, 503,
                    admission == Admission::kAddressFull
                        ? "too many connections from " + address + "; try again shortly\n"
                        : std::string("the server has too many connections; try again shortly\n"));
    CloseGently(sock, kRefusalLinger);
    return false;
  }
  bool connectionClosed = true;
  bool served = process_request(stream, true, connectionClosed, nullptr);
  if (stream.expired()) {
    SendPlainAnswer(sock, 408,
                    "the request did not arrive within " +
                        std::to_string(limits_.requestTimeout.count()) +
                        " seconds (--request-timeout)\n");
  }
  CloseGently(sock, kLinger);
  Release(address);
  return served;
}

}  // namespace tkbtool
