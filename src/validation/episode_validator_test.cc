#include "validation/episode_validator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/error_text.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Texts = std::vector<std::string>;

// A check as a mode registers it (the longest form of AddCheck).
struct CheckCase {
  std::string list;
  bool allowBlank;
  std::string replacement;
  std::string errorField;
  std::string flagItem;
  std::string item;
};

class EpisodeValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDataSet data;
    data.Validation("EpiDur", Texts{"0", "1", "2"})
        .Validation("ICD", Texts{"A01", "B02", "C03"})
        .Validation("PerWtBand", Texts{"1", "2"})
        .Validation("AEPatGroup", Texts{"10", "20"})
        .Validation("WithBlank", Texts{"", "X"});
    ASSERT_TRUE(data.LoadInto(&store_));
  }

  // A validator holding the one check, which must be accepted.
  std::unique_ptr<EpisodeValidator> ValidatorFor(const CheckCase& check) {
    auto validator = std::make_unique<EpisodeValidator>(store_);
    EXPECT_TRUE(validator->AddCheck(check.list, check.allowBlank, check.replacement,
                                    check.errorField, FindItem(check.flagItem),
                                    FindItem(check.item)));
    return validator;
  }

  ReferenceDataStore store_;
};

struct SingleCase {
  const char* name;
  CheckCase check;
  FieldMap input;
  bool valid;
  std::vector<std::string> errors;
  FieldMap output;
};

TEST_F(EpisodeValidatorTest, SingleValuedItems) {
  // clang-format off
  const SingleCase cases[] = {
      {"permitted value", {"EpiDur", false, "0", "", "EpiDurV", "EpiDur"}, {{"EpiDur", "2"}}, true, {}, {{"EpiDur", "2"}}},
      {"comparison is case-sensitive and whole-text", {"ICD", false, "", "", "", "SEX"}, {{"SEX", "a01"}}, false, {"SEX|a01||is invalid|episode"}, {{"SEX", "a01"}}},
      {"invalid with replacement and absent flag item", {"EpiDur", false, "0", "", "EpiDurV", "EpiDur"}, {{"EpiDur", "7"}}, false, {"EpiDur|7||is invalid|episode"}, {{"EpiDur", "0"}, {"EpiDurV", "F"}}},
      {"flag item already present keeps its text", {"EpiDur", false, "0", "", "EpiDurV", "EpiDur"}, {{"EpiDur", "7"}, {"EpiDurV", "N"}}, false, {"EpiDur|7||is invalid|episode"}, {{"EpiDur", "0"}, {"EpiDurV", "N"}}},
      {"absent and not blank: created empty, neither replaced nor flagged", {"EpiDur", false, "0", "", "EpiDurV", "EpiDur"}, {}, false, {"EpiDur|||is blank|episode"}, {{"EpiDur", ""}}},
      {"empty text counts as blank", {"AEPatGroup", false, "", "", "", "AEPatGroup"}, {{"AEPatGroup", ""}}, false, {"AEPatGroup|||is blank|episode"}, {{"AEPatGroup", ""}}},
      {"absent and blank allowed: nothing created", {"AEPatGroup", true, "", "", "", "AEPatGroup"}, {}, true, {}, {}},
      {"empty and blank allowed", {"AEPatGroup", true, "", "", "", "AEPatGroup"}, {{"AEPatGroup", ""}}, true, {}, {{"AEPatGroup", ""}}},
      {"error field names a blank item", {"PerWtBand", false, "", "PerWt", "", "PerWtBand"}, {}, false, {"PerWt|||is blank|episode"}, {{"PerWtBand", ""}}},
      {"error field names an invalid item", {"PerWtBand", false, "", "PerWt", "", "PerWtBand"}, {{"PerWtBand", "9"}}, false, {"PerWt|9||is invalid|episode"}, {{"PerWtBand", "9"}}},
      {"no list: any value passes", {"", false, "", "", "", "Id"}, {{"Id", "anything"}}, true, {}, {{"Id", "anything"}}},
      {"no list: absent is still blank", {"", false, "", "", "", "Id"}, {}, false, {"Id|||is blank|episode"}, {{"Id", ""}}},
  };
  // clang-format on
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto validator = ValidatorFor(c.check);
    Episode episode;
    for (const auto& [name, value] : c.input) episode.SetField(name, value);
    EXPECT_EQ(validator->Validate(episode), c.valid);
    EXPECT_EQ(Describe(episode.errors), c.errors);
    EXPECT_EQ(episode.Texts(), c.output);
    EXPECT_TRUE(episode.Lists().empty());
  }
}

