// RunBatches drives the grouping of a whole run: it takes batches from a producer in input order,
// has them grouped, and hands the results to a consumer in the same order. With one job
// everything runs in this process. With more, the prepared process forks that many workers (so
// the reference data is shared copy-on-write); a feeder thread sends each batch to the worker
// with the fewest in hand and the calling thread collects the results in batch order, so the
// output is the same for every number of jobs. `forkOne` has one job run in a forked worker too,
// so that a measurement can compare N workers with one.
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

// What every grouper of a run is made with (see BatchGrouper). The pointers must outlive the run.
struct GrouperSetup {
  PluginLibrary* plugin = nullptr;
  const ModeSchema* csvMode = nullptr;        // null: JSONL output
  const Tariff* tariff = nullptr;             // null: no prices
  const ExplainSelection* explain = nullptr;  // null: no explanations
  bool recordGroupings = false;               // BatchGrouper::RecordGroupings
};

// Fills the batch and returns true, or returns false when there is no more input.
using BatchProducer = std::function<bool(WorkBatch*)>;
// Takes one result; false stops the run at once (the consumer keeps its own reason). The
// result's summary may lack its keyed counts: RunBatches adds them to the run's total itself.
using ResultConsumer = std::function<bool(const BatchResult&)>;

// True when every batch produced was grouped and consumed. False with *error set when a worker
// could not be started or failed, naming it and what became of it; false with *error empty
// when the consumer stopped the run. Every worker has ended when it returns.
//
// The summary of every batch is added to *total: its outcome counts before its result is
// consumed, so that they can show the progress; its keyed counts (TKBs, errors, prices) at any
// time, so that *total is whole only once RunBatches has returned true.
bool RunBatches(const GrouperSetup& setup, int jobs, bool forkOne, const BatchProducer& produce,
                const ResultConsumer& consume, Summary* total, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_BATCH_RUNNER_H_
