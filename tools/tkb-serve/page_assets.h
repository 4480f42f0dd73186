// The files of the web page (HTML, style sheet, script), compiled into the binary at build time
// from the page/ folder beside this header, and the sample request files of the repository
// (data/sample/requests/), so the server needs no file at run time.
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

// One JSONL file of sample request documents, one a line, for the mode it is named after.
struct SampleRequestFile {
  const char* mode;   // "APC" for apc.jsonl
  const char* bytes;  // static storage
  size_t size;
};

extern const SampleRequestFile kSampleRequestFiles[];
extern const size_t kSampleRequestFileCount;

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_PAGE_ASSETS_H_