struct ListCase {
  const char* name;
  CheckCase check;
  bool present;
  TextList input;
  bool valid;
  std::vector<std::string> errors;
  TextList output;
};

TEST_F(EpisodeValidatorTest, MultiValuedItems) {
  // clang-format off
  const ListCase cases[] = {
      {"second of three codes invalid", {"ICD", false, "", "", "", "Diagnosis"}, true, {"A01", "Z99", "C03"}, false, {"Diagnosis|Z99|1|is invalid|episode"}, {"A01", "Z99", "C03"}},
      {"each invalid element reported and replaced in order", {"ICD", false, "A01", "", "", "Diagnosis"}, true, {"Q1", "B02", "Q2"}, false, {"Diagnosis|Q1|0|is invalid|episode", "Diagnosis|Q2|2|is invalid|episode"}, {"A01", "B02", "A01"}},
      {"empty element not tested when blanks allowed", {"ICD", true, "", "", "", "Diagnosis"}, true, {"A01", ""}, true, {}, {"A01", ""}},
      {"empty element tested when blanks not allowed", {"ICD", false, "", "", "", "Diagnosis"}, true, {"A01", ""}, false, {"Diagnosis||1|is invalid|episode"}, {"A01", ""}},
      {"empty element passes when the list permits it", {"WithBlank", false, "", "", "", "Diagnosis"}, true, {"", "X"}, true, {}, {"", "X"}},
      {"absent and not blank: empty list created", {"ICD", false, "", "", "", "Procedure"}, false, {}, false, {"Procedure||0|is blank|episode"}, {}},
      {"present without elements passes", {"ICD", false, "", "", "", "Procedure"}, true, {}, true, {}, {}},
      {"error field and flag item play no part", {"ICD", false, "", "Other", "Flagged", "Diagnosis"}, true, {"Z99"}, false, {"Diagnosis|Z99|0|is invalid|episode"}, {"Z99"}},
      {"no list: every element passes", {"", false, "", "", "", "Diagnosis"}, true, {"", "?"}, true, {}, {"", "?"}},
  };
  // clang-format on
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto validator = ValidatorFor(c.check);
    Episode episode;
    if (c.present) episode.ArrayField(c.check.item) = c.input;
    EXPECT_EQ(validator->Validate(episode), c.valid);
    EXPECT_EQ(Describe(episode.errors), c.errors);
    ASSERT_NE(episode.FindArrayField(c.check.item), nullptr);
    EXPECT_EQ(*episode.FindArrayField(c.check.item), c.output);
    EXPECT_EQ(episode.Lists().size(), 1u);
    EXPECT_TRUE(episode.Texts().empty());
  }
}

TEST_F(EpisodeValidatorTest, AbsentListWithBlankAllowedIsNotCreated) {
  auto validator = ValidatorFor({"ICD", true, "", "", "", "Procedure"});
  Episode episode;
  EXPECT_TRUE(validator->Validate(episode));
  EXPECT_TRUE(episode.errors.empty());
  EXPECT_TRUE(episode.Lists().empty());
}

TEST_F(EpisodeValidatorTest, ItemOutsideTheFieldTypeTableIsNeverTested) {
  auto validator = ValidatorFor({"ICD", false, "", "", "", "NotAnItem"});
  ASSERT_EQ(validator->checks().size(), 1u);
  EXPECT_EQ(validator->checks()[0].type, FieldType::kNone);
  Episode episode;
  episode.Field("NotAnItem") = "Z99";
  EXPECT_TRUE(validator->Validate(episode));
  Episode empty;
  EXPECT_TRUE(validator->Validate(empty));
  EXPECT_TRUE(empty.errors.empty());
  EXPECT_TRUE(empty.Texts().empty());
}

