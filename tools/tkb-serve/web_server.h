// WebServer answers the page and its API over HTTP:
//   GET  /               the page (and /page.css, /page.js), compiled into the binary
//   GET  /api/schema     the plug-in's schema document
//   POST /api/group      one request document in, the plug-in's response out
//   POST /api/batch      a JSONL or CSV extract in (?format=csv|jsonl&mode=M&spellColumn=C),
//                        progress lines and then the summary and output files out (JSON lines)
// Requests larger than the limit are refused with 413. Only fixed routes exist: the server never
// reads or writes a path that a request names. The service must outlive the server.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_
#define TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_

#include <httplib.h>

#include <string>

#include "grouping_service.h"

namespace tkbtool {

class WebServer {
 public:
  WebServer(GroupingService* service, size_t maxRequestBytes);
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds to `address`; `port` 0 takes a free port. False when the address cannot be bound.
  bool Bind(const std::string& address, int port);
  int port() const { return port_; }

  // Serves until Stop() is called; false when serving failed.
  bool Run();
  // May be called from any thread.
  void Stop() { server_.stop(); }

 private:
  void AddRoutes();
  void Group(const httplib::Request& request, httplib::Response& response);
  void Batch(const httplib::Request& request, httplib::Response& response);
  void AnswerError(const httplib::Request& request, httplib::Response& response);

  GroupingService* service_;
  size_t maxRequestBytes_;
  int port_ = 0;
  httplib::Server server_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_
