#include "grouping_service.h"

#include "batch_grouper.h"
#include "explain_output.h"
#include "host_setup.h"

namespace tkbtool {

bool GroupingService::Start(const HostOptions& host, std::string* error) {
  MutexLock lock(&mutex_);
  schemaDocument_ = plugin_->Schema();
  // A plug-in without the explaining call still groups; only the explanations are refused, with
  // the problem LoadExplaining names.
  plugin_->LoadExplaining(&explainingProblem_);
  return ParseSchema(schemaDocument_, &modes_, error) &&
         RecordSetUp("tkb-serve", host, *plugin_, &provenance_, &descriptions_, error);
}

bool GroupingService::Group(const std::string& request, std::string* response) {
  MutexLock lock(&mutex_);
  if (plugin_->Process(request.c_str(), response)) return true;
  *response = ErrorObject(ResponseTooLargeMessage(plugin_->maxResponseBytes()));
  return false;
}

bool GroupingService::Explain(const std::string& request, std::string* answer) {
  MutexLock lock(&mutex_);
  std::string response;
  std::string explanation;
  PluginLibrary::Explained taken =
      plugin_->ProcessExplained(request.c_str(), &response, &explanation);
  std::string problem = ExplainedProblem(*plugin_, taken, explanation);
  if (!problem.empty()) {
    *answer = ErrorObject(problem);
    return false;
  }
  *answer = "{\"Response\":" + response + ",\"Explanation\":" + explanation + "}";
  return true;
}

void GroupingService::GroupBatch(const WorkBatch& batch, const ModeSchema* csvMode,
                                 BatchResult* result) {
  MutexLock lock(&mutex_);
  BatchGrouper grouper(plugin_, csvMode);
  grouper.Run(batch, result);
}

const ModeSchema* GroupingService::FindMode(const std::string& name, std::string* error) const {
  return tkbtool::FindMode(modes_, name, error);
}

}  // namespace tkbtool
