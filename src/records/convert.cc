#include "records/convert.h"

#include <limits>
#include <stdexcept>

namespace tkb {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class ReadResult { kOk, kNoDigits, kOutOfRange };

// Reads [white space][sign]digits from the start of `text`; stops at the first other byte.
// On kOutOfRange, *value holds the bound on the side of the sign.
ReadResult ReadLeadingInt(std::string_view text, int32_t* value) {
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  bool anyDigit = false;
  bool overflow = false;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    anyDigit = true;
    if (!overflow) {
      magnitude = magnitude * 10 + (text[pos] - '0');
      if (magnitude > limit) overflow = true;
    }
  }
  if (!anyDigit) {
    *value = 0;
    return ReadResult::kNoDigits;
  }
  if (overflow) {
    *value = negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return ReadResult::kOutOfRange;
  }
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return ReadResult::kOk;
}

}  // namespace

std::string ToText(int32_t value) { return std::to_string(value); }
std::string ToText(uint32_t value) { return std::to_string(value); }
std::string ToText(int64_t value) { return std::to_string(value); }

int32_t ParseInt(std::string_view text) {
  int32_t value;
  switch (ReadLeadingInt(text, &value)) {
    case ReadResult::kNoDigits:
      throw std::invalid_argument("ParseInt: no digits");
    case ReadResult::kOutOfRange:
      throw std::out_of_range("ParseInt: out of range");
    case ReadResult::kOk:
      break;
  }
  return value;
}

int32_t ParseIntLenient(std::string_view text) {
  int32_t value;
  ReadLeadingInt(text, &value);
  return value;
}

bool ParseStrictDecimal(std::string_view text, int32_t* value) {
  size_t start = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) start = 1;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return ReadLeadingInt(text, value) == ReadResult::kOk;
}

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  if (year < 1583 || year > 4999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (day == 31 && (month == 2 || month == 4 || month == 6 || month == 9 || month == 11)) {
    return false;
  }
  if (month == 2) {
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= (leap ? 29 : 28);
  }
  return true;
}

int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  int64_t a = (14 - month) / 12;
  int64_t y = year + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

int64_t DaysBetween(std::string_view first, std::string_view second) {
  if (first.size() != 8 || second.size() != 8) return 0;
  int32_t parts[6];
  const std::string_view texts[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    if (ReadLeadingInt(texts[i].substr(0, 4), &parts[3 * i]) != ReadResult::kOk ||
        ReadLeadingInt(texts[i].substr(4, 2), &parts[3 * i + 1]) != ReadResult::kOk ||
        ReadLeadingInt(texts[i].substr(6, 2), &parts[3 * i + 2]) != ReadResult::kOk) {
      return 0;
    }
  }
  if (!IsValidDate(parts[0], parts[1], parts[2]) || !IsValidDate(parts[3], parts[4], parts[5])) {
    return -1;
  }
  return DayNumber(parts[3], parts[4], parts[5]) - DayNumber(parts[0], parts[1], parts[2]);
}

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  ToUpperInPlace(&upper);
  return upper;
}

void ToUpperInPlace(std::string* text) {
  for (char& c : *text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace tkb
