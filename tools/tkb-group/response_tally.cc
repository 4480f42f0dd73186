#include "response_tally.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>

namespace tkbtool {

void ResponseTally::Errors::Clear() {
  seen = false;
  nonEmpty = false;
  fieldMessages.clear();
}

// What the values of an open container are to the summary. kSkipped: nothing, nor anything
// nested in them. kText: parts of one text, joined with ';' as the CSV output joins an array.
struct ResponseTally::Frame {
  enum Role { kSkipped, kRoot, kErrorList, kError, kEpisodeList, kEpisode, kText };
  enum Key { kOtherKey, kTkbKey, kErrorsKey, kEpisodesKey, kFieldKey, kMessageKey };

  Role role;
  Key key = kOtherKey;       // of the member whose value comes next (objects only)
  Errors* errors = nullptr;  // kErrorList
  std::pair<std::string, std::string>* error = nullptr;  // kError
  bool fieldSeen = false, messageSeen = false;           // kError
  Episode* episode = nullptr;                            // kEpisode
  std::string* text = nullptr;                           // kText
  bool firstPart = true;                                 // kText
};

class ResponseTally::Scanner
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ResponseTally::Scanner> {
 public:
  Scanner(Facts* facts, std::vector<Frame>* frames) : facts_(facts), frames_(frames) {}

  // Numbers and null: a member's text is "" then.
  bool Default() {
    Next();
    return true;
  }
  bool Bool(bool value) {
    Slot slot = Next();
    if (slot.kind == Slot::kText) *slot.text += value ? "true" : "false";
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    Slot slot = Next();
    if (slot.kind == Slot::kText) slot.text->append(text, length);
    return true;
  }
  bool StartObject() {
    Slot slot = Next();
    Frame frame{Frame::kSkipped};
    if (slot.kind == Slot::kRoot) {
      frame.role = Frame::kRoot;
    } else if (slot.kind == Slot::kErrorItem) {
      slot.errors->fieldMessages.emplace_back();
      frame.role = Frame::kError;
      frame.error = &slot.errors->fieldMessages.back();
    } else if (slot.kind == Slot::kEpisodeItem) {
      frame.role = Frame::kEpisode;
      frame.episode = NewEpisode();
    }
    frames_->push_back(frame);
    return true;
  }
  bool Key(const char* name, rapidjson::SizeType length, bool) {
    Frame& frame = frames_->back();
    if (frame.role == Frame::kRoot) facts_->members = true;
    frame.key = KeyOf(name, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    frames_->pop_back();
    return true;
  }
  bool StartArray() {
    Slot slot = Next();
    Frame frame{Frame::kSkipped};
    if (slot.kind == Slot::kText) {
      frame.role = Frame::kText;
      frame.text = slot.text;
    } else if (slot.kind == Slot::kErrorList) {
      frame.role = Frame::kErrorList;
      frame.errors = slot.errors;
    } else if (slot.kind == Slot::kEpisodeList) {
      frame.role = Frame::kEpisodeList;
    }
    frames_->push_back(frame);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    frames_->pop_back();
    return true;
  }

 private:
  // What the value that starts now is for.
  struct Slot {
    enum Kind { kIgnored, kRoot, kText, kErrorList, kErrorItem, kEpisodeList, kEpisodeItem };
    Kind kind = kIgnored;
    std::string* text = nullptr;
    Errors* errors = nullptr;
  };

  static Frame::Key KeyOf(const char* name, size_t length) {
    auto is = [&](const char* key) {
      return length == std::strlen(key) && std::memcmp(name, key, length) == 0;
    };
    if (is("TKB")) return Frame::kTkbKey;
    if (is("Errors")) return Frame::kErrorsKey;
    if (is("Episodes")) return Frame::kEpisodesKey;
    if (is("Field")) return Frame::kFieldKey;
    if (is("Message")) return Frame::kMessageKey;
    return Frame::kOtherKey;
  }

  // A member counts at its first occurrence only, as a lookup by name finds that one.
  static Slot TextOnce(bool* seen, std::string* text) {
    if (*seen) return {};
    *seen = true;
    text->clear();
    return {Slot::kText, text, nullptr};
  }
  static Slot ErrorsOnce(Errors* errors) {
    if (errors->seen) return {};
    errors->seen = true;
    return {Slot::kErrorList, nullptr, errors};
  }

  Slot Next() {
    if (frames_->empty()) return {Slot::kRoot};
    Frame& frame = frames_->back();
    switch (frame.role) {
      case Frame::kSkipped:
        return {};
      case Frame::kRoot:
        if (frame.key == Frame::kTkbKey) return TextOnce(&facts_->tkbSeen, &facts_->tkb);
        if (frame.key == Frame::kErrorsKey) return ErrorsOnce(&facts_->errors);
        if (frame.key == Frame::kEpisodesKey && !facts_->episodesSeen) {
          facts_->episodesSeen = true;
          return {Slot::kEpisodeList};
        }
        return {};
      case Frame::kErrorList:
        frame.errors->nonEmpty = true;
        return {Slot::kErrorItem, nullptr, frame.errors};
      case Frame::kError:
        if (frame.key == Frame::kFieldKey) return TextOnce(&frame.fieldSeen, &frame.error->first);
        if (frame.key == Frame::kMessageKey) {
          return TextOnce(&frame.messageSeen, &frame.error->second);
        }
        return {};
      case Frame::kEpisodeList:
        return {Slot::kEpisodeItem};
      case Frame::kEpisode:
        if (frame.key == Frame::kTkbKey) {
          return TextOnce(&frame.episode->tkbSeen, &frame.episode->tkb);
        }
        if (frame.key == Frame::kErrorsKey) return ErrorsOnce(&frame.episode->errors);
        return {};
      case Frame::kText:
        if (!frame.firstPart) frame.text->push_back(';');
        frame.firstPart = false;
        return {Slot::kText, frame.text, nullptr};
    }
    return {};
  }

  Episode* NewEpisode() {
    if (facts_->episodeCount == facts_->episodes.size()) facts_->episodes.emplace_back();
    Episode* episode = &facts_->episodes[facts_->episodeCount++];
    episode->tkbSeen = false;
    episode->tkb.clear();
    episode->errors.Clear();
    return episode;
  }

  Facts* facts_;
  std::vector<Frame>* frames_;
};

ResponseTally::ResponseTally() = default;
ResponseTally::~ResponseTally() = default;

bool ResponseTally::Count(const std::string& response, Summary* summary) {
  facts_.members = false;
  facts_.tkbSeen = false;
  facts_.tkb.clear();
  facts_.episodesSeen = false;
  facts_.errors.Clear();
  facts_.episodeCount = 0;
  frames_.clear();
  Scanner scanner(&facts_, &frames_);
  rapidjson::Reader reader;
  // The stream a document's Parse(text, length) reads, so that both accept the same texts.
  rapidjson::MemoryStream memory(response.data(), response.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
  reader.Parse<rapidjson::kParseDefaultFlags>(input, scanner);
  if (reader.HasParseError() || !facts_.members) return false;
  AddTo(summary);
  return true;
}

// An error reported for the spell makes an episode's "UZ01Z" one with errors too: it may be what
// kept the episode from grouping. See summary.h for the outcomes.
void ResponseTally::AddTo(Summary* summary) const {
  const bool spellErrors = facts_.errors.nonEmpty;
  for (const auto& error : facts_.errors.fieldMessages) ++summary->errors[error];
  bool episodeErrors = false;
  Outcome firstNotGrouped = kGrouped;
  for (size_t i = 0; i < facts_.episodeCount; ++i) {
    const Episode& episode = facts_.episodes[i];
    episodeErrors = episodeErrors || episode.errors.nonEmpty;
    Outcome outcome = OutcomeOfTkb(episode.tkb, episode.errors.nonEmpty || spellErrors);
    ++summary->episodesBy[outcome];
    if (firstNotGrouped == kGrouped) firstNotGrouped = outcome;
    if (!episode.tkb.empty()) ++summary->episodeTkbs[episode.tkb];
    for (const auto& error : episode.errors.fieldMessages) ++summary->errors[error];
  }
  Outcome outcome = facts_.episodeCount > 0 ? firstNotGrouped : kWithoutTkb;
  if (facts_.tkbSeen) {
    outcome = OutcomeOfTkb(facts_.tkb, spellErrors || episodeErrors);
    if (!facts_.tkb.empty()) ++summary->spellTkbs[facts_.tkb];
  }
  ++summary->spellsBy[outcome];
}

}  // namespace tkbtool
