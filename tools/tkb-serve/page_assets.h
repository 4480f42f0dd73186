// The files of the web page (HTML, style sheet, script), compiled into the binary at build time
// from the page/ folder beside this header, so the server needs no file at run time.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_PAGE_ASSETS_H_
#define TKBGROUP_TOOLS_TKB_SERVE_PAGE_ASSETS_H_

#include <cstddef>

namespace tkbtool {

struct PageAsset {
  const char* route;  // the URL path it is served under
  const char* contentType;
  const char* bytes;  // static storage
  size_t size;
};

extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_PAGE_ASSETS_H_
