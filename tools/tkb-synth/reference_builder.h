// ReferenceBuilder is what the generators of the reference tables share: the options, the code
// universe, the random source and the tables being written, with typed helpers for the rows
// that need more than one line (rule lists, value lists) and a record of every group code the
// triggers lead to (the code table and the best-practice triggers are built from it).
//
// The builder refers to the objects it is given; they must outlive it.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_BUILDER_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_BUILDER_H_

#include <set>
#include <string>
#include <vector>

#include "code_sets.h"
#include "plain_tables.h"
#include "random.h"

namespace tkbtool {

// One row of a rule list; empty texts leave their column empty.
struct RuleRow {
  const char* function;
  std::string item;
  std::string first;
  std::string last;
  std::string threshold;
  std::string list;
};

class ReferenceBuilder {
 public:
  // The rule list of one "True" rule; every data set defines it as its first rule.
  static const std::string kAlways;
  // The trigger value of the fixed triggers.
  static const std::string kFixedValue;

  ReferenceBuilder(const SynthOptions& options, const CodeSets& codes, Random* random,
                   PlainTables* tables)
      : options(options), codes(codes), random(*random), tables(*tables) {}
  ReferenceBuilder(const ReferenceBuilder&) = delete;
  ReferenceBuilder& operator=(const ReferenceBuilder&) = delete;

  void RuleList(const std::string& name, const std::vector<RuleRow>& rules);
  void ValueList(const std::string& name, const std::vector<std::string>& items, int value = 1);
  // `count` distinct random elements of `codes` (all of them when there are fewer).
  std::vector<std::string> Sample(const std::vector<std::string>& codes, size_t count);

  // A trigger row. A result of five characters is a group and is remembered.
  void Trigger(const std::string& key, const std::string& item, const std::string& value,
               const std::string& rules, const std::string& result,
               const std::string& gate = kAlways, const std::string& detail = std::string());

  // A random group root with `split` appended ("FZ12" and 'A' give "FZ12A").
  std::string Group(char split);

  const std::set<std::string>& groups() const { return groups_; }

  const SynthOptions& options;
  const CodeSets& codes;
  Random& random;
  PlainTables& tables;

 private:
  std::set<std::string> groups_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_BUILDER_H_
