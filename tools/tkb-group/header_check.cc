#include "header_check.h"

#include <algorithm>
#include <map>
#include <set>

namespace tkbtool {

const char kDefaultSpellColumn[] = "SpellId";

namespace {

// A header of thousands of stray columns is refused in a message still read at a glance.
constexpr size_t kListedAtMost = 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Edits that turn one name into the other, case ignored: each insertion, deletion, change of a
// character and swap of two neighbours counts one.
size_t Distance(const std::string& first, const std::string& second) {
  const std::string a = Lower(first);
  const std::string b = Lower(second);
  const size_t width = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * width);
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * width + j]; };
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

// Distance() when it is at most `bound`, else bound + 1. Names whose lengths differ by more are
// never compared in full, so a long cell costs nothing to pass over.
size_t BoundedDistance(const std::string& first, const std::string& second, size_t bound) {
  size_t lengths = std::max(first.size(), second.size()) - std::min(first.size(), second.size());
  if (lengths > bound) return bound + 1;
  return std::min(Distance(first, second), bound + 1);
}

// A name this close to an item's is taken for a slip: one edit in a short name, one in every
// four characters of a longer one.
size_t SlipsAllowed(const std::string& name) { return std::max<size_t>(1, name.size() / 4); }

// "Diagnosis_12" -> ("Diagnosis", 12): the numbered columns of a list item, as read.
bool SplitNumbered(const std::string& name, std::string* base, int* number) {
  size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size() ||
      name.size() - underscore > 7) {
    return false;
  }
  int value = 0;
  for (size_t i = underscore + 1; i < name.size(); ++i) {
    if (!IsDigit(name[i])) return false;
    value = value * 10 + (name[i] - '0');
  }
  *base = name.substr(0, underscore);
  *number = value;
  return true;
}

// A name ending in a number however it is attached ("Diag_1", "Diagnosis1", "Diagnosis-1",
// "Diagnosis 1", "Diagnosis.1"): the part before the number and the number's digits.
bool SplitLooselyNumbered(const std::string& name, std::string* base, std::string* digits) {
  size_t start = name.size();
  while (start > 0 && IsDigit(name[start - 1])) --start;
  if (start == name.size() || name.size() - start > 6) return false;
  size_t baseEnd = start;
  if (baseEnd > 0) {
    char separator = name[baseEnd - 1];
    if (separator == '_' || separator == '-' || separator == '.' || separator == ' ') --baseEnd;
  }
  if (baseEnd == 0) return false;
  *base = name.substr(0, baseEnd);
  *digits = name.substr(start);
  return true;
}

// Finds the name a column that fits nothing was meant to have, among the names the mode knows.
// A name already in the header is never suggested: the column is then another one.
class Suggester {
 public:
  Suggester(const ModeSchema& mode, const HeaderRules& rules,
            const std::vector<std::string>& header)
      : present_(header.begin(), header.end()) {
    // A spell column the caller named is reported on its own when it is missing.
    if (rules.spellColumn == kDefaultSpellColumn) names_.push_back({rules.spellColumn, false});
    names_.push_back({"Id", false});
    for (const SchemaField& field : mode.inputEpisodeFields) {
      names_.push_back({field.name, field.isList});
    }
  }

  // The column name meant, or "" when none is close; *item is set to the item it feeds.
  std::string Suggest(const std::string& column, std::string* item) const {
    const std::string lower = Lower(column);
    for (const Name& name : names_) {
      if (Lower(name.text) == lower && !Present(name.text)) return *item = name.text;
    }
    std::string base;
    std::string digits;
    if (SplitLooselyNumbered(column, &base, &digits)) {
      const Name* list = Closest(base, [](const Name& name) { return name.isList; });
      if (list != nullptr && !Present(list->text + "_" + digits)) {
        *item = list->text;
        return list->text + "_" + digits;
      }
      for (const Name& name : names_) {
        if (!name.isList && Lower(name.text) == Lower(base) && !Present(name.text)) {
          return *item = name.text;
        }
      }
    }
    const Name* close = Closest(column, [this](const Name& name) { return !Present(name.text); });
    if (close == nullptr) return "";
    return *item = close->text;
  }

 private:
  struct Name {
    std::string text;
    bool isList;
  };

  bool Present(const std::string& name) const { return present_.count(name) != 0; }

  // The eligible name within a slip or two of `text`, the nearest first; else the one name that
  // `text` (three characters or more) begins, as an abbreviation; else null.
  template <typename Eligible>
  const Name* Closest(const std::string& text, Eligible eligible) const {
    const Name* nearest = nullptr;
    size_t nearestDistance = SlipsAllowed(text) + 1;
    const Name* abbreviated = nullptr;
    size_t abbreviations = 0;
    const std::string lower = Lower(text);
    for (const Name& name : names_) {
      if (!eligible(name)) continue;
      size_t distance = BoundedDistance(text, name.text, nearestDistance - 1);
      if (distance < nearestDistance) {
        nearest = &name;
        nearestDistance = distance;
        if (distance == 0) break;
      }
      if (lower.size() >= 3 && Lower(name.text).compare(0, lower.size(), lower) == 0) {
        abbreviated = &name;
        ++abbreviations;
      }
    }
    if (nearest != nullptr) return nearest;
    return abbreviations == 1 ? abbreviated : nullptr;
  }

