# Writes OUTPUT, a C++ source that holds the files of the page as string literals (every byte
# escaped, so any content compiles), with the route and content type of each, and the sample
# request files of SAMPLE_DIR (every <mode>.jsonl there but the .expected.jsonl golden files),
# each under the name of its mode.
#   cmake -DPAGE_DIR=<folder of the page files> -DSAMPLE_DIR=<folder> -DOUTPUT=<file>
#         -P embed_page.cmake
# Three parallel lists: file, route, media type (every file is UTF-8 text).
set(files index.html page.css page.js why.js)
set(routes / /page.css /page.js /why.js)
set(types text/html text/css text/javascript text/javascript)

set(literals "")
set(literal_count 0)

# Appends the bytes of `path` to `literals` as a new array; sets `name` to the array's name and
# `size` to its length in bytes.
macro(embed_file path)
  file(READ "${path}" content HEX)
  string(LENGTH "${content}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${content}")
  set(name "kEmbedded${literal_count}")
  string(APPEND literals "const char ${name}[] = \"${escaped}\";\n")
  math(EXPR literal_count "${literal_count} + 1")
endmacro()

set(page_table "")
set(page_count 0)
foreach(file ${files})
  list(GET routes ${page_count} route)
  list(GET types ${page_count} type)
  embed_file("${PAGE_DIR}/${file}")
  string(APPEND page_table "    {\"${route}\", \"${type}; charset=utf-8\", ${name}, ${size}},\n")
  math(EXPR page_count "${page_count} + 1")
endforeach()

file(GLOB sample_files "${SAMPLE_DIR}/*.jsonl")
list(FILTER sample_files EXCLUDE REGEX "\\.expected\\.jsonl$")
list(SORT sample_files)
set(sample_table "")
set(sample_count 0)
foreach(path ${sample_files})
  get_filename_component(stem "${path}" NAME_WE)
  string(TOUPPER "${stem}" mode)
  embed_file("${path}")
  string(APPEND sample_table "    {\"${mode}\", ${name}, ${size}},\n")
  math(EXPR sample_count "${sample_count} + 1")
endforeach()
if(sample_count EQUAL 0)
  # An empty aggregate initialiser would not compile; the table then holds nothing usable.
  set(sample_table "    {\"\", \"\", 0},\n")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated from the page files and the sample requests by embed_page.cmake; do not edit.
#include \"page_assets.h\"

namespace tkbtool {
namespace {

${literals}
}  // namespace

const PageAsset kPageAssets[] = {
${page_table}};
const size_t kPageAssetCount = ${page_count};

const SampleRequestFile kSampleRequestFiles[] = {
${sample_table}};
const size_t kSampleRequestFileCount = ${sample_count};

}  // namespace tkbtool
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
