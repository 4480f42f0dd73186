// The C interface as a caller in another language sees it: only extract.h, statuses and
// messages instead of exceptions, texts with lengths. The rules themselves are tested through
// tkb-group and the Python package, which both read extracts by this code.
#include "tkbgroup/extract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" int TkbxHeaderCompilesAsC(void);

namespace {

const char kSchema[] = R"({"SpellEpisode": {"Modes": [{"Name": "T",
  "InputEpisodeFields": [{"Name": "Id", "Type": "string"},
                         {"Name": "Age", "Type": "string", "required": "true"},
                         {"Name": "Seen", "Type": "string", "date": "true"},
                         {"Name": "Diagnosis", "Type": "stringarray"}],
  "OutputSpellFields": [{"Name": "Id", "Type": "string"}, {"Name": "TKB", "Type": "string"}],
  "OutputEpisodeFields": [{"Name": "Id", "Type": "string"}, {"Name": "TKB", "Type": "string"},
                          {"Name": "Errors", "Type": "errorarray"}]}]}})";

std::string Str(const char* text, size_t length) { return std::string(text, length); }

std::string Message(const tkbx_extract* x) {
  size_t length;
  const char* text = tkbx_extract_message(x, &length);
  return Str(text, length);
}

// Cells laid out as the interface takes them.
struct Cells {
  std::string text;
  std::vector<size_t> lengths;
  std::vector<size_t> perRow;

  void Row(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) {
      text += cell;
      lengths.push_back(cell.size());
    }
    perRow.push_back(cells.size());
  }
};

std::vector<std::vector<std::string>> TableRows(const tkbx_extract* x, int table, int names) {
  tkbx_table out;
  EXPECT_EQ(tkbx_extract_table(x, table, names, &out), TKBX_OK);
  std::vector<std::vector<std::string>> rows(out.rows);
  size_t offset = 0;
  for (size_t i = 0; i < out.rows * out.columns; ++i) {
    rows[i / out.columns].push_back(Str(out.text + offset, out.lengths[i]));
    offset += out.lengths[i];
  }
  return rows;
}

class ExtractApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tkbx_extract_open(kSchema, sizeof kSchema - 1, "T", 1, &x_), TKBX_OK);
  }
  void TearDown() override { tkbx_extract_close(x_); }

  int Header(const std::vector<std::string>& cells) {
    Cells header;
    header.Row(cells);
    return tkbx_extract_header(x_, header.text.data(), header.lengths.data(), cells.size());
  }

  tkbx_extract* x_ = nullptr;
};

TEST(ExtractOpenTest, ASchemaOrModeNotFoundIsAMessageNotAFailure) {
  EXPECT_EQ(TkbxHeaderCompilesAsC(), TKBX_ERROR);  // an empty schema, from C
  struct Case {
    std::string schema, mode, message;
  } cases[] = {
      {"{", "T", "the plug-in's schema document does not parse"},
      {kSchema, "X", "the plug-in offers no mode X; it offers T"},
  };
  for (const Case& c : cases) {
    tkbx_extract* x = nullptr;
    EXPECT_EQ(tkbx_extract_open(c.schema.data(), c.schema.size(), c.mode.data(), c.mode.size(), &x),
              TKBX_ERROR);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Message(x), c.message);
    // A reader that did not open refuses every call with a message.
    EXPECT_EQ(tkbx_extract_finish(x), TKBX_ERROR);
    EXPECT_EQ(Message(x), "the extract reader did not open");
    tkbx_extract_close(x);
  }
}

TEST_F(ExtractApiTest, CallsOutOfOrderAndBadOptionsAreErrorsWithMessages) {
  EXPECT_EQ(tkbx_extract_rows(x_, "", nullptr, nullptr, 0), TKBX_ERROR);
  EXPECT_EQ(Message(x_), "rows given before a header that fits");
  EXPECT_EQ(tkbx_extract_option(x_, "rows-before", 11, "x1", 2), TKBX_ERROR);
  EXPECT_EQ(Message(x_), "option rows-before must be a count of rows, not x1");
  EXPECT_EQ(tkbx_extract_option(x_, "colour", 6, "red", 3), TKBX_ERROR);
  EXPECT_EQ(Message(x_), "no option colour");
  EXPECT_EQ(tkbx_extract_option(x_, "allow-switch", 12, "--allow", 7), TKBX_OK);
  EXPECT_EQ(Message(x_), "");
  ASSERT_EQ(Header({"SpellId", "Age", "Sex"}), TKBX_REFUSED);
  EXPECT_EQ(Message(x_),
            "the header does not fit mode T:\n  Sex: no item of that name; rename or remove the "
            "column\nto ignore the unknown columns instead, use --allow");
  ASSERT_EQ(tkbx_extract_text_count(x_, TKBX_PROBLEMS), 1u);
  size_t length;
  const char* problem = tkbx_extract_text(x_, TKBX_PROBLEMS, 0, &length);
  EXPECT_EQ(Str(problem, length), "Sex: no item of that name; rename or remove the column");
  EXPECT_EQ(tkbx_extract_text(x_, TKBX_PROBLEMS, 1, &length), nullptr);
  EXPECT_EQ(Header({"SpellId", "Age"}), TKBX_ERROR);
  EXPECT_EQ(Message(x_), "the header was given already");
}

