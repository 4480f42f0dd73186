#include "grouping_service.h"

#include "batch_grouper.h"

namespace tkbtool {

bool GroupingService::Start(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  schemaDocument_ = plugin_->Schema();
  return ParseSchema(schemaDocument_, &modes_, error);
}

std::string GroupingService::Group(const std::string& request) {
  std::string response;
  std::lock_guard<std::mutex> lock(mutex_);
  plugin_->Process(request.c_str(), &response);
  return response;
}

void GroupingService::GroupBatch(const WorkBatch& batch, const ModeSchema* csvMode,
                                 BatchResult* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  BatchGrouper grouper(plugin_, csvMode);
  grouper.Run(batch, result);
}

const ModeSchema* GroupingService::FindMode(const std::string& name, std::string* error) const {
  return tkbtool::FindMode(modes_, name, error);
}

}  // namespace tkbtool
