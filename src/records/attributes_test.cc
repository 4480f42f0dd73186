#include "records/attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tkb {
namespace {

// "key=value" per pair, in publishing order; empty for no list.
std::vector<std::string> Pairs(const AttributeList* list) {
  std::vector<std::string> pairs;
  if (list == nullptr) return pairs;
  for (const Attribute& attribute : *list) {
    pairs.push_back(std::string(attribute.key) + "=" + attribute.value);
  }
  return pairs;
}

using Texts = std::vector<std::string>;

TEST(AttributesOfTest, ModeListReplacesGlobalList) {
  struct Case {
    const char* mode;
    const char* item;
    Texts pairs;
  };
  // clang-format off
  const Case cases[] = {
      {"EM", "Age", {"required=true"}},
      {"NRD", "Age", {"required=true"}},
      {"NAC", "Age", {"required=true", "persistOnCopy=true", "default=25"}},
      {"APC", "Age", {"required=true", "persistOnCopy=true", "default=25"}},
      {"APC", "Procedure", {"uppercase=true"}},
      {"PCC", "Procedure", {"uppercase=true"}},
      {"PCC", "Diagnosis", {"uppercase=true"}},
      {"NCC", "Diagnosis", {"uppercase=true", "persistOnCopy=true", "persistOnCopyLimit=1"}},
      {"APC", "Diagnosis", {"required=true", "requiredLimit=1", "uppercase=true", "persistOnCopy=true", "persistOnCopyLimit=1"}},
      {"APC", "Id", {"required=true", "persistOnCopy=true"}},
      {"EM", "Id", {"persistOnCopy=true"}},
      {"APC", "PROCODET", {"required=true", "default=XXX", "persistOnCopy=true"}},
      {"NAC", "PROCODET", {"default=XXX", "persistOnCopy=true"}},
      {"NCC", "CCDate", {"required=true", "default=20180401", "incrementOnCopy=1", "date=true"}},
      {"PCC", "PerWt", {"required=true", "default=3.000", "persistOnCopy=true"}},
      {"ACC", "ACC_CCUF", {"required=true", "default=01"}},
      {"", "HIV", {"default=UNK"}},  // an unknown mode sees the global lists
      {"apc", "Id", {"persistOnCopy=true"}},
      {"APC", "TKB", {}},  // typed, but without attributes
      {"EM", "Invest", {}},
      {"EM", "age", {}},
      {"EM", "NoSuchItem", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Pairs(AttributesOf(c.mode, c.item)), c.pairs) << c.mode << "/" << c.item;
  }
}

TEST(AttributesOfTest, NoListMeansNull) {
  EXPECT_EQ(AttributesOf("APC", "TKB"), nullptr);
  EXPECT_NE(AttributesOf("APC", "Age"), nullptr);
}

}  // namespace
}  // namespace tkb
