// BatchGrouper groups the units of a batch through the plug-in and renders the finished output:
// the responses as JSONL, or the episode, spell and error rows of the CSV output of one mode.
// It also counts the batch's summary. It runs in a worker process (or in the only process with
// one job); the plug-in must be prepared before the first batch.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_
#define TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_

#include <string>

#include "plugin_library.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

class BatchGrouper {
 public:
  // `csvMode` null: JSONL output. Both pointers must outlive the grouper.
  BatchGrouper(PluginLibrary* plugin, const ModeSchema* csvMode)
      : plugin_(plugin), csvMode_(csvMode) {}
  BatchGrouper(const BatchGrouper&) = delete;
  BatchGrouper& operator=(const BatchGrouper&) = delete;

  void Run(const WorkBatch& batch, BatchResult* result);

  // The header rows of the three CSV files for `mode`.
  static std::string EpisodesHeader(const ModeSchema& mode);
  static std::string SpellsHeader(const ModeSchema& mode);
  static std::string ErrorsHeader();

 private:
  void GroupRequest(const WorkBatch& batch, const WorkUnit& unit, BatchResult* result);

  PluginLibrary* plugin_;
  const ModeSchema* csvMode_;
  std::string response_;
};

// The JSON object {"Error": message}, written where a response was expected and none can be
// given.
std::string ErrorObject(const std::string& message);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_BATCH_GROUPER_H_
