#include "request_screen.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace tkbtool {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

RequestScreen::RequestScreen(const std::string& bindAddress, int port) {
  const bool ipv6 = bindAddress.find(':') != std::string::npos;
  std::vector<std::string> names = {"127.0.0.1", "localhost",
                                    ipv6 ? "[" + bindAddress + "]" : bindAddress};
  if (ipv6) names.push_back("[::1]");
  const std::string suffix = ":" + std::to_string(port);
  for (const std::string& name : names) {
    std::string host = Lower(name);
    if (std::find(hosts_.begin(), hosts_.end(), host + suffix) != hosts_.end()) continue;
    hosts_.push_back(host + suffix);
    // A browser leaves out the port of its scheme's default.
    if (port == 80) hosts_.push_back(host);
  }
}

bool RequestScreen::IsOwnHost(const std::string& host) const {
  return std::find(hosts_.begin(), hosts_.end(), Lower(host)) != hosts_.end();
}

bool RequestScreen::Admits(const httplib::Request& request, std::string* reason) const {
  if (request.get_header_value_count("Host") != 1 || !IsOwnHost(request.get_header_value("Host"))) {
    *reason = "the request does not name this server in its Host header (use " + hosts_[0] + ")";
    return false;
  }
  const std::string scheme = "http://";
  size_t origins = request.get_header_value_count("Origin");
  for (size_t i = 0; i < origins; ++i) {
    std::string origin = request.get_header_value("Origin", i);
    if (origin.size() <= scheme.size() ||
        strncasecmp(origin.c_str(), scheme.c_str(), scheme.size()) != 0 ||
        !IsOwnHost(origin.substr(scheme.size()))) {
      *reason = "the request comes from a page of another site";
      return false;
    }
  }
  return true;
}

}  // namespace tkbtool