  std::vector<Name> names_;  // in the order a tie is settled
  std::set<std::string> present_;
};

void Classify(const std::vector<std::string>& header, const ModeSchema& mode,
              const HeaderRules& rules, HeaderPlan* plan) {
  plan->columns.resize(header.size());
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i];
    HeaderColumn& column = plan->columns[i];
    const SchemaField* field = mode.FindInput(name);
    const SchemaField* list = nullptr;
    std::string base;
    int number = 0;
    if (SplitNumbered(name, &base, &number)) list = mode.FindInput(base);
    if (name == rules.spellColumn) {
      column.kind = HeaderColumn::kSpellId;
      plan->hasSpellColumn = true;
    } else if (field != nullptr && field->isList) {
      column.kind = HeaderColumn::kJoinedList;
      column.item = name;
    } else if (list != nullptr && list->isList) {
      column.kind = HeaderColumn::kListElement;
      column.item = base;
      column.number = number;
    } else if (field != nullptr || name == "Id") {
      column.kind = HeaderColumn::kScalar;
      column.item = name;
    }
  }
}

// What a column stands for, so that two columns standing for the same are found
// ("Diagnosis_1" and "Diagnosis_01" fill one place of the list).
std::string Slot(const HeaderColumn& column, const std::string& name) {
  if (column.kind == HeaderColumn::kListElement) {
    return column.item + "_" + std::to_string(column.number);
  }
  return column.kind == HeaderColumn::kSpellId ? std::string("\n") : name;
}

std::string DuplicateProblem(const std::string& name, const std::vector<size_t>& columns) {
  std::string numbers;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) numbers += i + 1 == columns.size() ? " and " : ", ";
    numbers += std::to_string(columns[i] + 1);
  }
  return name + ": in " + std::to_string(columns.size()) + " columns (" + numbers + "); keep one";
}

// The delimiters an extract is commonly cut by, in the order a one-column header is tried.
constexpr char kCommonDelimiters[] = {';', '\t', ','};

// "a tab", "\";\"": the delimiter as the refusal names what the header holds.
std::string HeldDelimiter(char delimiter) {
  return delimiter == '\t' ? "a tab" : "\"" + std::string(1, delimiter) + "\"";
}

// "tab", "comma", ";": the delimiter as the refusal names a kind of file.
std::string DelimiterKind(char delimiter) {
  if (delimiter == '\t') return "tab";
  return delimiter == ',' ? "comma" : std::string(1, delimiter);
}

// The delimiter other than the expected one that a one-column header holds, or 0.
char OtherDelimiter(const std::vector<std::string>& header, char expected) {
  if (header.size() != 1) return 0;
  for (char delimiter : kCommonDelimiters) {
    if (delimiter != expected && header[0].find(delimiter) != std::string::npos) return delimiter;
  }
  return 0;
}

std::string DelimiterProblem(char found, char expected) {
  return "the header is one column holding " + HeldDelimiter(found) + ": the file looks " +
         DelimiterKind(found) + "-delimited and must be " + DelimiterKind(expected) + "-separated";
}

// The positions of the kept columns, with a problem for one that is missing or given twice.
void PlanKeptColumns(const std::vector<std::string>& header, const HeaderRules& rules,
                     HeaderPlan* plan) {
  for (const std::string& name : rules.keptColumns) {
    std::vector<size_t> found;
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) found.push_back(i);
    }
    if (found.empty()) {
      plan->problems.push_back(name + ": named by " + rules.keepSwitch +
                               ", but no column of the header has that name");
    } else if (found.size() > 1 && plan->columns[found[0]].kind == HeaderColumn::kIgnored) {
      plan->problems.push_back(DuplicateProblem(name, found));
    } else {
      plan->kept.push_back(found[0]);
    }
  }
}

}  // namespace