TEST_F(ExtractApiTest, ATariffAddsThePriceColumnsOrIsRefusedWithWhereItIsWrong) {
  const std::string path = ::testing::TempDir() + "extract_api_tariff.csv";
  auto option = [&](const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return tkbx_extract_option(x_, "tariff", 6, path.data(), path.size());
  };
  const std::string header =
      "TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,"
      "NonElectiveTrimpoint,ExcessBedDayPrice,UnitPrice,Mode\n";
  EXPECT_EQ(option(header + "AA01A,x,,,,,,,12.5,X\n"), TKBX_REFUSED);
  EXPECT_EQ(Message(x_), path +
                             ":2: column 10 (Mode): \"X\" is no mode of the plug-in; write one "
                             "of T, or leave the cell empty for a row of every mode");
  ASSERT_EQ(option(header + "AA01A,x,,,,,,,12.5,T\n"), TKBX_OK);
  std::remove(path.c_str());
  std::vector<std::string> columns = TableRows(x_, TKBX_EPISODES, 1)[0];
  EXPECT_EQ(std::vector<std::string>(columns.end() - 7, columns.end()),
            std::vector<std::string>({"Trimpoint", "ExcessBeddays", "BasePrice", "ExcessPrice",
                                      "UnbundledPrice", "Price", "PriceNote"}));
  ASSERT_EQ(Header({"SpellId", "Id", "Age"}), TKBX_OK);
  const std::string response =
      R"({"Success":true,"Episodes":[{"Id":"1","TKB":"AA01A"},{"Id":"2","TKB":"BB01B"}]})";
  ASSERT_EQ(tkbx_extract_render(x_, response.data(), response.size(), "s", 1, "1", 1), TKBX_OK);
  std::vector<std::vector<std::string>> episodes = TableRows(x_, TKBX_EPISODES, 0);
  ASSERT_EQ(episodes.size(), 2u);
  EXPECT_EQ(episodes[0].end()[-2], "12.50");
  EXPECT_EQ(episodes[1].back(), "not priced: BB01B is not in the tariff");
  EXPECT_EQ(TableRows(x_, TKBX_SPELLS, 0)[0].back(), "1 of 2 episodes not priced");
}

