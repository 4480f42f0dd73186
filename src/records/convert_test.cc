#include "records/convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace tkb {
namespace {

TEST(ToTextTest, WritesPlainDecimalDigits) {
  EXPECT_EQ(ToText(int32_t{-5}), "-5");
  EXPECT_EQ(ToText(int32_t{0}), "0");
  EXPECT_EQ(ToText(int32_t{120}), "120");
  EXPECT_EQ(ToText(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(ToText(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(ToText(uint32_t{4294967295u}), "4294967295");
  EXPECT_EQ(ToText(uint32_t{0}), "0");
  EXPECT_EQ(ToText(int64_t{-9000000000}), "-9000000000");
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

enum class Outcome { kValue, kInvalid, kOutOfRange };

TEST(ParseIntTest, ReadsTheLeadingNumberStrictlyAndLeniently) {
  struct Case {
    const char* text;
    Outcome strict;
    int32_t value;    // of ParseInt when it succeeds
    int32_t lenient;  // of ParseIntLenient, always
  };
  const Case cases[] = {
      {" 12ab", Outcome::kValue, 12, 12},
      {"abc", Outcome::kInvalid, 0, 0},
      {"", Outcome::kInvalid, 0, 0},
      {"-", Outcome::kInvalid, 0, 0},
      {"- 5", Outcome::kInvalid, 0, 0},
      {"+7", Outcome::kValue, 7, 7},
      {"-7x", Outcome::kValue, -7, -7},
      {"007", Outcome::kValue, 7, 7},
      {"\t\n\v\f\r 9", Outcome::kValue, 9, 9},
      {"1 2", Outcome::kValue, 1, 1},
      {"2147483647", Outcome::kValue, kMax, kMax},
      {"-2147483648", Outcome::kValue, kMin, kMin},
      // Beyond 32 bits the lenient reading saturates.
      {"2147483648", Outcome::kOutOfRange, 0, kMax},
      {"-2147483649", Outcome::kOutOfRange, 0, kMin},
      {"12345678901", Outcome::kOutOfRange, 0, kMax},
      {"0000000000000000000042", Outcome::kValue, 42, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    switch (c.strict) {
      case Outcome::kValue:
        EXPECT_EQ(ParseInt(c.text), c.value);
        break;
      case Outcome::kInvalid:
        EXPECT_THROW(ParseInt(c.text), std::invalid_argument);
        break;
      case Outcome::kOutOfRange:
        EXPECT_THROW(ParseInt(c.text), std::out_of_range);
        break;
    }
    EXPECT_EQ(ParseIntLenient(c.text), c.lenient);
  }
}

struct StrictDecimalCase {
  const char* text;
  bool ok;
  int32_t value;
};

TEST(ParseStrictDecimalTest, AcceptsOnlySignAndDigits) {
  const StrictDecimalCase cases[] = {
      {"5", true, 5},    {"+5", true, 5},          {"-12", true, -12}, {"-2147483648", true, kMin},
      {"", false, 0},    {"+", false, 0},          {" 5", false, 0},   {"5 ", false, 0},
      {"1.0", false, 0}, {"2147483648", false, 0}, {"0x1", false, 0},
  };
  for (const StrictDecimalCase& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseStrictDecimal(c.text, &value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(IsValidDateTest, KnowsCalendarAndRange) {
  struct Case {
    int32_t year, month, day;
    bool valid;
  };
  const Case cases[] = {
      {2000, 2, 29, true},  {1900, 2, 29, false},  {2400, 2, 29, true},  {2020, 2, 29, true},
      {2019, 2, 29, false}, {2019, 2, 28, true},   {2019, 4, 31, false}, {2019, 6, 31, false},
      {2019, 9, 31, false}, {2019, 11, 31, false}, {2019, 7, 31, true},  {2019, 12, 31, true},
      {2019, 4, 30, true},  {1582, 12, 31, false}, {1583, 1, 1, true},   {4999, 12, 31, true},
      {5000, 1, 1, false},  {2019, 0, 1, false},   {2019, 13, 1, false}, {2019, 1, 0, false},
      {2019, 1, 32, false}, {2019, 3, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDate(c.year, c.month, c.day), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DayNumberTest, IsTheJulianDayNumber) {
  EXPECT_EQ(DayNumber(2000, 1, 1), 2451545);
  EXPECT_EQ(DayNumber(1858, 11, 17), 2400001);
  EXPECT_EQ(DayNumber(2019, 3, 1) - DayNumber(2019, 2, 28), 1);
}

TEST(DaysBetweenTest, CountsDaysOrReportsBadDates) {
  struct Case {
    const char* first;
    const char* second;
    int64_t days;
  };
  const Case cases[] = {
      {"20190101", "20190201", 31},
      {"20190201", "20190101", -31},
      {"20190101", "20190101", 0},
      {"20200228", "20200301", 2},
      {"19000228", "19000301", 1},
      {"20181231", "20190101", 1},
      {"2019010", "20190201", 0},    // seven characters
      {"20190101", "201902010", 0},  // nine characters
      {"2019ab01", "20190201", 0},   // letters in the month
      {"20190101", "abcd0201", 0},   // letters in the second year
      {"20190230", "20190301", -1},  // 30 February
      {"20190101", "20191301", -1},  // month 13
      {"15821231", "20190101", -1},  // before the calendar range
      {"20190230", "2019xx01", 0},   // a reading failure outranks a bad date
      {"2019 101", "20190201", 31},  // each part reads like ParseInt: " 1" is 1
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysBetween(c.first, c.second), c.days) << c.first << " -> " << c.second;
  }
}

TEST(ToUpperTest, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ToUpper("k401a"), "K401A");
  EXPECT_EQ(ToUpper("az{`@[AZ09"), "AZ{`@[AZ09");
  EXPECT_EQ(ToUpper("\xe9\xff\x61"), "\xe9\xff\x41");
  EXPECT_EQ(ToUpper(""), "");
  std::string text("mixed Case");
  ToUpperInPlace(&text);
  EXPECT_EQ(text, "MIXED CASE");
}

}  // namespace
}  // namespace tkb
