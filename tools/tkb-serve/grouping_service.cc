#include "grouping_service.h"

#include "batch_grouper.h"
#include "host_setup.h"

namespace tkbtool {

bool GroupingService::Start(const HostOptions& host, std::string* error) {
  MutexLock lock(&mutex_);
  schemaDocument_ = plugin_->Schema();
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

bool GroupingService::Group(const std::string& request, std::string* response) {
  MutexLock lock(&mutex_);
  if (tariff_ != nullptr) {
    std::string asked = request;
    std::vector<std::string> added;
    AskForPricingItems(&asked, &added);
    if (!plugin_->Process(asked.c_str(), response)) {
      *response = ErrorObject(ResponseTooLargeMessage(plugin_->maxResponseBytes()));
      return false;
    }
    AddPriceMembersToText(*tariff_, asked, added, response);
    return true;
  }
  if (plugin_->Process(request.c_str(), response)) return true;
  *response = ErrorObject(ResponseTooLargeMessage(plugin_->maxResponseBytes()));
  return false;
}

void GroupingService::GroupBatch(const WorkBatch& batch, const ModeSchema* csvMode,
                                 BatchResult* result) {
  MutexLock lock(&mutex_);
  BatchGrouper grouper(plugin_, csvMode, tariff_.get());
  grouper.Run(batch, result);
}

const ModeSchema* GroupingService::FindMode(const std::string& name, std::string* error) const {
  return tkbtool::FindMode(modes_, name, error);
}

}  // namespace tkbtool
