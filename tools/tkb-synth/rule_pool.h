// RulePool writes the bulk of a data set's value lists and rule lists (the code lists, the
// complication lists, the age and length-of-stay lists, and several thousand rule lists of one to
// four rules over them) and hands out their names to the trigger generators. The rule lists use
// the common rule functions the way a classification does: a secondary diagnosis or procedure
// in a list, a complication score reaching a threshold, an age or length band, a nested
// procedure with its site, the code that follows the trigger.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_RULE_POOL_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_RULE_POOL_H_

#include <string>
#include <vector>

#include "reference_builder.h"

namespace tkbtool {

class RulePool {
 public:
  // Gates and single-purpose rule lists every data set defines.
  static const std::string kChildGate;     // Age 0 to 18
  static const std::string kAdultGate;     // Age 19 and over
  static const std::string kElectiveGate;  // ADMIMETH of an elective admission
  static const std::string kDayCase;       // CLASSPAT 2
  static const std::string kInfant;        // Age 0
  static const std::string kHasSpcDays;    // SPCDAYS of 1 or more
  static const std::string kNever;         // holds for no record

  // Writes the lists and rule lists into the builder's tables.
  explicit RulePool(ReferenceBuilder* builder);
  RulePool(const RulePool&) = delete;
  RulePool& operator=(const RulePool&) = delete;

  // A rule list for an entry of a diagnosis or a procedure trigger, drawn at random.
  const std::string& DiagnosisRules() const;
  const std::string& ProcedureRules() const;

  // A new rule list of one rule testing that the primary diagnosis is one of `codes`.
  std::string PrimaryDiagnosisIn(const std::string& name, const std::vector<std::string>& codes);

 private:
  void AddBandLists();
  void AddCodeLists();
  void AddComplicationLists();
  void AddFixedRuleLists();
  void AddTriggerRuleLists();
  RuleRow DiagnosisRule();
  RuleRow ProcedureRule();
  // One of the code lists, or a complication list.
  const std::string& AnyOf(const std::vector<std::string>& names) const;
  std::string Threshold(int low, int high) const;

  ReferenceBuilder& builder_;
  std::vector<std::string> diagnosisLists_;
  std::vector<std::string> procedureLists_;
  std::vector<std::string> nestedLists_;
  std::vector<std::string> qualifierLists_;
  std::vector<std::string> complicationLists_;
  std::vector<std::string> ageLists_;
  std::vector<std::string> lengthLists_;
  std::vector<std::string> diagnosisRules_;
  std::vector<std::string> procedureRules_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_RULE_POOL_H_
