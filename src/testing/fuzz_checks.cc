#include "testing/fuzz_checks.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "refdata/reference_data_store.h"
#include "refdata/reference_tables.h"
#include "refdata/table_packer.h"
#include "testing/scratch_folder.h"

namespace tkb {
namespace {

// The smallest buffer the host interface accepts; most answers are longer, so the first call
// of every check cuts its answer.
constexpr uint32_t kSmallBuffer = 256;

// Every buffer is allocated at exactly its size, so a write beyond it is a heap overflow that
// the sanitizers report.
struct Output {
  uint32_t count = 0;
  std::unique_ptr<char[]> bytes;
};

template <typename Produce>
Output Call(uint32_t size, Produce produce) {
  Output output;
  output.bytes.reset(new char[size == 0 ? 1 : size]);
  std::memset(output.bytes.get(), '\x7f', size == 0 ? 1 : size);
  output.count = produce(output.bytes.get(), size);
  return output;
}

// The whole text a producer writes, read twice: through a buffer of `firstSize` bytes (the text
// may be cut) and through one sized by the count the first call returned. Checks the cut and
// count rules and that both calls wrote the same text.
template <typename Produce>
std::string ReadWhole(uint32_t firstSize, Produce produce, std::string* text) {
  const Output first = Call(firstSize, produce);
  if (first.count == 0) return "a buffer of " + std::to_string(firstSize) + " bytes was refused";
  const uint32_t secondSize = std::max(firstSize, first.count + 1);
  const Output second = Call(secondSize, produce);
  if (second.count == 0 || second.count > secondSize) {
    return "a buffer of the size the count asked for did not hold the text";
  }
  const size_t length = second.count - 1;
  const char* whole = second.bytes.get();
  if (whole[length] != '\0' || std::memchr(whole, '\0', length) != nullptr) {
    return "the text is not ended by its only NUL";
  }
  const bool firstWhole = length < firstSize;
  if (firstWhole ? first.count != second.count : first.count != length) {
    return "the count of a cut text is not the full length (" + std::to_string(first.count) +
           " for " + std::to_string(length) + ")";
  }
  if (firstSize == 0) {
    if (first.bytes[0] != '\x7f') return "a buffer of no size was written to";
  } else {
    const size_t kept = std::min<size_t>(length, firstSize - 1);
    if (std::memcmp(first.bytes.get(), whole, kept) != 0 || first.bytes[kept] != '\0') {
      return "the cut text is not the start of the whole text, ended by a NUL";
    }
  }
  text->assign(whole, length);
  return "";
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view TextOf(const rapidjson::Value& value) {
  return std::string_view(value.GetString(), value.GetStringLength());
}

// What the answer must show of a request of the expected shape: one entry per episode, holding
// the episode's "Id" when it had one.
using ExpectedEpisodes = std::vector<std::optional<std::string_view>>;

std::optional<std::string_view> LastStringId(const rapidjson::Value& episode) {
  std::optional<std::string_view> id;
  for (auto member = episode.MemberBegin(); member != episode.MemberEnd(); ++member) {
    if (TextOf(member->name) == "Id" && member->value.IsString()) id = TextOf(member->value);
  }
  return id;
}

// False when the request breaks the expected shape. Read independently of the library's own
// request reader, which is what is being checked.
bool ExpectEpisodes(const rapidjson::Document& request, ExpectedEpisodes* episodes) {
  if (request.HasParseError() || !request.IsObject()) return false;
  auto group = request.FindMember("Group");
  if (group == request.MemberEnd() || !group->value.IsString()) return false;
  auto spell = request.FindMember("Spell");
  if (spell == request.MemberEnd() || !spell->value.IsObject()) return false;
  for (auto member = spell->value.MemberBegin(); member != spell->value.MemberEnd(); ++member) {
    if (!StartsWith(TextOf(member->name), "Episodes")) continue;
    if (!member->value.IsArray()) return false;
    for (const rapidjson::Value& episode : member->value.GetArray()) {
      if (!episode.IsObject()) return false;
      episodes->push_back(LastStringId(episode));
    }
  }
  return true;
}

std::string CheckEpisodes(const rapidjson::Document& answer, const ExpectedEpisodes& expected) {
  auto success = answer.FindMember("Success");
  if (success == answer.MemberEnd() || !success->value.IsBool()) {
    return "the answer has no boolean \"Success\"";
  }
  auto episodes = answer.FindMember("Episodes");
  if (episodes == answer.MemberEnd() || !episodes->value.IsArray()) {
    return "the answer has no \"Episodes\" array";
  }
  const auto& list = episodes->value;
  if (list.Size() != expected.size()) {
    return "the request has " + std::to_string(expected.size()) + " episodes, the answer " +
           std::to_string(list.Size());
  }
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const std::string at = "episode " + std::to_string(i) + " of the answer ";
    if (!list[i].IsObject()) return at + "is not an object";
    auto episodeSuccess = list[i].FindMember("Success");
    if (episodeSuccess == list[i].MemberEnd() || !episodeSuccess->value.IsBool()) {
      return at + "has no boolean \"Success\"";
    }
    if (!expected[i].has_value()) continue;
    auto id = list[i].FindMember("Id");
    if (id == list[i].MemberEnd() || !id->value.IsString() || TextOf(id->value) != *expected[i]) {
      return at + "does not carry the episode's \"Id\"";
    }
  }
  return "";
}

// One request of each mode, with the items the mode reads, for the reference data check.
const char* const kModeRequests[] = {
    R"({"Group":"APC","Spell":{"Id":"S1","Episodes":[)"
    R"({"Id":"E1","PROCODET":"XXX","Age":"45","SEX":"1","CLASSPAT":"1","ADMISORC":"19",)"
    R"("ADMIMETH":"11","DISDEST":"19","DISMETH":"1","EpiDur":"3","MAINSPEF":"300","NEOCARE":"8",)"
    R"("TRETSPEF":"300","Diagnosis":["J189","E119","S720"],"Procedure":["K401","Y534","W371"],)"
    R"("CRITICALCAREDAYS":"1","REHABILITATIONDAYS":"0","SPCDAYS":"0"},)"
    R"({"Id":"E2","PROCODET":"XXX","Age":"45","SEX":"1","CLASSPAT":"1","ADMISORC":"19",)"
    R"("ADMIMETH":"11","DISDEST":"19","DISMETH":"1","EpiDur":"2","MAINSPEF":"300","NEOCARE":"8",)"
    R"("TRETSPEF":"300","Diagnosis":["I214","J459"],"Procedure":["H011","K402","X998"]}]}})",
    R"({"Group":"ACC","Spell":{"Id":"S1","Episodes":[{"Id":"E1","ACC_CCUF":"01","BCSD":"1",)"
    R"("ACSD":"2","BRSD":"0","ARSD":"1","RSD":"0","NSD":"0","DSD":"0","LSD":"0","CCL2D":"2",)"
    R"("CCL3D":"1","CC_Start_Date":"20190101","CC_Discharge_Date":"20190105"}]}})",
    R"({"Group":"PCC","Spell":{"Id":"S1","Episodes":[)"
    R"({"Id":"E1","PROCODET":"XXX","CCDate":"20190101","DISDATE":"20190103","DISMETH":"1",)"
    R"("PCC_CCUF":"04","CCAC":["01","07","13"],"Procedure":["E851"],"Diagnosis":["J189"]},)"
    R"({"Id":"E2","PROCODET":"XXX","CCDate":"20190102","DISDATE":"20190103","DISMETH":"4",)"
    R"("PCC_CCUF":"04","CCAC":["13","99"],"Procedure":[],"Diagnosis":["J459"]}]}})",
    R"({"Group":"NCC","Spell":{"Id":"S1","Episodes":[)"
    R"({"Id":"E1","PROCODET":"XXX","CCDate":"20190101","DISDATE":"20190104","NCC_CCUF":"13",)"
    R"("Age_days":"0","DISMETH":"1","GestLen":"30","PerWt":"1.500","CCAC":["01","09"]},)"
    R"({"Id":"E2","PROCODET":"XXX","CCDate":"20190102","DISDATE":"20190104","NCC_CCUF":"13",)"
    R"("Age_days":"1","DISMETH":"4","GestLen":"30","PerWt":"2.500","CCAC":["99"]}]}})",
    R"({"Group":"NAC","Spell":{"Id":"S1","Episodes":[{"Id":"E1","Age":"45","SEX":"2",)"
    R"("MAINSPEF":"300","TRETSPEF":"300","FIRSTATT":"1","Procedure":["H251","X623","K401"]}]}})",
    R"({"Group":"EM","Spell":{"Id":"S1","Episodes":[{"Id":"E1","Age":"45","AEPatGroup":"10",)"
    R"("Invest":["01","05"],"Treat":["02","99"]}]}})",
    R"({"Group":"NRD","Spell":{"Id":"S1","Episodes":[{"Id":"E1","RenalMod":"HD","RenalSite":"1",)"
    R"("RenalAccess":"AVF","HBV":"NEG","HCV":"POS","HIV":"UNK","Age":"45"}]}})",
};

std::string CheckSchema(IProcessor& processor) {
  std::string schema;
  std::string fault = ReadWhole(
      0, [&](char* buffer, uint32_t size) { return processor.GetSchema(buffer, size); }, &schema);
  if (!fault.empty()) return "schema: " + fault;
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(schema.data(), schema.size());
  if (document.HasParseError() || !document.IsObject()) return "the schema is not a JSON object";
  return "";
}

}  // namespace

std::string CheckRequest(IProcessor& processor, std::string_view request, std::string* answer) {
  const std::string text(request);
  std::string answerText;
  std::string fault = ReadWhole(
      kSmallBuffer,
      [&](char* buffer, uint32_t size) {
        return processor.Process(nullptr, text.c_str(), buffer, size);
      },
      &answerText);
  if (!fault.empty()) return fault;
  if (answer != nullptr) *answer = answerText;

  rapidjson::Document answerDocument;
  answerDocument.Parse<rapidjson::kParseIterativeFlag>(answerText.data(), answerText.size());
  if (answerDocument.HasParseError() || !answerDocument.IsObject()) {
    return "the answer is not a JSON object";
  }

  rapidjson::Document requestDocument;
  requestDocument.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  ExpectedEpisodes expected;
  if (!ExpectEpisodes(requestDocument, &expected)) {
    return answerText == "{}" ? "" : "a request of another shape is not answered {}";
  }
  return CheckEpisodes(answerDocument, expected);
}

std::string CheckReferenceData(IProcessor& processor, std::string_view tables,
                               const ScratchFolder& folder, const std::string& key) {
  for (size_t table = 0; table < kReferenceTableCount; ++table) {
    size_t end =
        table + 1 < kReferenceTableCount ? tables.find(kTableSeparator) : std::string_view::npos;
    std::string enciphered;
    if (!EncipherTable(std::string(tables.substr(0, end)), key, &enciphered) ||
        !folder.WriteFile(TableFileName(table), enciphered)) {
      return "cannot write " + TableFileName(table);
    }
    tables = end == std::string_view::npos ? std::string_view() : tables.substr(end + 1);
  }
  processor.Prepare(folder.path().c_str());

  std::string fault = CheckSchema(processor);
  if (!fault.empty()) return fault;
  for (const char* request : kModeRequests) {
    fault = CheckRequest(processor, request);
    if (!fault.empty()) return std::string(request).substr(0, 16) + "...: " + fault;
  }
  return "";
}

}  // namespace tkb
