// The one reader of grouping responses for tests: it parses a response once and renders its
// items and errors as short texts that a table of cases can compare.
//
// Items render as their text, lists as "[a,b]", anything else as kNotText, and an item the record
// lacks as kAbsent. Errors render as "Field|Message|Value|Index", followed by "|Section" when the
// error carries one. Asking about an episode the response does not hold answers kNoRecord rather
// than failing, so that a wrong expectation reports instead of crashing.
#ifndef TKBGROUP_TESTING_RESPONSE_READER_H_
#define TKBGROUP_TESTING_RESPONSE_READER_H_

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace tkb {

inline const char* const kAbsent = "<absent>";
inline const char* const kNotText = "<not text>";
inline const char* const kNoRecord = "<no such record>";

class Response {
 public:
  explicit Response(std::string text);
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  Response(Response&&) = default;

  const std::string& text() const { return text_; }
  // Whether the text is a JSON object; every other answer is as for an empty object.
  bool parsed() const;

  // The spell's own success, items and errors.
  bool Success() const;
  std::string Item(const char* name) const;
  std::vector<std::string> Errors() const;

  size_t EpisodeCount() const;
  bool EpisodeSuccess(size_t i) const;
  std::string EpisodeItem(size_t i, const char* name) const;
  std::vector<std::string> EpisodeErrors(size_t i) const;

 private:
  const rapidjson::Value* Root() const;
  const rapidjson::Value* Episode(size_t i) const;

  std::string text_;
  rapidjson::Document document_;
};

// `texts` joined by "; " ("" for none): a record's errors as one comparable text.
std::string Joined(const std::vector<std::string>& texts);

// The exact text of a response whose spell shows only its success, with `episodes` (JSON
// objects): what the modes that hide the spell's output write.
std::string HiddenSpellResponse(bool success, const std::vector<std::string>& episodes);

}  // namespace tkb

#endif  // TKBGROUP_TESTING_RESPONSE_READER_H_
