#include "table_generators.h"

namespace tkbtool {
namespace {

constexpr int kAssessmentCount = 60;

const std::string& kAlways = ReferenceBuilder::kAlways;
const std::string kUngroupable = "UZ01Z";

// One of `count` groups of a family: the prefix, two digits and the split letter.
std::string FamilyGroup(Random& random, const char* prefix, int count, char split = 'Z') {
  return prefix + Digits(random.Between(1, count), 2) + split;
}

std::vector<std::string> Half(const std::vector<std::string>& codes, bool second) {
  const size_t middle = (codes.size() + 1) / 2;
  return second ? std::vector<std::string>(codes.begin() + middle, codes.end())
                : std::vector<std::string>(codes.begin(), codes.begin() + middle);
}

// The triggers of one unbundled category. A category without codes at this scale keeps its
// table with one trigger that never holds, so that the table exists.
void Category(ReferenceBuilder& builder, const char* key, const char* item,
              const std::vector<std::string>& codes, const char* prefix, int groups) {
  Random& random = builder.random;
  if (codes.empty()) {
    builder.tables.Trigger(key, item, "-", RulePool::kNever, "-", kAlways, "");
    return;
  }
  for (const std::string& code : codes) {
    if (random.Percent(1)) {
      builder.Trigger(key, item, code, kAlways, kUngroupable, kAlways, "UZ05");
      continue;
    }
    if (random.Percent(20)) {
      builder.Trigger(key, item, code, RulePool::kChildGate,
                      FamilyGroup(random, prefix, groups, 'B'));
    }
    builder.Trigger(key, item, code, kAlways, FamilyGroup(random, prefix, groups, 'A'));
  }
}

void AddAdultCriticalCare(ReferenceBuilder& builder) {
  std::vector<std::string> days;
  for (int day = 1; day <= 999; ++day) days.push_back(std::to_string(day));
  // Each organ system supported for a day or more counts one.
  builder.ValueList("ACC_SUPPORTED", days);
  for (int organs = 6; organs >= 1; --organs) {
    builder.RuleList(
        "AccOrgans" + std::to_string(organs),
        {{"SumListValues", "ACCDays", "1", "10", std::to_string(organs), "ACC_SUPPORTED"}});
  }
  for (const std::string& unit : builder.codes.accUnitFunctions) {
    if (unit == "90") {
      builder.Trigger("ACC1", "ACC_CCUF", unit, kAlways, kUngroupable, kAlways, "UZ13");
      continue;
    }
    for (int organs = 6; organs >= 1; --organs) {
      builder.Trigger("ACC1", "ACC_CCUF", unit, "AccOrgans" + std::to_string(organs),
                      "XC0" + std::to_string(7 - organs) + "Z");
    }
    builder.Trigger("ACC1", "ACC_CCUF", unit, kAlways, "XC07Z");
  }
}

void AddPaediatricCriticalCare(ReferenceBuilder& builder) {
  Random& random = builder.random;
  for (const std::string& code : builder.codes.pccActivityCodes) {
    if (code == "99") continue;
    std::string group = "XB0" + std::to_string(random.Between(1, 9)) + "Z";
    // The long-stay codes and their conversions.
    if (code == "52" || code == "53") group = "XB06Z";
    if (code == "57") group = "XB07Z";
    if (code == "58") group = "XB08Z";
    builder.Trigger("PCC1", "CCAC", code, kAlways, group);
  }
  for (int n = 1; n <= 9; ++n) {
    const std::string root = "XB0" + std::to_string(n);
    builder.Trigger("PCC2", "TKB6", root, RulePool::kInfant, root + "A");
  }
}

void AddNeonatalCriticalCare(ReferenceBuilder& builder) {
  Random& random = builder.random;
  for (const std::string& code : builder.codes.nccActivityCodes) {
    if (code == "19") {
      builder.Trigger("NCC1", "CCAC", code, kAlways, kUngroupable, kAlways, "UZ21");
      continue;
    }
    const std::string group =
        code == "99" ? "XA05Z" : "XA0" + std::to_string(random.Between(1, 4)) + "Z";
    builder.Trigger("NCC1", "CCAC", code, kAlways, group);
  }
}

void AddEmergencyMedicine(ReferenceBuilder& builder) {
  Random& random = builder.random;
  const CodeSets& codes = builder.codes;
  for (const std::string& investigation : codes.investigations) {
    for (const std::string& treatment : codes.treatments) {
      // The defaulted codes ("24" without investigations, "99" without treatments) always
      // combine; other pairs often do not.
      const bool defaulted = investigation == "24" || treatment == "99";
      if (!defaulted && !random.Percent(80)) continue;
      const std::string key = "I " + investigation + "+T " + treatment;
      if (random.Percent(30)) {
        builder.Trigger("EM", "Combination", key, RulePool::kChildGate,
                        FamilyGroup(random, "VB", 11));
      }
      builder.Trigger("EM", "Combination", key, kAlways, FamilyGroup(random, "VB", 11));
    }
  }
  for (const std::string& group : codes.patientGroups) {
    const bool overrides = group == "30" || group == "70";
    builder.Trigger("EM", "AEPatGroup", group, kAlways,
                    overrides ? "VB" + group + "Z" : kUngroupable);
  }
}

void AddRenal(ReferenceBuilder& builder) {
  builder.ValueList("BBV_POSITIVE", {"POS"});
  builder.RuleList("RenalBbvPositive",
                   {{"DataItemInList", "RenalBBV", "1", "3", "", "BBV_POSITIVE"}});
  builder.ValueList("RENAL_SITE_UNKNOWN", {"30"});
  builder.RuleList("RenalSiteUnknown",
                   {{"DataItemInList", "RenalSite", "", "", "", "RENAL_SITE_UNKNOWN"}});
  for (const std::string& modality : builder.codes.renalModalities) {
    if (modality == "12") {
      builder.Trigger("Renal", "RenalMod", modality, "RenalSiteUnknown", kUngroupable, kAlways,
                      "UZ14");
    }
    builder.Trigger("Renal", "RenalMod", modality, "RenalBbvPositive", "LD" + modality + "B");
    builder.Trigger("Renal", "RenalMod", modality, RulePool::kChildGate, "LD" + modality + "C");
    builder.Trigger("Renal", "RenalMod", modality, kAlways, "LD" + modality + "A");
  }
}

}  // namespace

void AddUnbundledTriggers(ReferenceBuilder& builder) {
  const CodeSets& codes = builder.codes;
  Category(builder, "Uassess", "OPCS",
           builder.Sample(codes.procedures, builder.options.Scaled(kAssessmentCount)), "WH", 20);
  Category(builder, "UChem1", "OPCS", Half(codes.chemotherapyCodes, false), "SB", 17);
  Category(builder, "UChem2", "OPCS", Half(codes.chemotherapyCodes, true), "SB", 17);
  Category(builder, "UDrugs", "OPCS", codes.drugCodes, "XD", 50);
  // Imaging triggers are written under "Combination"; the loader files them under "OPCS".
  Category(builder, "URad", "Combination", codes.imagingCodes, "RD", 50);
  Category(builder, "URadiot1", "OPCS", Half(codes.radiotherapyCodes, false), "SC", 40);
  Category(builder, "URadiot2", "OPCS", Half(codes.radiotherapyCodes, true), "SC", 40);
  Category(builder, "Urehab", "OPCS", codes.rehabilitationCodes, "VC", 40);
  Category(builder, "URenal", "OPCS", codes.renalCodes, "LE", 20);

  for (const char* specialty : {"192", "422"}) {
    builder.Trigger("UNPCC", "TRETSPEF", specialty, kAlways, "XA06Z");
  }
  builder.Trigger("USPC1", "TRETSPEF", "315", RulePool::kHasSpcDays, "SD01A");
  builder.Trigger("USPC3", "SPC", "SPC3", RulePool::kHasSpcDays, "SD03A");
  builder.Trigger("USPC2", "TRETSPEF", "315", kAlways, "SD02A");
}

void AddOtherModeTriggers(ReferenceBuilder& builder) {
  AddAdultCriticalCare(builder);
  AddPaediatricCriticalCare(builder);
  AddNeonatalCriticalCare(builder);
  AddEmergencyMedicine(builder);
  AddRenal(builder);
}

}  // namespace tkbtool
