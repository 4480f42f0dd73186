// PageData holds what the page reads from the server beside the schema, each a JSON document
// made once at start and never changed: the item labels of the hosts, the description of every
// TKB in the data folder's code table, and a sample request for each mode that has one. The
// documents are built from the data folder and from what the build embeds, never from a file a
// request names.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_PAGE_DATA_H_
#define TKBGROUP_TOOLS_TKB_SERVE_PAGE_DATA_H_

#include <string>

#include "grouping_service.h"

namespace tkbtool {

class PageData {
 public:
  PageData() = default;
  PageData(const PageData&) = delete;
  PageData& operator=(const PageData&) = delete;

  // Takes the TKB descriptions that `service` read at its start and picks the sample of each
  // mode through it; `service` must be started.
  void Load(GroupingService* service);

  // {"ADMIMETH": "Admission method", ...}
  const std::string& labelsDocument() const { return labels_; }
  // {"DZ11A": "...", ...}
  const std::string& tkbDescriptionsDocument() const { return tkbDescriptions_; }
  // {"APC": {request document}, ...}: per mode, the first line of its sample file that is a
  // request the form can hold (only "Group" and "Spell", a spell of "Id" and "Episodes", episodes
  // of the mode's items) and that the plug-in groups with "Success" true. A mode without one is
  // left out.
  const std::string& samplesDocument() const { return samples_; }

 private:
  std::string labels_;
  std::string tkbDescriptions_;
  std::string samples_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_PAGE_DATA_H_
