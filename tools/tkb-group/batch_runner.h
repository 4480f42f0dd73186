// RunBatches drives the grouping of a whole run: it takes batches from a producer in input order,
// has them grouped, and hands the results to a consumer in the same order. With one job
// everything runs in this process. With more, the prepared process forks that many workers (so
// the reference data is shared copy-on-write); a feeder thread sends batch i to worker i mod N
// and the calling thread collects result i from the same worker, so the output is the same for
// every number of jobs.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_
#define TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_

#include <functional>
#include <string>

#include "plugin_library.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

// Fills the batch and returns true, or returns false when there is no more input.
using BatchProducer = std::function<bool(WorkBatch*)>;
using ResultConsumer = std::function<void(const BatchResult&)>;

// False with *error set when a worker could not be started or stopped unexpectedly.
bool RunBatches(PluginLibrary* plugin, const ModeSchema* csvMode, int jobs,
                const BatchProducer& produce, const ResultConsumer& consume, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_
