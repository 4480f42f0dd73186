// The generators of the reference tables, one per family of tables; GenerateReferenceData
// (reference_generator.h) runs them in order over one builder. Each writes its rows into the
// builder's tables and defines the value lists and rule lists only it uses.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_TABLE_GENERATORS_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_TABLE_GENERATORS_H_

#include <string>
#include <vector>

#include "reference_builder.h"
#include "rule_pool.h"

namespace tkbtool {

// The permitted values of every validated item of the seven modes.
void AddValidationLists(ReferenceBuilder& builder);

// "Approach", "Site", the hierarchies ("ProcHier", "DiagHier", "MTPH", "PCCHier", "NCCHier")
// and "PNCO". Returns the procedures of "MTPH", which the trauma triggers refine by.
std::vector<std::string> AddHierarchyLists(ReferenceBuilder& builder);

// The diagnosis- and procedure-driven triggers ("Core1"), burns ("Core7", "Core3"), trauma
// ("Core4"), global exceptions ("Core5"), the alternative groups ("Core6"), the programme
// categories ("PBC1") and the procedure combinations.
void AddCoreTriggers(ReferenceBuilder& builder, RulePool& rules,
                     const std::vector<std::string>& traumaProcedures);

// The unbundled categories, the treatment triggers and the SPC triggers.
void AddUnbundledTriggers(ReferenceBuilder& builder);

// Adult, paediatric and neonatal critical care, emergency medicine and the renal dataset.
void AddOtherModeTriggers(ReferenceBuilder& builder);

// The best-practice triggers over groups the other triggers lead to, and the code table; run
// last.
void AddGroupTables(ReferenceBuilder& builder);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_TABLE_GENERATORS_H_
