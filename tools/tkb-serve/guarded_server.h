// GuardedServer is httplib's server with the connection handling a server needs where every
// program on the machine can reach it:
//   - It binds a listening socket of its own, with SO_REUSEADDR alone. httplib's sets
//     SO_REUSEPORT, with which a second server on the same port starts as well and the two
//     share the connections; here the second fails with "port N is in use". Its backlog is 128,
//     not httplib's 5.
//   - Each connection is served on a thread of its own, up to `total` connections at once and
//     `perAddress` from one client address; a connection beyond either is answered 503 at once.
//     A pool of one thread per core would let as many slow clients hold every thread.
//   - Each connection carries one request, whose head and body must arrive within
//     `requestTimeout` of the connection (else it is answered 408), and whose response may wait
//     for the client to take it for at most that long in all (see DeadlineStream).
// Routes and handlers are set on the object as on any httplib server, before Bind.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_GUARDED_SERVER_H_
#define TKBGROUP_TOOLS_TKB_SERVE_GUARDED_SERVER_H_

#include <httplib.h>

#include <chrono>
#include <map>
#include <string>

#include "thread_annotations.h"

namespace tkbtool {

struct ConnectionLimits {
  std::chrono::seconds requestTimeout{10};
  size_t perAddress = 8;
  size_t total = 128;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ConnectionLimits& limits);
  ~GuardedServer() override;
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  // Binds `address` (a name or a numeric address) and `port` (0 takes a free one) and listens;
  // listen_after_bind() then serves. False with *error set, in words for the user, when no
  // address of that name can be bound.
  bool Bind(const std::string& address, int port, std::string* error);
  int port() const { return port_; }

 private:
  enum class Admission { kAdmitted, kAddressFull, kServerFull };

  // httplib calls this on the task queue's thread for each connection it accepts.
  bool process_and_close_socket(socket_t sock) override;
  Admission Admit(const std::string& address);
  void Release(const std::string& address);

  const ConnectionLimits limits_;
  int port_ = 0;
  Mutex mutex_;
  std::map<std::string, size_t> connectionsByAddress_ GUARDED_BY(mutex_);
  size_t connections_ GUARDED_BY(mutex_) = 0;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_GUARDED_SERVER_H_
