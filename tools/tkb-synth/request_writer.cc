#include "request_writer.h"

#include <cstdio>

namespace tkbtool {

RequestWriter::RequestWriter(const char* group, const std::string& spellId) : writer_(buffer_) {
  writer_.StartObject();
  writer_.Key("Group");
  writer_.String(group);
  writer_.Key("Spell");
  writer_.StartObject();
  writer_.Key("Id");
  writer_.String(spellId.c_str(), static_cast<rapidjson::SizeType>(spellId.size()));
  writer_.Key("Episodes");
  writer_.StartArray();
}

void RequestWriter::StartEpisode(const std::string& id) {
  writer_.StartObject();
  Item("Id", id);
}

void RequestWriter::Item(const char* name, const std::string& value) {
  writer_.Key(name);
  writer_.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void RequestWriter::Items(const char* name, const std::vector<std::string>& values) {
  writer_.Key(name);
  writer_.StartArray();
  for (const std::string& value : values) {
    writer_.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer_.EndArray();
}

void RequestWriter::EndEpisode() { writer_.EndObject(); }

std::string RequestWriter::Finish() {
  writer_.EndArray();
  writer_.EndObject();
  writer_.EndObject();
  return std::string(buffer_.GetString(), buffer_.GetSize());
}

std::string DateText(int days) {
  // The civil date of a day count (proleptic Gregorian), counted in years that begin on 1 March
  // so that the leap day ends each year of the 400-year cycle.
  constexpr long kDaysFromEpochTo2019 = 17897;     // 1970-01-01 to 2019-01-01
  constexpr long kDaysFromMarch0ToEpoch = 719468;  // 0000-03-01 to 1970-01-01
  const long z = days + kDaysFromEpochTo2019 + kDaysFromMarch0ToEpoch;
  const long era = z / 146097;
  const long dayOfEra = z - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[40];
  std::snprintf(text, sizeof text, "%04ld%02ld%02ld", year, month, day);
  return text;
}

}  // namespace tkbtool
