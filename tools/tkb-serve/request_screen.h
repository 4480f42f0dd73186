// RequestScreen decides which requests the server takes at all. The server listens on this
// machine, where any web page the user opens can send it requests: a page may POST plain text
// or a form to it without asking the browser first, and a page of a host name that its owner
// makes resolve to 127.0.0.1 (DNS rebinding) counts as of the same origin as the server, so it
// may even read the answers. A request is therefore taken only when its Host header names the
// server itself (127.0.0.1, localhost or the address it is bound to, with its port; [::1] too
// when it is bound to an IPv6 address), and, when it carries an Origin header (browsers add one
// to every request a page makes but a plain GET), when that is the server's own.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_REQUEST_SCREEN_H_
#define TKBGROUP_TOOLS_TKB_SERVE_REQUEST_SCREEN_H_

#include <httplib.h>

#include <string>
#include <vector>

namespace tkbtool {

class RequestScreen {
 public:
  // `bindAddress` as given on the command line; `port` the one bound.
  RequestScreen(const std::string& bindAddress, int port);

  // True when the request may be served; else false with *reason set to a short sentence.
  bool Admits(const httplib::Request& request, std::string* reason) const;

 private:
  bool IsOwnHost(const std::string& host) const;

  std::vector<std::string> hosts_;  // the Host values taken, in lower case
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_REQUEST_SCREEN_H_
