// Conversions between texts and numbers, and the date arithmetic of the critical care modes.
// Every data item is text; these are the only places where texts become numbers.
#ifndef TKBGROUP_RECORDS_CONVERT_H_
#define TKBGROUP_RECORDS_CONVERT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tkb {

std::string ToText(int32_t value);
std::string ToText(uint32_t value);
std::string ToText(int64_t value);

// Skips leading white space, reads an optional sign and decimal digits and stops at the first
// other character (trailing characters are ignored). Throws std::invalid_argument when no digit
// was read and std::out_of_range when the value does not fit 32 signed bits.
int32_t ParseInt(std::string_view text);

// The same reading, but 0 when no digit was read; a value beyond 32 signed bits saturates at the
// nearest bound. Never throws.
int32_t ParseIntLenient(std::string_view text);

// True for a text of an optional sign and decimal digits only, within 32 signed bits; the value
// goes to *value. The reference data loaders read their numeric columns with it.
bool ParseStrictDecimal(std::string_view text, int32_t* value);

// 1583 <= year <= 4999, a month of 1 to 12 and a day that exists in that month (Gregorian).
bool IsValidDate(int32_t year, int32_t month, int32_t day);

// The Julian day number of a Gregorian date.
int64_t DayNumber(int64_t year, int64_t month, int64_t day);

// For two "YYYYMMDD" texts: the days from `first` to `second`; 0 when either text is not eight
// characters or a part does not read as a number; -1 when either date is not valid.
int64_t DaysBetween(std::string_view first, std::string_view second);

// Maps a to z to A to Z; every other byte is kept.
std::string ToUpper(std::string_view text);
void ToUpperInPlace(std::string* text);

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_CONVERT_H_
