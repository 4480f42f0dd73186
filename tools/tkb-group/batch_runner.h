// RunBatches drives the grouping of a whole run: it takes batches from a producer in input order,
// has them grouped, and hands the results to a consumer in the same order. With one job
// everything runs in this process. With more, the prepared process forks that many workers (so
// the reference data is shared copy-on-write); a feeder thread sends each batch to the worker
// with the fewest in hand and the calling thread collects the results in batch order, so the
// output is the same for every number of jobs. `forkOne` has one job run in a forked worker too,
// so that a measurement can compare N workers with one. `explain` (null: none) names the spells
// whose explanations the results carry.
//
// A worker that dies, or a pipe to one that fails, ends the run: the other workers are stopped
// and the consumer gets no result after the first one missing. The producer runs on the feeder
// thread; the consumer on the calling thread.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_
#define TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_

#include <functional>
#include <string>

#include "explain_output.h"
#include "plugin_library.h"
#include "pricing.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

// Fills the batch and returns true, or returns false when there is no more input.
using BatchProducer = std::function<bool(WorkBatch*)>;
// Takes one result; false stops the run at once (the consumer keeps its own reason).
using ResultConsumer = std::function<bool(const BatchResult&)>;

// True when every batch produced was grouped and consumed. False with *error set when a worker
// could not be started or failed, naming it and what became of it; false with *error empty
// when the consumer stopped the run. Every worker has ended when it returns. With `tariff` the
// results carry their prices (see BatchGrouper), and with `explain` the explanations of the
// spells it names.
bool RunBatches(PluginLibrary* plugin, const ModeSchema* csvMode, int jobs, bool forkOne,
                const BatchProducer& produce, const ResultConsumer& consume, std::string* error,
                const Tariff* tariff = nullptr, const ExplainSelection* explain = nullptr);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_
