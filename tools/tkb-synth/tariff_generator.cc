#include "tariff_generator.h"

#include <sstream>
#include <vector>

#include "random.h"
#include "tariff.h"

namespace tkbtool {
namespace {

// Out of a hundred: TKBs the tariff leaves out, rows without a non-elective price, rows with a
// day case price of their own.
constexpr int kLeftOutPercent = 2;
constexpr int kNoNonElectivePercent = 3;
constexpr int kDayCasePercent = 60;

// An amount of whole units of currency between `low` and `high`, with pence.
Money Amount(Random* random, int low, int high) {
  return static_cast<Money>(random->Between(low, high)) * 100 + random->Between(0, 99);
}

Money Share(Money amount, int percent) { return amount * percent / 100; }

// The TKB and description of each row of the code table ("TKB6,CHAPTER,CODE,TEXT").
std::vector<std::pair<std::string, std::string>> CodeRows(const PlainTables& tables) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream text(tables.Text(PlainTables::kCode));
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    if (fields.size() == 4 && fields[0] == "TKB6") rows.emplace_back(fields[2], fields[3]);
  }
  return rows;
}

}  // namespace

std::string GenerateTariff(const PlainTables& tables, uint64_t seed) {
  Random random(seed * 7919 + 104729);
  std::string out =
      "TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,"
      "NonElectiveTrimpoint,ExcessBedDayPrice,UnitPrice\n";
  for (const auto& [tkb, description] : CodeRows(tables)) {
    if (tkb[0] == 'U' || random.Percent(kLeftOutPercent)) continue;
    const Money elective = Amount(&random, 300, 9000);
    const bool dayCase = random.Percent(kDayCasePercent);
    const bool nonElective = !random.Percent(kNoNonElectivePercent);
    const int electiveTrimpoint = random.Between(1, 10);
    const int nonElectiveTrimpoint = electiveTrimpoint + random.Between(1, 12);
    const Money excess = Amount(&random, 150, 450);
    const Money unit = Amount(&random, 50, 2500);
    out += tkb + "," + description + "," +
           (dayCase ? MoneyText(Share(elective, random.Between(50, 80))) : "") + "," +
           MoneyText(elective) + "," +
           (nonElective ? MoneyText(Share(elective, random.Between(110, 140))) : "") + "," +
           std::to_string(electiveTrimpoint) + "," + std::to_string(nonElectiveTrimpoint) + "," +
           MoneyText(excess) + "," + MoneyText(unit) + "\n";
  }
  return out;
}

}  // namespace tkbtool
