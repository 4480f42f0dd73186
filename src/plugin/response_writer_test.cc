// The response writer, driven through a Processor over a fake mode so that the records it
// writes are exactly those a mode leaves behind.
#include "plugin/response_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/json_writer.h"
#include "plugin/output_buffer.h"
#include "plugin/processor.h"
#include "records/item_vocabulary.h"
#include "testing/fake_mode.h"

namespace tkb {
namespace {

class ResponseWriterTest : public testing::Test {
 protected:
  ResponseWriterTest() { processor_.RegisterModeForTesting(&mode_); }

  // Groups a spell "S" of two episodes "1" and "2" with `extras` appended to the request root.
  std::string Run(const std::string& extras = "") {
    return ProcessWhole(processor_, R"({"Group":"TEST","Spell":{"Id":"S","Episodes":[)"
                                    R"({"Id":"1"},{"Id":"2"}]})" +
                                        extras + "}");
  }

  FakeMode mode_{"TEST"};
  Processor processor_;
};

TEST_F(ResponseWriterTest, WritesKnownItemsTheRecordsHoldByType) {
  mode_.outputSpellFields = {"TKB", "Diagnosis", "NotAnItem", "PDiag", "Procedure", "BP"};
  mode_.outputEpisodeFields = {"TKB", "UnbundledTKB", "PDiag"};
  mode_.process = [](Spell& spell) {
    spell.success = true;
    spell.SetField("TKB", "AA01A");
    spell.ArrayField("Diagnosis") = {"J189", "I10"};
    spell.SetField("NotAnItem", "x");     // not in the field type table
    spell.SetField("Procedure", "K401");  // a list item held in the wrong map
    spell.ArrayField("BP");               // present and empty
    Episode& first = spell.episodes[0];
    first.success = true;
    first.SetField("TKB", "BB02B");
    first.ArrayField("UnbundledTKB") = {"XA01Z*2"};
    first.Field("PDiag");  // created empty by indexed access
    return true;
  };
  EXPECT_EQ(Run(), R"({"Success":true,"Id":"S","TKB":"AA01A","Diagnosis":["J189","I10"],"BP":[],)"
                   R"("Episodes":[{"Id":"1","Success":true,"TKB":"BB02B",)"
                   R"("UnbundledTKB":["XA01Z*2"],"PDiag":""},{"Id":"2","Success":false}]})");
}

TEST_F(ResponseWriterTest, SpellItemsComeFromTheReportingRecordAndIdFromTheSpell) {
  mode_.outputSpellFields = {"TKB", "Id"};
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", "AA01A");
    spell.episodes[1].SetField("TKB", "BB02B");
    spell.reportingEpisode = &spell.episodes[1];
    return true;
  };
  EXPECT_EQ(Run(), R"({"Success":false,"Id":"S","TKB":"BB02B","Id":"2",)"
                   R"("Episodes":[{"Id":"1","Success":false},{"Id":"2","Success":false}]})");
}

TEST_F(ResponseWriterTest, WithoutReportingRecordOrListsNoItemsAreWritten) {
  mode_.outputSpellFields = {"TKB"};
  mode_.outputEpisodeFields = {"TKB"};
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", "AA01A");
    spell.episodes[0].SetField("TKB", "BB02B");
    spell.reportingEpisode = nullptr;
    return true;
  };
  EXPECT_EQ(Run(R"(,"ExtraSpellItems":["TKB"])"),
            R"({"Success":false,"Episodes":[{"Id":"1","Success":false,"TKB":"BB02B"},)"
            R"({"Id":"2","Success":false}]})");

  mode_.nullLists = true;
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", "AA01A");
    spell.episodes[0].SetField("TKB", "BB02B");
    return true;
  };
  EXPECT_EQ(Run(R"(,"ExtraSpellItems":["TKB"],"ExtraEpisodeItems":["TKB"])"),
            R"({"Success":false,"Episodes":[{"Id":"1","Success":false},)"
            R"({"Id":"2","Success":false}]})");
}

TEST_F(ResponseWriterTest, ExtraItemsFollowTheOutputItemsDuplicatesIncluded) {
  mode_.outputSpellFields = {"TKB"};
  mode_.outputEpisodeFields = {"TKB"};
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", "AA01A");
    spell.ArrayField("Diagnosis") = {"J189"};
    spell.SetField("Unknown", "u");
    spell.episodes[0].SetField("TKB", "BB02B");
    spell.episodes[1].SetField("PDiag", "I10");
    return true;
  };
  EXPECT_EQ(Run(R"(,"ExtraSpellItems":["TKB",5,"Unknown","Diagnosis",null,"TKB","SDiag"],)"
                R"("ExtraEpisodeItems":["PDiag","TKB"])"),
            R"({"Success":false,"Id":"S","TKB":"AA01A","TKB":"AA01A","Diagnosis":["J189"],)"
            R"("TKB":"AA01A","Episodes":[{"Id":"1","Success":false,"TKB":"BB02B","TKB":"BB02B"},)"
            R"({"Id":"2","Success":false,"PDiag":"I10"}]})");
  // Extra lists that are not arrays are ignored.
  EXPECT_EQ(Run(R"(,"ExtraSpellItems":"Diagnosis","ExtraEpisodeItems":{"a":"PDiag"})"),
            R"({"Success":false,"Id":"S","TKB":"AA01A","Episodes":[)"
            R"({"Id":"1","Success":false,"TKB":"BB02B"},{"Id":"2","Success":false}]})");
}

