// RequestWriter writes one grouping request document (compact JSON) for the request
// generators: the "Group", the spell's "Id" and its episodes, each a list of items. Also the
// calendar arithmetic the dated modes need.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_WRITER_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_WRITER_H_

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace tkbtool {

class RequestWriter {
 public:
  // Opens the document, its "Spell" and the spell's "Episodes" array.
  RequestWriter(const char* group, const std::string& spellId);
  RequestWriter(const RequestWriter&) = delete;
  RequestWriter& operator=(const RequestWriter&) = delete;

  void StartEpisode(const std::string& id);
  void Item(const char* name, const std::string& value);
  void Items(const char* name, const std::vector<std::string>& values);
  void EndEpisode();

  // Closes the document and returns its text.
  std::string Finish();

 private:
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

// The "YYYYMMDD" text of the day `days` after 1 January 2019.
std::string DateText(int days);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_WRITER_H_
