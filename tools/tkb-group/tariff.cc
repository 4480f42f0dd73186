#include "tariff.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "csv.h"
#include "input_digest.h"

namespace tkbtool {
namespace {

// Beyond this many whole units of currency an amount is surely a slip, and the totals of many
// millions of spells still fit in 64 bits.
constexpr size_t kMaxWholeDigits = 12;
constexpr int64_t kMaxTrimpointDays = 100000;

enum Column {
  kTkb,
  kDescription,
  kDayCasePrice,
  kElectivePrice,
  kNonElectivePrice,
  kElectiveTrimpoint,
  kNonElectiveTrimpoint,
  kExcessBedDayPrice,
  kUnitPrice,
  kMode,
  kColumnCount
};

const char* const kColumnNames[kColumnCount] = {"TKB",
                                                "Description",
                                                "DayCasePrice",
                                                "ElectivePrice",
                                                "NonElectivePrice",
                                                "ElectiveTrimpoint",
                                                "NonElectiveTrimpoint",
                                                "ExcessBedDayPrice",
                                                "UnitPrice",
                                                "Mode"};

std::string RequiredColumnList() {
  std::string list;
  for (int column = 0; column < kMode; ++column) {
    if (column != 0) list += ", ";
    list += kColumnNames[column];
  }
  return list;
}

// Spreadsheets pad cells with blanks; a code or a number means the same without them.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool ParseDays(const std::string& text, int64_t* days, std::string* problem) {
  if (!AllDigits(text)) {
    *problem = "\"" + text +
               "\" is no number of days; write a whole number such as 5, or leave "
               "the cell empty where no trimpoint applies";
    return false;
  }
  if (text.size() > 6 || std::stoll(text) > kMaxTrimpointDays) {
    *problem = "\"" + text + "\" days is more than " + std::to_string(kMaxTrimpointDays) +
               "; write the trimpoint in days";
    return false;
  }
  *days = std::stoll(text);
  return true;
}

// The reading of one file: the header's columns, then each row.
class TariffReader {
 public:
  TariffReader(const std::string& name,
               std::map<std::pair<std::string, std::string>, TariffRow>* rows)
      : name_(name), rows_(rows) {}

  bool Header(const std::vector<std::string>& cells, uint64_t line, std::string* error);
  bool Row(const std::vector<std::string>& cells, uint64_t line, std::string* error);
  std::string ModeColumnText() const { return ColumnText(kMode); }

 private:
  std::string ColumnText(int column) const {
    return "column " + std::to_string(positions_[column] + 1) + " (" + kColumnNames[column] + ")";
  }
  bool Fail(uint64_t line, int column, const std::string& problem, std::string* error) const {
    *error = name_ + ":" + std::to_string(line) + ": " + ColumnText(column) + ": " + problem;
    return false;
  }
  bool MoneyCell(const std::vector<std::string>& cells, int column, uint64_t line,
                 std::optional<Money>* amount, std::string* error) const;
  bool DaysCell(const std::vector<std::string>& cells, int column, uint64_t line,
                std::optional<int64_t>* days, std::string* error) const;

  const std::string& name_;
  std::map<std::pair<std::string, std::string>, TariffRow>* rows_;
  int positions_[kColumnCount];  // the cell index of each column, -1 when absent
  size_t width_ = 0;
};

bool TariffReader::Header(const std::vector<std::string>& cells, uint64_t line,
                          std::string* error) {
  std::fill(positions_, positions_ + kColumnCount, -1);
  width_ = cells.size();
  const std::string where = name_ + ":" + std::to_string(line) + ": ";
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string name = Trimmed(cells[i]);
    int column = 0;
    while (column < kColumnCount && name != kColumnNames[column]) ++column;
    const std::string position = "column " + std::to_string(i + 1);
    if (column == kColumnCount) {
      *error = where + position + " (" + name +
               "): no tariff column of that name; the columns "
               "are " +
               RequiredColumnList() + " and, optionally, Mode";
      return false;
    }
    if (positions_[column] >= 0) {
      *error = where + position + " (" + name + "): given twice, first as column " +
               std::to_string(positions_[column] + 1) + "; keep one";
      return false;
    }
    positions_[column] = static_cast<int>(i);
  }
  for (int column = 0; column < kMode; ++column) {
    if (positions_[column] < 0) {
      *error = where + "the header has no column " + kColumnNames[column] +
               "; a tariff has the "
               "columns " +
               RequiredColumnList() + " (an empty cell where a price does not apply)";
      return false;
    }
  }
  return true;
}