HeaderPlan PlanHeader(const std::vector<std::string>& header, const ModeSchema& mode,
                      const HeaderRules& rules) {
  HeaderPlan plan;
  plan.otherDelimiter = OtherDelimiter(header, rules.delimiter);
  if (plan.otherDelimiter != 0) {
    plan.columns.resize(1);
    plan.problems.push_back(DelimiterProblem(plan.otherDelimiter, rules.delimiter));
    return plan;
  }
  Classify(header, mode, rules, &plan);
  PlanKeptColumns(header, rules, &plan);
  std::set<size_t> kept(plan.kept.begin(), plan.kept.end());

  std::set<std::string> given;  // items some column feeds
  std::map<std::string, std::vector<size_t>> slots;
  for (size_t i = 0; i < header.size(); ++i) {
    const HeaderColumn& column = plan.columns[i];
    if (column.kind != HeaderColumn::kIgnored && column.kind != HeaderColumn::kSpellId) {
      given.insert(column.item);
    }
    if (column.kind != HeaderColumn::kIgnored) slots[Slot(column, header[i])].push_back(i);
  }
  auto missing = [&](const std::string& item, bool required) {
    return required && given.count(item) == 0;
  };

  Suggester suggester(mode, rules, header);
  std::set<std::string> explained;   // missing items an unknown column was meant to give
  size_t unknownColumnsRefused = 0;  // that the allow switch would let through
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i];
    const HeaderColumn& column = plan.columns[i];
    if (column.kind == HeaderColumn::kIgnored && kept.count(i) != 0) continue;
    if (column.kind != HeaderColumn::kIgnored) {
      const std::vector<size_t>& same = slots[Slot(column, name)];
      if (same.size() > 1 && same[1] == i) {
        plan.problems.push_back(DuplicateProblem(header[same[0]], same));
      }
      continue;
    }
    std::string item;
    std::string meant = name.empty() ? "" : suggester.Suggest(name, &item);
    const SchemaField* field = mode.FindInput(item);
    bool explains = (item == "Id" && missing(item, mode.idRequired)) ||
                    (field != nullptr && missing(item, field->required)) ||
                    (item == rules.spellColumn && !plan.hasSpellColumn);
    if (rules.allowUnknownColumns && !explains) {
      plan.ignored.push_back(name.empty()    ? "column " + std::to_string(i + 1) + " (no name)"
                             : meant.empty() ? name
                                             : name + " (did you mean " + meant + "?)");
      continue;
    }
    if (name.empty()) {
      plan.problems.push_back("column " + std::to_string(i + 1) +
                              " has no name; name it or remove it");
    } else {
      plan.problems.push_back(
          name + ": no item of that name; " +
          (meant.empty() ? "rename or remove the column" : "did you mean " + meant + "?"));
    }
    if (explains) explained.insert(item);
    if (!explains) ++unknownColumnsRefused;
  }

  if (!plan.hasSpellColumn && rules.spellColumn != kDefaultSpellColumn) {
    std::string problem = rules.spellColumn +
                          ": named as the spell column, but no column of the header has that name";
    for (const std::string& name : header) {
      size_t slips = SlipsAllowed(rules.spellColumn);
      if (BoundedDistance(name, rules.spellColumn, slips) <= slips) {
        problem += "; did you mean " + name + "?";
        break;
      }
    }
    plan.problems.push_back(problem);
  }
  auto requireColumn = [&](const std::string& item, bool required) {
    if (!missing(item, required) || explained.count(item) != 0) return;
    std::string problem = item + ": required by mode " + mode.name + " and has no column";
    if (item == rules.spellColumn && plan.hasSpellColumn) {
      problem += " (its column is read as the spell column)";
    }
    plan.problems.push_back(problem);
  };
  requireColumn("Id", mode.idRequired);
  for (const SchemaField& field : mode.inputEpisodeFields) {
    requireColumn(field.name, field.required);
  }
  plan.onlyUnknownColumns =
      unknownColumnsRefused > 0 && unknownColumnsRefused == plan.problems.size();
  return plan;
}

std::string HeaderRefusal(const HeaderPlan& plan, const ModeSchema& mode,
                          const HeaderRules& rules) {
  std::string text = "the header does not fit mode " + mode.name + ":";
  size_t shown = std::min(plan.problems.size(), kListedAtMost);
  for (size_t i = 0; i < shown; ++i) text += "\n  " + plan.problems[i];
  if (shown < plan.problems.size()) {
    text += "\n  ... and " + std::to_string(plan.problems.size() - shown) + " more";
  }
  if (plan.onlyUnknownColumns && !rules.allowSwitch.empty()) {
    text += "\nto ignore the unknown columns instead, use " + rules.allowSwitch;
  }
  if (plan.otherDelimiter != 0 && !rules.delimiterSwitch.empty()) {
    std::string value = plan.otherDelimiter == '\t'
                            ? std::string("tab")
                            : "'" + std::string(1, plan.otherDelimiter) + "'";
    text += "\nto read it as " + DelimiterKind(plan.otherDelimiter) + "-delimited, use " +
            rules.delimiterSwitch + " " + value;
  }
  return text;
}

std::string IgnoredColumnsNote(const HeaderPlan& plan) {
  if (plan.ignored.empty()) return "";
  std::string text = "unknown columns ignored: ";
  size_t shown = std::min(plan.ignored.size(), kListedAtMost);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += plan.ignored[i];
  }
  if (shown < plan.ignored.size()) {
    text += " and " + std::to_string(plan.ignored.size() - shown) + " more";
  }
  return text;
}

std::string NoSpellColumnNote(const std::string& spellColumn) {
  return "no spell column " + spellColumn +
         " in the header: each row is a spell of its own, numbered by its data row";
}

}  // namespace tkbtool
