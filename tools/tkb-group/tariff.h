// A tariff: the prices of the TKBs, read from a CSV file the user supplies, one row per TKB (per
// TKB and mode when the file has a "Mode" column). The hosts price grouped activity with it
// (pricing.h). Money is held exactly, in the currency's minor units, so that a total of many
// spells is the sum of its rows to the penny; an empty cell is a price that does not apply, never
// a price of 0.
//
// The columns, named exactly so and in any order: TKB, Description, DayCasePrice,
// ElectivePrice, NonElectivePrice, ElectiveTrimpoint, NonElectiveTrimpoint, ExcessBedDayPrice,
// UnitPrice, and optionally Mode. A row without a mode applies to every mode; a row with one to
// that mode only, ahead of a row without. A file that does not fit is refused whole, with the
// file, line and column at fault and the fix.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_TARIFF_H_
#define TKBGROUP_TOOLS_TKB_GROUP_TARIFF_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tkbtool {

// An amount in the currency's minor units (pence): 1234.50 is 123450.
using Money = int64_t;

// 123450 as "1234.50", -5 as "-0.05"; for a reader, 123456789 as "1,234,567.89".
std::string MoneyText(Money amount);
std::string MoneyWithThousands(Money amount);

// Reads an amount written in plain digits with at most two decimals ("12", "12.5", "12.50"),
// never negative. False with *problem set to what is wrong with the text and how to write it.
bool ParseMoney(const std::string& text, Money* amount, std::string* problem);

// The prices of one TKB. An absent price or trimpoint is one the tariff does not give.
struct TariffRow {
  std::string tkb;
  std::string description;
  std::string mode;  // "" for every mode
  std::optional<Money> dayCasePrice;
  std::optional<Money> electivePrice;
  std::optional<Money> nonElectivePrice;
  std::optional<int64_t> electiveTrimpoint;     // days
  std::optional<int64_t> nonElectiveTrimpoint;  // days
  std::optional<Money> excessBedDayPrice;       // each day beyond the trimpoint
  std::optional<Money> unitPrice;  // an unbundled TKB, or an attendance, day or session
  uint64_t line = 0;               // where the row is in the file
};

class Tariff {
 public:
  Tariff() = default;
  Tariff(const Tariff&) = delete;
  Tariff& operator=(const Tariff&) = delete;
  Tariff(Tariff&&) = default;
  Tariff& operator=(Tariff&&) = default;

  // Reads the tariff file at `path`, replacing what the tariff held. False with *error set to
  // one line, "PATH:LINE: column N (NAME): problem; fix" (or "PATH: ..." for the file as a
  // whole), and the tariff left empty.
  bool Load(const std::string& path, std::string* error);

  // The same over a stream the caller owns; `name` stands for the file in messages.
  bool Read(FILE* file, const std::string& name, std::string* error);

  // Refuses a row whose Mode is none of `modes`, with its line and the modes there are.
  bool CheckModes(const std::set<std::string>& modes, std::string* error) const;

  // The row that prices `tkb` in `mode`: the mode's own, else the one for every mode; null when
  // the tariff has neither.
  const TariffRow* Find(const std::string& mode, const std::string& tkb) const;

  size_t rows() const { return rows_.size(); }
  const std::string& name() const { return name_; }
  // The SHA-256 of the file as read (64 hexadecimal digits) and its size, for the provenance.
  const std::string& sha256() const { return sha256_; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::map<std::pair<std::string, std::string>, TariffRow> rows_;  // by (TKB, mode)
  std::string name_;
  std::string sha256_;
  uint64_t bytes_ = 0;
  std::string modeColumn_;  // for messages: "column N (Mode)"
};

// Loads the tariff at `path` for a plug-in that offers `modes`, refusing a row of a mode it
// does not offer.
bool LoadTariff(const std::string& path, const std::set<std::string>& modes, Tariff* tariff,
                std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_TARIFF_H_