bool TariffReader::MoneyCell(const std::vector<std::string>& cells, int column, uint64_t line,
                             std::optional<Money>* amount, std::string* error) const {
  const std::string text = Trimmed(cells[positions_[column]]);
  if (text.empty()) return true;
  Money value;
  std::string problem;
  if (!ParseMoney(text, &value, &problem)) return Fail(line, column, problem, error);
  *amount = value;
  return true;
}

bool TariffReader::DaysCell(const std::vector<std::string>& cells, int column, uint64_t line,
                            std::optional<int64_t>* days, std::string* error) const {
  const std::string text = Trimmed(cells[positions_[column]]);
  if (text.empty()) return true;
  int64_t value;
  std::string problem;
  if (!ParseDays(text, &value, &problem)) return Fail(line, column, problem, error);
  *days = value;
  return true;
}

bool TariffReader::Row(const std::vector<std::string>& cells, uint64_t line, std::string* error) {
  if (cells.size() != width_) {
    *error = name_ + ":" + std::to_string(line) + ": the row has " + std::to_string(cells.size()) +
             " cells, the header has " + std::to_string(width_) +
             "; give every row a cell for each column, empty where a price does not apply";
    return false;
  }
  TariffRow row;
  row.line = line;
  row.tkb = Trimmed(cells[positions_[kTkb]]);
  row.description = cells[positions_[kDescription]];
  if (positions_[kMode] >= 0) row.mode = Trimmed(cells[positions_[kMode]]);
  if (row.tkb.empty()) return Fail(line, kTkb, "no TKB; give the row its TKB or remove it", error);
  if (row.tkb.find_first_of(" \t") != std::string::npos) {
    return Fail(line, kTkb, "\"" + row.tkb + "\" is no TKB code; write one code per row", error);
  }
  if (!MoneyCell(cells, kDayCasePrice, line, &row.dayCasePrice, error) ||
      !MoneyCell(cells, kElectivePrice, line, &row.electivePrice, error) ||
      !MoneyCell(cells, kNonElectivePrice, line, &row.nonElectivePrice, error) ||
      !DaysCell(cells, kElectiveTrimpoint, line, &row.electiveTrimpoint, error) ||
      !DaysCell(cells, kNonElectiveTrimpoint, line, &row.nonElectiveTrimpoint, error) ||
      !MoneyCell(cells, kExcessBedDayPrice, line, &row.excessBedDayPrice, error) ||
      !MoneyCell(cells, kUnitPrice, line, &row.unitPrice, error)) {
    return false;
  }
  auto [it, added] = rows_->emplace(std::make_pair(row.tkb, row.mode), row);
  if (!added) {
    const std::string which = row.mode.empty() ? "for every mode" : "for mode " + row.mode;
    return Fail(line, kTkb,
                row.tkb + " is given twice " + which + ", first on line " +
                    std::to_string(it->second.line) + "; keep one row of its prices",
                error);
  }
  return true;
}

}  // namespace

