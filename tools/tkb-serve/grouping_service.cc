#include "grouping_service.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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

bool GroupingService::LoadTariff(const std::string& path, std::string* error) {
  auto tariff = std::make_unique<Tariff>();
  if (!tkbtool::LoadTariff(path, ModeNames(modes_), tariff.get(), error)) return false;
  provenance_.tariffs.push_back({path, tariff->bytes(), tariff->sha256(), true});
  for (auto& [name, mode] : modes_) mode.priced = true;
  tariff_ = std::move(tariff);
  return true;
}

std::string GroupingService::Answer(const std::string& request, std::string* response,
                                    std::string* explanation) {
  // Admitted care is priced from spell items that the plug-in answers only when asked.
  const std::string* sent = &request;
  std::string asked;
  std::vector<std::string> added;
  if (tariff_ != nullptr) {
    asked = request;
    AskForPricingItems(&asked, &added);
    sent = &asked;
  }
  std::string problem;
  if (explanation == nullptr) {
    if (!plugin_->Process(sent->c_str(), response)) {
      problem = ResponseTooLargeMessage(plugin_->maxResponseBytes());
    }
  } else {
    PluginLibrary::Explained taken =
        plugin_->ProcessExplained(sent->c_str(), response, explanation);
    problem = ExplainedProblem(*plugin_, taken, *explanation);
  }
  if (problem.empty() && tariff_ != nullptr) {
    AddPriceMembersToText(*tariff_, asked, added, response);
  }
  return problem;
}

bool GroupingService::Group(const std::string& request, std::string* response) {
  MutexLock lock(&mutex_);
  std::string problem = Answer(request, response, nullptr);
  if (problem.empty()) return true;
  *response = ErrorObject(problem);
  return false;
}

bool GroupingService::Explain(const std::string& request, std::string* answer) {
  MutexLock lock(&mutex_);
  std::string response;
  std::string explanation;
  std::string problem = Answer(request, &response, &explanation);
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
  BatchGrouper grouper(plugin_, csvMode, tariff_.get());
  grouper.Run(batch, result);
}

bool GroupingService::StartComparison(const HostOptions& release, std::string* error) {
  MutexLock lock(&mutex_);
  // Uploads are grouped one batch at a time, so one job serves; the groupings are those of the
  // requests, whatever the format of the upload. The spells are priced with the server's tariff
  // under both releases: what the new data alone changes.
  if (!compared_.Start("tkb-serve", plugin_, release, "--compare-data", nullptr, tariff_.get(), 1,
                       false, error)) {
    return false;
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  compared_.provenance().WriteDataJsonMembers(&writer);
  writer.EndObject();
  compareDocument_.assign(buffer.GetString(), buffer.GetSize());
  comparing_ = true;
  return true;
}

bool GroupingService::GroupBatchCompared(const WorkBatch& batch, const ModeSchema* csvMode,
                                         BatchResult* result, std::string* groupings,
                                         std::string* error) {
  MutexLock lock(&mutex_);
  // Sent first, so that the other release groups while this one does.
  if (!compared_.Send(batch, error)) return false;
  BatchGrouper grouper(plugin_, csvMode, tariff_.get());
  grouper.RecordGroupings(true);
  grouper.Run(batch, result);
  return compared_.Receive(groupings, error);
}

const ModeSchema* GroupingService::FindMode(const std::string& name, std::string* error) const {
  return tkbtool::FindMode(modes_, name, error);
}

}  // namespace tkbtool
