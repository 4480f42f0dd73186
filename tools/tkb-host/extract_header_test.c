/* The public header compiles as C (this file is built into tkb_extract_api_test): a C host
   includes it as it stands. */
#include "tkbgroup/extract.h"

/* Every call of the interface, named once, so that a declaration C cannot read fails here. */
int TkbxHeaderCompilesAsC(void);
int TkbxHeaderCompilesAsC(void) {
  tkbx_extract* extract = NULL;
  tkbx_table table;
  size_t count = 0;
  int status = tkbx_extract_open("", 0, "", 0, &extract);
  (void)tkbx_extract_message(extract, &count);
  (void)tkbx_extract_units(extract, &count);
  (void)tkbx_extract_table(extract, TKBX_EPISODES, 0, &table);
  tkbx_extract_close(extract);
  return status;
}