std::string MoneyText(Money amount) {
  std::string sign = amount < 0 ? "-" : "";
  uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : amount;
  std::string cents = std::to_string(magnitude % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return sign + std::to_string(magnitude / 100) + "." + cents;
}

std::string MoneyWithThousands(Money amount) {
  std::string plain = MoneyText(amount);
  size_t digitsStart = amount < 0 ? 1 : 0;
  for (size_t at = plain.size() - 3; at > digitsStart + 3; at -= 3) plain.insert(at - 3, ",");
  return plain;
}

bool ParseMoney(const std::string& text, Money* amount, std::string* problem) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
  if (!text.empty() && text[0] == '-') {
    *problem = "\"" + text + "\" is negative; a price is 0 or more";
    return false;
  }
  if (!AllDigits(whole) || (point != std::string::npos && !AllDigits(decimals))) {
    *problem = "\"" + text +
               "\" is no amount; write it in digits with a point before the "
               "pence, such as 1234.50, without a currency sign or thousands separators";
    return false;
  }
  if (decimals.size() > 2) {
    *problem = "\"" + text +
               "\" has more than two decimals; write the amount to the penny, "
               "such as 1234.50";
    return false;
  }
  if (whole.size() > kMaxWholeDigits) {
    *problem = "\"" + text +
               "\" is too large for a price; write the amount in the currency's "
               "units, such as 1234.50";
    return false;
  }
  Money cents = decimals.empty() ? 0 : std::stoll(decimals) * (decimals.size() == 1 ? 10 : 1);
  *amount = std::stoll(whole) * 100 + cents;
  return true;
}

bool Tariff::Load(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read the tariff " + path + ": " + std::strerror(errno);
    return false;
  }
  bool read = Read(file, path, error);
  std::fclose(file);  // read only: its close loses nothing
  return read;
}

bool Tariff::Read(FILE* file, const std::string& name, std::string* error) {
  rows_.clear();
  name_ = name;
  InputDigest digest;
  InputStream input(file);
  input.DigestInto(&digest);
  input.SkipByteOrderMark();
  TariffReader reader(name_, &rows_);
  std::vector<std::string> cells;
  uint64_t line = 0;
  bool ok = true, header = true;
  while (ok && input.ReadRecord(&cells, &line)) {
    if (input.unclosedQuoteLine() != 0) {
      *error = name + ":" + std::to_string(input.unclosedQuoteLine()) +
               ": the quote opened on this line is never closed; close it with another \"";
      ok = false;
    } else if (header) {
      ok = reader.Header(cells, line, error);
      header = false;
    } else {
      ok = reader.Row(cells, line, error);
    }
  }
  if (ok && input.readError() != 0) {
    *error = "cannot read the tariff " + name + ": " + std::strerror(input.readError());
    ok = false;
  }
  if (ok && header) {
    *error = name + ": the tariff is empty; its first line is the header, " + RequiredColumnList() +
             ", and a row follows for each TKB";
    ok = false;
  }
  if (!ok) {
    rows_.clear();
    return false;
  }
  modeColumn_ = reader.ModeColumnText();
  bytes_ = digest.bytes();
  sha256_ = digest.Finish();
  return true;
}

bool Tariff::CheckModes(const std::set<std::string>& modes, std::string* error) const {
  // The first such row of the file, not of the map's order.
  const TariffRow* foreign = nullptr;
  for (const auto& [key, row] : rows_) {
    if (row.mode.empty() || modes.count(row.mode) != 0) continue;
    if (foreign == nullptr || row.line < foreign->line) foreign = &row;
  }
  if (foreign == nullptr) return true;
  std::string offered;
  for (const std::string& mode : modes) offered += (offered.empty() ? "" : ", ") + mode;
  *error = name_ + ":" + std::to_string(foreign->line) + ": " + modeColumn_ + ": \"" +
           foreign->mode + "\" is no mode of the plug-in; write one of " + offered +
           ", or leave the cell empty for a row of every mode";
  return false;
}

bool LoadTariff(const std::string& path, const std::set<std::string>& modes, Tariff* tariff,
                std::string* error) {
  return tariff->Load(path, error) && tariff->CheckModes(modes, error);
}

const TariffRow* Tariff::Find(const std::string& mode, const std::string& tkb) const {
  auto it = rows_.find({tkb, mode});
  if (it == rows_.end()) it = rows_.find({tkb, std::string()});
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace tkbtool
