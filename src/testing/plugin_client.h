// Helpers for tests that drive the plug-in in-process through its exported functions.
#ifndef TKBGROUP_TESTING_PLUGIN_CLIENT_H_
#define TKBGROUP_TESTING_PLUGIN_CLIENT_H_

#include <string>

namespace tkb {

// CS_Process with a buffer grown until the response is whole; returns the response text.
// A null `request` pointer is passed as null.
std::string Group(const char* request);
inline std::string Group(const std::string& request) { return Group(request.c_str()); }

// CS_GetSchema, whole.
std::string Schema();

}  // namespace tkb

#endif  // TKBGROUP_TESTING_PLUGIN_CLIENT_H_
