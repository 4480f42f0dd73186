#include "pricing.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tariff.h"

namespace tkbtool {
namespace {

const char kHeader[] =
    "TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,"
    "NonElectiveTrimpoint,ExcessBedDayPrice,UnitPrice,Mode\n";

// Every route priced, trimpoints of both routes, rows that lack one price or another, unbundled
// TKBs with and without a unit price, and a TKB priced differently in one mode.
const char kRows[] =
    "AA01A,All routes,800.00,1000.00,1500.50,5,10,250.25,,\n"
    "AA02B,No day case or non-elective price,,1200,,3,,100,,\n"
    "AA03C,No trimpoint,500,600,,,,,,\n"
    "AA04D,No excess bed day price,,300,,2,,,,\n"
    "AA05E,Small,,0.10,,,,,,\n"
    "SD01A,Unbundled,,,,,,,45.10,\n"
    "VC01Z,Unbundled without a unit price,,,,,,,,\n"
    "XX01Z,Per attendance,,,,,,,20.00,\n"
    "XX01Z,Per attendance in EM,,,,,,,10.00,EM\n"
    "EM001,Emergency,,,,,,,120.00,EM\n"
    "NA01A,Consultation,,,,,,,99.99,NAC\n"
    "CC01A,Critical care day,,,,,,,1234.56,ACC\n"
    "PC01A,Paediatric day,,,,,,,2000.01,PCC\n"
    "NC01A,Neonatal day,,,,,,,1500.00,NCC\n"
    "LD01A,Dialysis session,,,,,,,150.75,NRD\n";

bool ReadTariff(const std::string& text, Tariff* tariff, std::string* error) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  bool read = tariff->Read(file, "tariff.csv", error);
  std::fclose(file);
  return read;
}

const Tariff& TestTariff() {
  static Tariff* tariff = [] {
    auto* loaded = new Tariff;
    std::string error;
    EXPECT_TRUE(ReadTariff(std::string(kHeader) + kRows, loaded, &error)) << error;
    return loaded;
  }();
  return *tariff;
}

ResponsePrices Price(const std::string& mode, const std::string& response) {
  rapidjson::Document root;
  root.Parse(response.c_str());
  EXPECT_FALSE(root.HasParseError()) << response;
  ResponsePrices prices;
  PriceResponse(TestTariff(), mode, root, &prices);
  return prices;
}

std::string Spell(const std::string& tkb, const std::string& route, const std::string& stay,
                  const std::string& unbundled = "") {
  std::string text = R"({"Success":true,"TKB":")" + tkb + R"(")";
  if (!route.empty()) text += R"(,"AdmiType":")" + route + R"(")";
  if (!stay.empty()) text += R"(,"SpellReportingEpiDur":")" + stay + R"(")";
  if (!unbundled.empty()) text += R"(,"UnbundledTKB":)" + unbundled;
  return text + R"(,"Episodes":[{"Id":"1","TKB":")" + tkb + R"("}]})";
}

using Cells = std::vector<std::string>;

TEST(PricingTest, AdmittedSpellsByRouteTrimpointAndUnbundledTkbs) {
  struct Case {
    const char* what;
    std::string response;
    Cells cells;  // Trimpoint, ExcessBeddays, BasePrice, ExcessPrice, UnbundledPrice, Price, note
    Unpriced reason;
  };
  const Case cases[] = {
      {"elective at the trimpoint",
       Spell("AA01A", "ELE", "5"),
       {"5", "0", "1000.00", "0.00", "0.00", "1000.00", ""},
       Unpriced::kNone},
      {"elective one day past",
       Spell("AA01A", "ELE", "6"),
       {"5", "1", "1000.00", "250.25", "0.00", "1250.25", ""},
       Unpriced::kNone},
      {"elective far past",
       Spell("AA01A", "ELE", "40"),
       {"5", "35", "1000.00", "8758.75", "0.00", "9758.75", ""},
       Unpriced::kNone},
      {"regular at the elective price",
       Spell("AA01A", "REG", "1"),
       {"5", "0", "1000.00", "0.00", "0.00", "1000.00", ""},
       Unpriced::kNone},
      {"day case",
       Spell("AA01A", "DAY", "0"),
       {"5", "0", "800.00", "0.00", "0.00", "800.00", ""},
       Unpriced::kNone},
      {"day case at the elective price where none",
       Spell("AA02B", "DAY", "0"),
       {"3", "0", "1200.00", "0.00", "0.00", "1200.00", ""},
       Unpriced::kNone},
      {"non-elective past its own trimpoint",
       Spell("AA01A", "NON", "12"),
       {"10", "2", "1500.50", "500.50", "0.00", "2001.00", ""},
       Unpriced::kNone},
      {"elective past the trimpoint, whole pounds",
       Spell("AA02B", "ELE", "5"),
       {"3", "2", "1200.00", "200.00", "0.00", "1400.00", ""},
       Unpriced::kNone},
      {"no trimpoint: no excess",
       Spell("AA03C", "ELE", "90"),
       {"", "", "600.00", "", "0.00", "600.00", ""},
       Unpriced::kNone},
      {"a route without a price",
       Spell("AA02B", "NON", "1"),
       {"", "", "", "", "", "", "not priced: AA02B has no NonElectivePrice for route NON"},
       Unpriced::kNoRoutePrice},
      {"excess days without their price",
       Spell("AA04D", "ELE", "3"),
       {"", "", "", "", "", "", "not priced: 1 excess bed days and no ExcessBedDayPrice for AA04D"},
       Unpriced::kNoExcessBedDayPrice},
      {"at the trimpoint no excess price is needed",
       Spell("AA04D", "ELE", "2"),
       {"2", "0", "300.00", "0.00", "0.00", "300.00", ""},
       Unpriced::kNone},
      {"a TKB the tariff lacks",
       Spell("ZZ99Z", "ELE", "1"),
       {"", "", "", "", "", "", "not priced: ZZ99Z is not in the tariff"},
       Unpriced::kTkbNotInTariff},
      {"TKB of another mode only",
       Spell("EM001", "ELE", "1"),
       {"", "", "", "", "", "", "not priced: EM001 is not in the tariff"},
       Unpriced::kTkbNotInTariff},
      {"ungroupable",
       Spell("UZ01Z", "ELE", "1"),
       {"", "", "", "", "", "", "not priced: UZ01Z is ungroupable"},
       Unpriced::kUngroupable},
      {"no TKB",
       Spell("", "ELE", "1"),
       {"", "", "", "", "", "", "not priced: no TKB"},
       Unpriced::kNoTkb},
      {"no route",
       Spell("AA01A", "", "1"),
       {"", "", "", "", "", "", "not priced: the spell has no AdmiType"},
       Unpriced::kNoRoute},
      {"a stay beyond what can be priced",
       Spell("AA01A", "ELE", "999999999999999999"),
       {"", "", "", "", "", "", "not priced: the excess bed days are beyond range"},
       Unpriced::kOutOfRange},
      {"no length of stay against a trimpoint",
       Spell("AA01A", "ELE", ""),
       {"", "", "", "", "", "",
        "not priced: no SpellReportingEpiDur to hold against the trimpoint"},
       Unpriced::kNoLengthOfStay},
      {"unbundled counts",
       Spell("AA03C", "ELE", "1", R"(["SD01A*5","SD01A"])"),
       {"", "", "600.00", "", "270.60", "870.60", ""},
       Unpriced::kNone},
      {"unbundled that cannot be priced",
       Spell("AA03C", "ELE", "1", R"(["VC01Z*2","SD01A*2","UZ01Z","QQ01Q*3"])"),
       {"", "", "600.00", "", "90.20", "690.20",
        "unbundled not priced: VC01Z*2 (no price for the route), UZ01Z (ungroupable (UZ01Z)), "
        "QQ01Q*3 (TKB not in the tariff)"},
       Unpriced::kNone},
  };
  for (const Case& c : cases) {
    ResponsePrices prices = Price("APC", c.response);
    EXPECT_EQ(PriceCells(prices.spell), c.cells) << c.what;
    EXPECT_EQ(prices.spell.reason, c.reason) << c.what;
    ASSERT_EQ(prices.episodes.size(), 1u) << c.what;
    EXPECT_EQ(PriceCells(prices.episodes[0]),
              Cells({"", "", "", "", "", "", "priced with its spell"}))
        << c.what;
  }
  ResponsePrices counted = Price("APC", cases[std::size(cases) - 1].response);
  EXPECT_EQ(counted.spell.unbundledUnpriced,
            (std::map<Unpriced, uint64_t>{{Unpriced::kUngroupable, 1},
                                          {Unpriced::kTkbNotInTariff, 3},
                                          {Unpriced::kNoRoutePrice, 2}}));
}

TEST(PricingTest, EveryEpisodeOfTheOtherModesAtItsUnitPrice) {
  struct Case {
    const char* mode;
    std::string episodes;
    Cells firstEpisode;
    Cells spell;
  };
  const Cells notInTariff{"", "", "", "", "", "", "not priced: ZZ99Z is not in the tariff"};
  const Case cases[] = {
      {"EM",
       R"([{"TKB":"EM001"}])",
       {"", "", "120.00", "", "0.00", "120.00", ""},
       {"", "", "120.00", "", "0.00", "120.00", ""}},
      {"EM",
       R"([{"TKB":"XX01Z"}])",
       {"", "", "10.00", "", "0.00", "10.00", ""},
       {"", "", "10.00", "", "0.00", "10.00", ""}},
      {"NAC",
       R"([{"TKB":"NA01A","UnbundledTKB":["SD01A*2"]}])",
       {"", "", "99.99", "", "90.20", "190.19", ""},
       {"", "", "99.99", "", "90.20", "190.19", ""}},
      {"ACC",
       R"([{"TKB":"CC01A"},{"TKB":"CC01A"},{"TKB":"XX01Z"}])",
       {"", "", "1234.56", "", "0.00", "1234.56", ""},
       {"", "", "2489.12", "", "0.00", "2489.12", ""}},
      {"PCC",
       R"([{"TKB":"PC01A"},{"TKB":"ZZ99Z"}])",
       {"", "", "2000.01", "", "0.00", "2000.01", ""},
       {"", "", "2000.01", "", "0.00", "2000.01", "1 of 2 episodes not priced"}},
      {"NCC",
       R"([{"TKB":"NC01A"}])",
       {"", "", "1500.00", "", "0.00", "1500.00", ""},
       {"", "", "1500.00", "", "0.00", "1500.00", ""}},
      {"NRD",
       R"([{"TKB":"ZZ99Z"}])",
       notInTariff,
       {"", "", "", "", "", "", "not priced: no episode is priced"}},
      {"NRD",
       R"([{"TKB":"LD01A"}])",
       {"", "", "150.75", "", "0.00", "150.75", ""},
       {"", "", "150.75", "", "0.00", "150.75", ""}},
      {"NAC",
       R"([{"TKB":"AA01A"}])",
       {"", "", "", "", "", "", "not priced: AA01A has no UnitPrice"},
       {"", "", "", "", "", "", "not priced: no episode is priced"}},
  };
  for (const Case& c : cases) {
    ResponsePrices prices = Price(c.mode, R"({"Success":true,"Episodes":)" + c.episodes + "}");
    ASSERT_FALSE(prices.episodes.empty()) << c.mode << c.episodes;
    EXPECT_EQ(PriceCells(prices.episodes[0]), c.firstEpisode) << c.mode << c.episodes;
    EXPECT_EQ(PriceCells(prices.spell), c.spell) << c.mode << c.episodes;
  }
}

// The dearest unit price a tariff may hold, in enough episodes that their sum passes what the
// money type holds: the spell is refused as beyond range, never given an undefined sum.
TEST(PricingTest, ASpellWhoseEpisodesSumBeyondRangeIsNotPriced) {
  Tariff tariff;
  std::string error;
  ASSERT_TRUE(
      ReadTariff(std::string(kHeader) + "BIG1A,Dearest,,,,,,,999999999999.99,\n", &tariff, &error))
      << error;
  std::string response = R"({"Success":true,"Episodes":[)";
  for (int i = 0; i < 100000; ++i)
    response += i == 0 ? R"({"TKB":"BIG1A"})" : R"(,{"TKB":"BIG1A"})";
  response += "]}";
  rapidjson::Document root;
  root.Parse(response.c_str());
  ResponsePrices prices;
  PriceResponse(tariff, "PCC", root, &prices);
  EXPECT_EQ(PriceCells(prices.spell),
            (Cells{"", "", "", "", "", "", "not priced: the sum of its episodes is beyond range"}));
  EXPECT_EQ(prices.spell.reason, Unpriced::kOutOfRange);
}

TEST(PricingTest, TotalsAreExactOverManySpellsAndCountWhatIsNotPriced) {
  PriceTotals first, second;
  ResponsePrices small = Price("APC", Spell("AA05E", "ELE", "1"));
  for (int i = 0; i < 1000; ++i) (i % 2 == 0 ? first : second).Add("APC", small);
  first.Add("APC", Price("APC", Spell("AA01A", "NON", "12")));
  second.Add("APC", Price("APC", Spell("UZ01Z", "ELE", "1")));
  second.Add("EM", Price("EM", R"({"Episodes":[{"TKB":"EM001"},{"TKB":"ZZ99Z"}]})"));
  second.AddRejected();
  first.Merge(second);
  EXPECT_EQ(MoneyText(first.byMode["APC"].value), "2101.00");  // 1000 x 0.10 + 2001.00
  EXPECT_EQ(first.byMode["APC"].units, 1001u);
  EXPECT_EQ(MoneyText(first.byRoute["ELE"].value), "100.00");
  EXPECT_EQ(MoneyText(first.byRoute["NON"].value), "2001.00");
  EXPECT_EQ(MoneyText(first.byChapter["A"].value), "2101.00");
  EXPECT_EQ(MoneyText(first.byChapter["E"].value), "120.00");
  EXPECT_EQ(first.byRoute.count(""), 0u);
  EXPECT_EQ(MoneyText(first.Total().value), "2221.00");
  EXPECT_EQ(first.Total().units, 1002u);
  EXPECT_EQ(first.unpricedByReason, (std::map<std::string, uint64_t>{
                                        {"UZ01Z", 1}, {"TKBNotInTariff", 1}, {"Rejected", 1}}));
  EXPECT_EQ(first.UnpricedUnits(), 3u);
}

TEST(PricingTest, MoneyIsReadToThePennyOrRefused) {
  struct Case {
    const char* text;
    Money amount;  // -1: refused
    const char* problem;
  };
  const Case cases[] = {
      {"12", 1200, ""},
      {"12.5", 1250, ""},
      {"12.50", 1250, ""},
      {"0.05", 5, ""},
      {"0", 0, ""},
      {"12.345", -1,
       "\"12.345\" has more than two decimals; write the amount to the penny, such "
       "as 1234.50"},
      {"-1.00", -1, "\"-1.00\" is negative; a price is 0 or more"},
      {"1,234.00", -1,
       "\"1,234.00\" is no amount; write it in digits with a point before the "
       "pence, such as 1234.50, without a currency sign or thousands separators"},
      {"\xC2\xA3"
       "5",
       -1, nullptr},
      {"5.", -1, nullptr},
      {".5", -1, nullptr},
      {"1e3", -1, nullptr},
      {"1234567890123.00", -1, nullptr},
  };
  for (const Case& c : cases) {
    Money amount = -1;
    std::string problem;
    EXPECT_EQ(ParseMoney(c.text, &amount, &problem), c.amount >= 0) << c.text;
    if (c.amount >= 0) {
      EXPECT_EQ(amount, c.amount) << c.text;
    } else if (c.problem != nullptr) {
      EXPECT_EQ(problem, c.problem) << c.text;
    }
  }
  EXPECT_EQ(MoneyText(123450), "1234.50");
  EXPECT_EQ(MoneyText(5), "0.05");
  EXPECT_EQ(MoneyText(-5), "-0.05");
}

TEST(PricingTest, TariffFilesThatDoNotFitAreRefusedWithLineColumnAndFix) {
  const std::string header = kHeader;
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"",
       "tariff.csv: the tariff is empty; its first line is the header, TKB, Description, "
       "DayCasePrice, ElectivePrice, NonElectivePrice, ElectiveTrimpoint, "
       "NonElectiveTrimpoint, ExcessBedDayPrice, UnitPrice, and a row follows for each TKB"},
      {"TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,"
       "NonElectiveTrimpoint,ExcessBedDayPrice\n",
       "tariff.csv:1: the header has no column UnitPrice; a tariff has the columns TKB, "
       "Description, DayCasePrice, ElectivePrice, NonElectivePrice, ElectiveTrimpoint, "
       "NonElectiveTrimpoint, ExcessBedDayPrice, UnitPrice (an empty cell where a price does "
       "not apply)"},
      {"TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,"
       "NonElectiveTrimpoint,ExcessBedDayPrice,Unit Price\n",
       "tariff.csv:1: column 9 (Unit Price): no tariff column of that name; the columns are TKB, "
       "Description, DayCasePrice, ElectivePrice, NonElectivePrice, ElectiveTrimpoint, "
       "NonElectiveTrimpoint, ExcessBedDayPrice, UnitPrice and, optionally, Mode"},
      {"TKB,TKB\n", "tariff.csv:1: column 2 (TKB): given twice, first as column 1; keep one"},
      {header + "AA01A,x,,12.345,,,,,,\n",
       "tariff.csv:2: column 4 (ElectivePrice): \"12.345\" has more than two decimals; write the "
       "amount to the penny, such as 1234.50"},
      {header + "AA01A,x,,,-3,,,,,\n",
       "tariff.csv:2: column 5 (NonElectivePrice): \"-3\" is negative; a price is 0 or more"},
      {header + "AA01A,x,,,,five,,,,\n",
       "tariff.csv:2: column 6 (ElectiveTrimpoint): \"five\" is no number of days; write a whole "
       "number such as 5, or leave the cell empty where no trimpoint applies"},
      {header + "AA01A,x,,,,,,,,\n\"AA02A,x,,,,,,,,\n",
       "tariff.csv:3: the quote opened on this line is never closed; close it with another \""},
      {header + "AA01A,x,,,,,,,\n",
       "tariff.csv:2: the row has 9 cells, the header has 10; give every row a cell for each "
       "column, empty where a price does not apply"},
      {header + ",x,,,,,,,,\n",
       "tariff.csv:2: column 1 (TKB): no TKB; give the row its TKB or remove it"},
      {header + "AA01A,x,,1,,,,,,\nAA01A,x,,2,,,,,,EM\nAA01A,y,,3,,,,,,\n",
       "tariff.csv:4: column 1 (TKB): AA01A is given twice for every mode, first on line 2; keep "
       "one row of its prices"},
      {header + "AA01A,x,,1,,,,,,EM\nAA01A,y,,3,,,,,,EM\n",
       "tariff.csv:3: column 1 (TKB): AA01A is given twice for mode EM, first on line 2; keep one "
       "row of its prices"},
  };
  for (const Case& c : cases) {
    Tariff tariff;
    std::string error;
    EXPECT_FALSE(ReadTariff(c.text, &tariff, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(tariff.rows(), 0u);
  }

  // The columns in another order, padded cells, a byte-order mark, and no Mode column.
  Tariff tariff;
  std::string error;
  ASSERT_TRUE(
      ReadTariff("\xEF\xBB\xBFUnitPrice,TKB,Description,DayCasePrice,ElectivePrice,"
                 "NonElectivePrice,ElectiveTrimpoint,NonElectiveTrimpoint,"
                 "ExcessBedDayPrice\n 7.5 , AA01A ,\"A, quoted\",,,,,,\n",
                 &tariff, &error))
      << error;
  ASSERT_NE(tariff.Find("EM", "AA01A"), nullptr);
  EXPECT_EQ(tariff.Find("EM", "AA01A")->unitPrice, 750);
  EXPECT_EQ(tariff.Find("EM", "AA01A")->description, "A, quoted");
  EXPECT_EQ(tariff.sha256().size(), 64u);

  ASSERT_TRUE(ReadTariff(header + "AA01A,x,,1,,,,,,APC\nAA01A,x,,1,,,,,,RENAL\n", &tariff, &error));
  EXPECT_FALSE(tariff.CheckModes({"APC", "EM"}, &error));
  EXPECT_EQ(error,
            "tariff.csv:3: column 10 (Mode): \"RENAL\" is no mode of the plug-in; write "
            "one of APC, EM, or leave the cell empty for a row of every mode");
}

TEST(PricingTest, RequestsAskForTheItemsOfThePriceAndAnswersLeaveThemOut) {
  struct Case {
    std::string request;
    std::string asked;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {R"({"Group":"APC","Spell":{"Id":"1"}})",
       R"({"Group":"APC","Spell":{"Id":"1"},"ExtraSpellItems":["AdmiType","SpellReportingEpiDur"]})",
       {"AdmiType", "SpellReportingEpiDur"}},
      {R"({"Group":"APC","ExtraSpellItems":["AdmiType","Diagnosis"]})",
       R"({"Group":"APC","ExtraSpellItems":["AdmiType","Diagnosis","SpellReportingEpiDur"]})",
       {"SpellReportingEpiDur"}},
      {R"({"Group":"APC", "ExtraSpellItems":["SpellReportingEpiDur","AdmiType"]})",
       R"({"Group":"APC", "ExtraSpellItems":["SpellReportingEpiDur","AdmiType"]})",
       {}},
      // Added to the text as it was written: blanks, and numbers as they were given.
      {" { \"Group\" : \"APC\", \"Spell\":{\"Id\":\"1\",\"Age\":30.50} } \n",
       " { \"Group\" : \"APC\", \"Spell\":{\"Id\":\"1\",\"Age\":30.50} "
       ",\"ExtraSpellItems\":[\"AdmiType\",\"SpellReportingEpiDur\"]} \n",
       {"AdmiType", "SpellReportingEpiDur"}},
      {R"({"Group":"EM", "Spell":{}})", R"({"Group":"EM", "Spell":{}})", {}},
      {"not json", "not json", {}},
  };
  for (const Case& c : cases) {
    std::string request = c.request;
    std::vector<std::string> added{"left over"};
    AskForPricingItems(&request, &added);
    EXPECT_EQ(request, c.asked);
    EXPECT_EQ(added, c.added) << c.request;
  }

  rapidjson::Document root;
  root.Parse(
      R"({"TKB":"AA01A","AdmiType":"NON","SpellReportingEpiDur":"12","Episodes":[{"Id":"1"}]})");
  ResponsePrices prices;
  PriceResponse(TestTariff(), "APC", root, &prices);
  AddPriceMembers(prices, {"SpellReportingEpiDur"}, &root, &root.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  root.Accept(writer);
  EXPECT_EQ(
      std::string(buffer.GetString()),
      R"({"TKB":"AA01A","AdmiType":"NON","Episodes":[{"Id":"1","Trimpoint":"","ExcessBeddays":"",)"
      R"("BasePrice":"","ExcessPrice":"","UnbundledPrice":"","Price":"","PriceNote":"priced with its spell"}],)"
      R"("Trimpoint":"10","ExcessBeddays":"2","BasePrice":"1500.50","ExcessPrice":"500.50",)"
      R"("UnbundledPrice":"0.00","Price":"2001.00","PriceNote":""})");
}

}  // namespace
}  // namespace tkbtool
