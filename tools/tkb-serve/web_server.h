// WebServer answers the page and its API over HTTP:
//   GET  /               the page (and /page.css, /page.js), compiled into the binary
//   GET  /api/schema     the plug-in's schema document
//   GET  /api/labels, /api/tkb-descriptions, /api/samples
//                        the item labels, the TKB descriptions and the sample requests of
//                        PageData
//   POST /api/group      one request document in, the plug-in's response out
//   POST /api/explain    one request document in, {"Response": the plug-in's response,
//                        "Explanation": its explanation of the grouping} out; 501 when the
//                        plug-in cannot explain
//   POST /api/batch      a JSONL or CSV extract in (?format=csv|jsonl&mode=M&spellColumn=C
//                        &allowUnknownColumns=1), progress lines and then the summary and
//                        output files out (JSON lines); a CSV header that does not fit the
//                        mode is refused with 400
// A request that does not name the server in its Host, or comes from another site's page, is
// refused with 403 (see RequestScreen); /api/group and /api/explain take only Content-Type
// application/json
// (else 415), so that no page can send it a request without the browser asking the server first.
// Bodies larger than the limit are refused with 413, however they are sent; a body sent with a
// Content-Encoding other than identity is refused with 415. A response of /api/group (or a
// response or explanation of /api/explain) longer than the plug-in's bound is answered 500 with
// an error object. Connections are handled as
// GuardedServer says. Only fixed routes exist: the server never reads or writes a path that a
// request names. The service and the page data must outlive the server.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_
#define TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

#include "grouping_service.h"
#include "guarded_server.h"
#include "page_data.h"
#include "request_screen.h"

namespace tkbtool {

class WebServer {
 public:
  WebServer(GroupingService* service, const PageData* pageData, size_t maxRequestBytes,
            const ConnectionLimits& limits);
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds to `address`; `port` 0 takes a free port. False with *error set when the address
  // cannot be bound (another server on the port, say).
  bool Bind(const std::string& address, int port, std::string* error);
  int port() const { return server_.port(); }

  // Serves until Stop() has taken effect; returns at once when it did so before. False when
  // serving failed.
  bool Run();
  // Asks Run() to return. httplib's stop() does nothing until the server is listening, so a
  // request that comes before that is kept: true once it has reached the server (or Run() has
  // returned), false while it waits, in which case the caller calls again a little later. Called
  // from one thread (any one) at a time.
  bool Stop();

 private:
  void AddRoutes();
  // False when the request is refused before its route sees it; *response then holds the answer.
  bool Screen(const httplib::Request& request, httplib::Response& response) const;
  // /api/group, and /api/explain when `explain` is set.
  void Group(const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader& reader, bool explain);
  void Batch(const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader& reader);
  void AnswerError(const httplib::Request& request, httplib::Response& response);

  GroupingService* service_;
  const PageData* pageData_;
  size_t maxRequestBytes_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> stopSent_{false};
  std::atomic<bool> runEnded_{false};
  GuardedServer server_;
  std::unique_ptr<RequestScreen> screen_;  // made by Bind, for the port bound
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_WEB_SERVER_H_
