/* The explaining entry of the TKB grouping plug-in (libtkbgroup.so): one request grouped exactly
 * as CS_Process groups it, with, beside the response, a JSON document that says why each record
 * got its group (the checks that failed, each step with its trigger searches and rule lists, what
 * the step wrote, the TKB choice and, for a spell, the reporting episode). The README's section
 * "The explanation document" describes its members.
 *
 * The same rules as for plugin.h hold: the library must be prepared (CS_Prepare) first, calls
 * must be serialised, and no function throws. Hosts that never ask for an explanation need not
 * include this header; CS_Process is unchanged by it.
 */
#ifndef TKBGROUP_EXPLAIN_H_
#define TKBGROUP_EXPLAIN_H_

#include <stdint.h>

#include "tkbgroup/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Groups one request as CS_Process does and also explains it. The response is byte for byte
   CS_Process's; the explanation is a JSON document. Both buffers follow CS_Process's
   count-and-cut protocol; the explanation's count is stored in *explanationCount. */
TKB_EXPORT uint32_t CS_ProcessExplained(void* reserved, const char* request, char* response,
                                        uint32_t responseSize, char* explanation,
                                        uint32_t explanationSize, uint32_t* explanationCount);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TKBGROUP_EXPLAIN_H_ */