TEST_F(EpisodeValidatorTest, CheckWithMissingListIsNotAdded) {
  EpisodeValidator validator(store_);
  EXPECT_FALSE(validator.AddCheck("NoSuchList", false, ItemId::kAge));
  EXPECT_TRUE(validator.checks().empty());
  Episode episode;
  EXPECT_TRUE(validator.Validate(episode));
  EXPECT_TRUE(episode.Texts().empty());
}

TEST_F(EpisodeValidatorTest, AddCheckFormsFillTheirMembers) {
  EpisodeValidator validator(store_);
  ASSERT_TRUE(validator.AddCheck("ICD", false, ItemId::kDiagnosis));
  ASSERT_TRUE(validator.AddCheck("EpiDur", true, "0", ItemId::kEpiDur));
  ASSERT_TRUE(validator.AddCheck("PerWtBand", false, "1", "PerWt", ItemId::kPerWtBand));
  ASSERT_TRUE(validator.AddCheck("", false, "0", "Err", ItemId::kEpiDurV, ItemId::kAge));
  const std::vector<ValidationCheck>& checks = validator.checks();
  ASSERT_EQ(checks.size(), 4u);
  struct Expected {
    const char* item;
    const ValidationList* list;
    bool allowBlank;
    FieldType type;
    const char* replacement;
    const char* errorField;
    const char* flagItem;
  };
  // clang-format off
  const Expected expected[] = {
      {"Diagnosis", store_.FindValidationList("ICD"), false, FieldType::kStringArray, "", "", ""},
      {"EpiDur", store_.FindValidationList("EpiDur"), true, FieldType::kString, "0", "", ""},
      {"PerWtBand", store_.FindValidationList("PerWtBand"), false, FieldType::kString, "1", "PerWt", ""},
      {"Age", nullptr, false, FieldType::kString, "0", "Err", "EpiDurV"},
  };
  // clang-format on
  for (size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(expected[i].item);
    EXPECT_EQ(checks[i].item, expected[i].item);
    EXPECT_EQ(checks[i].list, expected[i].list);
    EXPECT_EQ(checks[i].allowBlank, expected[i].allowBlank);
    EXPECT_EQ(checks[i].type, expected[i].type);
    EXPECT_EQ(checks[i].replacement, expected[i].replacement);
    EXPECT_EQ(checks[i].errorField, expected[i].errorField);
    EXPECT_EQ(checks[i].flagItem, expected[i].flagItem);
  }
}

TEST_F(EpisodeValidatorTest, EveryCheckRunsAndErrorsFollowCheckOrder) {
  EpisodeValidator validator(store_);
  validator.AddCheck("ICD", false, ItemId::kDiagnosis);
  validator.AddCheck("", false, ItemId::kAge);
  validator.AddCheck("AEPatGroup", true, ItemId::kAEPatGroup);
  validator.AddCheck("EpiDur", false, ItemId::kEpiDur);
  Episode episode;
  episode.ArrayField("Diagnosis") = {"Z1", "Z2"};
  episode.Field("AEPatGroup") = "10";
  episode.Field("EpiDur") = "x";
  EXPECT_FALSE(validator.Validate(episode));
  EXPECT_EQ(Describe(episode.errors),
            (std::vector<std::string>{"Diagnosis|Z1|0|is invalid|episode",
                                      "Diagnosis|Z2|1|is invalid|episode", "Age|||is blank|episode",
                                      "EpiDur|x||is invalid|episode"}));
}

TEST_F(EpisodeValidatorTest, ValidatingAgainKeepsNothingFromTheLastCall) {
  EpisodeValidator validator(store_);
  validator.AddCheck("EpiDur", false, "0", "", ItemId::kEpiDurV, ItemId::kEpiDur);
  Episode bad;
  bad.Field("EpiDur") = "9";
  EXPECT_FALSE(validator.Validate(bad));
  Episode good;
  good.Field("EpiDur") = "1";
  EXPECT_TRUE(validator.Validate(good));
  EXPECT_TRUE(good.errors.empty());
  EXPECT_EQ(good.Texts().size(), 1u);
}

}  // namespace
}  // namespace tkb
