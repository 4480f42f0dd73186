// A stand-in plug-in for the tests of tkb-group: it offers one mode, "ECHO", and answers every
// request with the request text itself as the spell output item "Request". A test can so see
// exactly which request the tool built from a CSV extract. A request whose text holds
// "refuse-me" is answered "{}", as the real plug-in answers a text it cannot read, and a request
// {"Answer": RESPONSE} is answered RESPONSE, so that a test can give the tool any response to
// count. It needs no data: preparation always succeeds. Built with ECHO_EXPLAINS it also has the
// explaining call, whose explanation is {"Explained": REQUEST, "Again": REQUEST}, longer than the
// response (a request holding
// "no-json-explanation" gets a text that is no JSON), so that a test sees what a host does with
// explanations of any size; built without, it is a plug-in that cannot explain.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The list items a CSV extract may give as numbered or ";"-joined columns, and the scalars.
const char kSchema[] =
    "{\"SpellEpisode\":{\"Modes\":[{\"Name\":\"ECHO\",\"Description\":\"echoes the request\","
    "\"InputEpisodeFields\":[{\"Name\":\"Id\",\"Type\":\"string\"},"
    "{\"Name\":\"Age\",\"Type\":\"string\"},"
    "{\"Name\":\"Diagnosis\",\"Type\":\"stringarray\"},"
    "{\"Name\":\"Procedure\",\"Type\":\"stringarray\"}],"
    "\"OutputSpellFields\":[{\"Name\":\"Request\",\"Type\":\"string\"}],"
    "\"OutputEpisodeFields\":[]}]}}";

// The plug-in's buffer protocol: the text and its NUL when they fit (returning the length + 1),
// else as much as fits and a NUL (returning the full length).
uint32_t Deliver(const std::string& text, char* buffer, uint32_t size) {
  if (text.size() < size) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<uint32_t>(text.size() + 1);
  }
  if (size > 0) {
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
  }
  return static_cast<uint32_t>(text.size());
}

}  // namespace

#define ECHO_EXPORT extern "C" __attribute__((visibility("default")))

ECHO_EXPORT const char* CS_PluginName() { return "echo"; }
ECHO_EXPORT const char* CS_Description() { return "answers each request with itself"; }
ECHO_EXPORT int CS_VersionMjr() { return 0; }
ECHO_EXPORT int CS_VersionMnr() { return 1; }
ECHO_EXPORT bool CS_SetDataKey(const char*) { return true; }
ECHO_EXPORT bool CS_Prepare(const char*) { return true; }

ECHO_EXPORT uint32_t CS_Process(void*, const char* request, char* response, uint32_t size) {
  if (std::strstr(request, "refuse-me") != nullptr) return Deliver("{}", response, size);
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  rapidjson::Document document;
  document.Parse(request);
  if (!document.HasParseError() && document.IsObject() && document.HasMember("Answer")) {
    document["Answer"].Accept(writer);
    return Deliver(std::string(text.GetString(), text.GetSize()), response, size);
  }
  writer.StartObject();
  writer.Key("Success");
  writer.Bool(true);
  writer.Key("Request");
  writer.String(request);
  writer.EndObject();
  return Deliver(std::string(text.GetString(), text.GetSize()), response, size);
}

#ifdef ECHO_EXPLAINS
ECHO_EXPORT uint32_t CS_ProcessExplained(void* reserved, const char* request, char* response,
                                         uint32_t size, char* explanation, uint32_t explanationSize,
                                         uint32_t* explanationCount) {
  std::string text = "{not json";
  if (std::strstr(request, "no-json-explanation") == nullptr) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Explained");
    writer.String(request);
    writer.Key("Again");
    writer.String(request);
    writer.EndObject();
    text.assign(buffer.GetString(), buffer.GetSize());
  }
  *explanationCount = Deliver(text, explanation, explanationSize);
  return CS_Process(reserved, request, response, size);
}
#endif

ECHO_EXPORT uint32_t CS_GetSchema(char* buffer, uint32_t size) {
  return Deliver(kSchema, buffer, size);
}