TEST_F(ResponseWriterTest, ErrorsCarryTheirSectionOnlyInTheOtherList) {
  mode_.process = [](Spell& spell) {
    spell.AddError(GroupingError("Age", "", kIsBlank, ErrorSection::kSpell));
    spell.AddError(
        GroupingError("Diagnosis", "X", 3, kInvalidPrimaryDiagnosis, ErrorSection::kEpisode));
    // A free-text error shows its own text and hides value and index, whatever they hold.
    spell.AddError(
        GroupingError("F", "own text", 9, kBackwardsCompatibility, ErrorSection::kSpell));
    spell.AddError(GroupingError("PLUGIN", "free"));
    Episode& first = spell.episodes[0];
    first.AddError(GroupingError("SEX", "9", kIsInvalid, ErrorSection::kEpisode));
    first.AddError(GroupingError("EpiDur", "", kIsBlank, ErrorSection::kSpell));
    first.AddError(GroupingError("EpiDur", "", kIsBlank, ErrorSection::kSpell));
    first.AddError(GroupingError("X", "y", kIsBlank, static_cast<ErrorSection>(7)));
    return true;
  };
  EXPECT_EQ(Run(),
            R"({"Success":false,"Errors":[)"
            R"({"Field":"Age","Message":"is blank","Value":"","Index":""},)"
            R"({"Field":"Diagnosis","Message":"UZ01 - Invalid Primary Diagnosis","Value":"X",)"
            R"("Index":"3","Section":"episode"},)"
            R"({"Field":"F","Message":"own text","Value":"","Index":""},)"
            R"({"Field":"PLUGIN","Message":"free","Value":"","Index":"","Section":"episode"}],)"
            R"("Id":"S","Episodes":[{"Id":"1","Success":false,"Errors":[)"
            R"({"Field":"SEX","Message":"is invalid","Value":"9","Index":""},)"
            R"({"Field":"EpiDur","Message":"is blank","Value":"","Index":"","Section":"spell"},)"
            R"({"Field":"EpiDur","Message":"is blank","Value":"","Index":"","Section":"spell"},)"
            R"({"Field":"X","Message":"is blank","Value":"y","Index":""}]},)"
            R"({"Id":"2","Success":false}]})");
}

TEST_F(ResponseWriterTest, EscapesControlBytesAndCopiesHighBytes) {
  mode_.outputSpellFields = {"TKB", "Diagnosis"};
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", std::string("\x01\x1f\b\t\n\f\r\"\\/\x7f\xc3\xa9\xff\0!", 16));
    spell.ArrayField("Diagnosis") = {"\x80", "\xc3"};
    return true;
  };
  EXPECT_EQ(ProcessWhole(processor_, R"({"Group":"TEST","Spell":{"Id":"\u0002\u00e9\t"}})"),
            "{\"Success\":false,\"Id\":\"\\u0002\xc3\xa9\\t\","
            "\"TKB\":\"\\u0001\\u001F\\b\\t\\n\\f\\r\\\"\\\\/\x7f\xc3\xa9\xff\\u0000!\","
            "\"Diagnosis\":[\"\x80\",\"\xc3\"],\"Episodes\":[]}");
}

// The writer keeps a key of its own for every item id: each data item must come out under its
// vocabulary name and by its kind, whether the list names it by id or by name; working items never.
TEST(ResponseItemKeysTest, EveryDataItemIsWrittenUnderItsOwnName) {
  Spell spell;
  FieldList names;
  ItemIdList ids;
  std::string members;
  for (size_t index = 0; index < kItemCount; ++index) {
    const ItemId id = static_cast<ItemId>(index);
    const std::string name(NameOf(id));
    names.push_back(name);
    ids.push_back(id);
    switch (KindOf(id)) {
      case FieldType::kString:
        spell.SetField(id, name + "?");
        members += ",\"" + name + "\":\"" + name + "?\"";
        break;
      case FieldType::kStringArray:
        spell.ArrayField(id) = {name, "?"};
        members += ",\"" + name + "\":[\"" + name + "\",\"?\"]";
        break;
      case FieldType::kNone:
        spell.SetField(id, "working");
        break;
    }
  }
  const std::string id = ",\"Id\":\"Id?\"";  // the spell's own, ahead of its items
  const std::string expected = "{\"Success\":false" + id + members + ",\"Episodes\":[]}";
  for (bool byId : {true, false}) {
    SCOPED_TRACE(byId ? "by id" : "by name");
    ResponseItems items;
    items.spellItems = &names;
    items.spellIds = byId ? &ids : nullptr;
    std::string area(64 * 1024, '\0');
    OutputBuffer out(&area[0], static_cast<uint32_t>(area.size()));
    JsonWriter writer(&out);
    WriteResponse(spell, &items, &writer);
    const uint32_t count = out.Finish();
    EXPECT_EQ(area.substr(0, count - 1), expected);
  }
}

TEST(EmptyResponseTest, NeedsAFullSizedBuffer) {
  std::string area(300, '#');
  EXPECT_EQ(WriteEmptyResponse(&area[0], 255), 0u);
  EXPECT_EQ(area, std::string(300, '#'));
  EXPECT_EQ(WriteEmptyResponse(nullptr, 300), 0u);
  EXPECT_EQ(WriteEmptyResponse(&area[0], 256), 3u);
  EXPECT_EQ(area.substr(0, 4), std::string("{}\0#", 4));
}

}  // namespace
}  // namespace tkb
