# Writes OUTPUT, a C++ source that holds the files of the page as string literals (every byte
# escaped, so any content compiles), with the route and content type of each.
#   cmake -DPAGE_DIR=<folder of the page files> -DOUTPUT=<file> -P embed_page.cmake
# Three parallel lists: file, route, media type (every file is UTF-8 text).
set(files index.html page.css page.js)
set(routes / /page.css /page.js)
set(types text/html text/css text/javascript)

set(literals "")
set(table "")
set(index 0)
foreach(file ${files})
  list(GET routes ${index} route)
  list(GET types ${index} type)
  file(READ "${PAGE_DIR}/${file}" content HEX)
  string(LENGTH "${content}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${content}")
  string(APPEND literals "const char kAsset${index}[] = \"${escaped}\";\n")
  string(APPEND table "    {\"${route}\", \"${type}; charset=utf-8\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Generated from the page files by embed_page.cmake; do not edit.
#include \"page_assets.h\"

namespace tkbtool {
namespace {

${literals}
}  // namespace

const PageAsset kPageAssets[] = {
${table}};
const size_t kPageAssetCount = ${index};

}  // namespace tkbtool
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