TEST_F(ExtractApiTest, RowsBecomeOneRequestPerSpellAndRejectedRows) {
  ASSERT_EQ(tkbx_extract_option(x_, "rows-before", 11, "7", 1), TKBX_OK);
  ASSERT_EQ(Header({"Age", "Diagnosis_2", "Diagnosis_1", "Id", "Other"}), TKBX_REFUSED);
  tkbx_extract_close(x_);
  ASSERT_EQ(tkbx_extract_open(kSchema, sizeof kSchema - 1, "T", 1, &x_), TKBX_OK);
  ASSERT_EQ(tkbx_extract_option(x_, "allow-unknown-columns", 21, "true", 4), TKBX_OK);
  ASSERT_EQ(tkbx_extract_option(x_, "rows-before", 11, "7", 1), TKBX_OK);
  ASSERT_EQ(Header({"Age", "Diagnosis_2", "Diagnosis_1", "Id", "Other"}), TKBX_OK);
  EXPECT_FALSE(tkbx_extract_has_spell_column(x_));
  ASSERT_EQ(tkbx_extract_text_count(x_, TKBX_NOTES), 2u);
  size_t length;
  const char* note = tkbx_extract_text(x_, TKBX_NOTES, 0, &length);
  EXPECT_EQ(Str(note, length), "unknown columns ignored: Other");

  Cells rows;
  rows.Row({"30", "", "A1", "e1", "x"});
  rows.Row({"31"});
  rows.Row({"32", "B2", "", "", "y"});
  ASSERT_EQ(tkbx_extract_rows(x_, rows.text.data(), rows.lengths.data(), rows.perRow.data(), 3),
            TKBX_OK);
  size_t count;
  const tkbx_unit* units = tkbx_extract_units(x_, &count);
  // Each row is a spell, numbered on from the rows before: the first is complete when the
  // third begins, and the row of one cell is rejected at once.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(units[0].kind, TKBX_REJECTED);
  EXPECT_EQ(units[0].first_row, 2u);
  EXPECT_EQ(Str(units[0].text, units[0].text_length),
            "row has 1 cells, the header has 5; rejected");
  EXPECT_EQ(units[1].kind, TKBX_REQUEST);
  EXPECT_EQ(Str(units[1].spell_id, units[1].spell_id_length), "8");
  EXPECT_EQ(units[1].first_row, 1u);
  EXPECT_EQ(units[1].rows, 1u);
  EXPECT_EQ(Str(units[1].text, units[1].text_length),
            R"({"Group":"T","Spell":{"Id":"8","Episodes":[{"Age":"30","Id":"e1",)"
            R"("Diagnosis":["A1"]}]}})");
  ASSERT_EQ(tkbx_extract_finish(x_), TKBX_OK);
  units = tkbx_extract_units(x_, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Str(units[0].text, units[0].text_length),
            R"({"Group":"T","Spell":{"Id":"10","Episodes":[{"Age":"32","Diagnosis":["","B2"]}]}})");
  EXPECT_EQ(tkbx_extract_rows(x_, rows.text.data(), rows.lengths.data(), rows.perRow.data(), 1),
            TKBX_ERROR);
}

TEST_F(ExtractApiTest, ResponsesRenderAsTheRowsOfTheCsvOutput) {
  const std::string response =
      R"({"Id":"s","Success":true,"TKB":"AA1","Episodes":[{"Id":"e","Success":false,"TKB":"",)"
      R"("Errors":[{"Field":"Seen","Message":"is invalid","Value":"2019-01-01"}]}]})";
  ASSERT_EQ(tkbx_extract_render(x_, response.data(), response.size(), "s", 1, "1", 1), TKBX_OK);
  ASSERT_EQ(tkbx_extract_render(x_, "{}", 2, "t", 1, "4", 1), TKBX_OK);
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(TableRows(x_, TKBX_EPISODES, 1), (Rows{{"SpellId", "Id", "Success", "TKB"}}));
  EXPECT_EQ(TableRows(x_, TKBX_SPELLS, 0), (Rows{{"s", "true", "AA1"}}));
  EXPECT_EQ(TableRows(x_, TKBX_EPISODES, 0), (Rows{{"s", "e", "false", ""}}));
  EXPECT_EQ(
      TableRows(x_, TKBX_ERRORS, 0),
      (Rows{{"s", "e", "episode", "Seen", "is invalid", "2019-01-01", "", "expected YYYYMMDD"},
            {"t", "", "input", "", "not a grouping request; answered {}", "4", "", ""}}));
  tkbx_extract_clear(x_);
  EXPECT_EQ(TableRows(x_, TKBX_ERRORS, 0), Rows{});
  tkbx_table table;
  EXPECT_EQ(tkbx_extract_table(x_, 0, 0, &table), TKBX_ERROR);
}

TEST(PrepareProblemTest, TheReasonOrNone) {
  const char* message = nullptr;
  size_t length = 0;
  const std::string sample = TKB_SAMPLE_DATA_DIR;
  EXPECT_EQ(
      tkbx_prepare_problem(sample.data(), sample.size(), nullptr, 0, nullptr, 0, &message, &length),
      TKBX_OK);
  EXPECT_EQ(Str(message, length), "");

  const std::string nowhere = sample + "nowhere/";
  const std::string key = "a-key";
  EXPECT_EQ(tkbx_prepare_problem(nowhere.data(), nowhere.size(), key.data(), key.size(), nullptr, 0,
                                 &message, &length),
            TKBX_REFUSED);
  EXPECT_EQ(Str(message, length), "the reference data file " + nowhere +
                                      "ValidationLists.csv.enc is missing; give a folder with all "
                                      "six tables, as tkb-pack build writes it");

  EXPECT_EQ(tkbx_prepare_problem(nullptr, 0, nullptr, 0, nullptr, 0, &message, &length),
            TKBX_ERROR);
}

}  // namespace
