#include "modes/apc/cc_list_step.h"

#include <string>

namespace tkb {
namespace {

constexpr size_t kCategoryLength = 3;

// A secondary code that only restates the primary diagnosis: a longer code of the primary's
// three-character category that is either unspecified (fourth character "9") or the primary again.
bool RestatesPrimary(const std::string& code, const std::string& primary) {
  if (code.size() <= kCategoryLength || primary.size() < kCategoryLength) return false;
  if (code.compare(0, kCategoryLength, primary, 0, kCategoryLength) != 0) return false;
  return code[kCategoryLength] == '9' || code == primary;
}

}  // namespace

bool CcListStep::Run(Episode& record) const {
  const TextList& diagnoses = record.ArrayField(ItemId::kDiagnosis);
  TextList& ccList = record.ArrayField(ItemId::kDiagnosisCC);
  if (diagnoses.empty()) return true;
  const std::string& primary = diagnoses.front();
  ccList.reserve(ccList.size() + diagnoses.size());
  ccList.push_back(primary);
  for (size_t i = 1; i < diagnoses.size(); ++i) {
    if (!RestatesPrimary(diagnoses[i], primary)) ccList.push_back(diagnoses[i]);
  }
  return true;
}

}  // namespace tkb
