#include "plugin/request.h"

#include <rapidjson/allocators.h>
#include <rapidjson/reader.h>

#include <cstring>

namespace tkb {
namespace {

constexpr std::string_view kEpisodesPrefix = "Episodes";

// In-situ parsing decodes the strings inside the copy, so names and texts are handed over
// without a copy of their own. A text is parsed by the recursive parser, the cheaper by some
// 2,000 instructions a request, while it nests no deeper than kMaxRecursiveNesting, which bounds
// the native stack it takes to a few kilobytes; a text that nests deeper is parsed again from the
// start by the iterative parser, which keeps the native stack flat however deeply the text nests.
constexpr unsigned kRecursiveParse = rapidjson::kParseInsituFlag;
constexpr unsigned kIterativeParse = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;
constexpr size_t kMaxRecursiveNesting = 64;
constexpr size_t kNoNestingLimit = static_cast<size_t>(-1);
// The part of the scratch memory kept for the parser's stack when the copy also lives there.
constexpr size_t kStackScratch = 1024;
constexpr size_t kStackCapacity = 256;
constexpr size_t kFirstListCapacity = 8;

size_t AlignUp(size_t size) {
  constexpr size_t kAlignment = alignof(std::max_align_t);
  return (size + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

// The parser's handler: it follows the containers the parser is in and decides, from the member
// name before each value, what the value becomes. Strings become single items (a later member
// of the same name wins), arrays append their strings to a list item (so two arrays of one name
// concatenate); everything else is skipped, numbers included: data items travel as strings. A
// value that breaks the expected shape stops the parse.
class Request::SpellReader {
 public:
  // A parse stops, tooDeep() then true, at a container that would nest deeper than
  // `maxNesting`.
  SpellReader(Request* request, Spell* spell, size_t maxNesting)
      : request_(*request), spell_(*spell), maxNesting_(maxNesting) {}

  // After a parse without error: the root held "Spell" and "Group" (both read as required, or
  // the parse would have stopped).
  bool Complete() const { return seenGroup_ && seenSpell_; }
  bool tooDeep() const { return tooDeep_; }

  bool Null() { return Scalar(nullptr); }
  bool Bool(bool) { return Scalar(nullptr); }
  bool Int(int) { return Scalar(nullptr); }
  bool Uint(unsigned) { return Scalar(nullptr); }
  bool Int64(int64_t) { return Scalar(nullptr); }
  bool Uint64(uint64_t) { return Scalar(nullptr); }
  bool Double(double) { return Scalar(nullptr); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Scalar(nullptr); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    return Scalar(&value);
  }
  bool StartObject() { return Start(/*object=*/true); }
  bool EndObject(rapidjson::SizeType) { return End(); }
  bool StartArray() { return Start(/*object=*/false); }
  bool EndArray(rapidjson::SizeType) { return End(); }
  bool Key(const char* text, rapidjson::SizeType length, bool);

 private:
  enum class Container { kRoot, kSpell, kEpisodes, kEpisode, kItemList, kNameList };
  // What the value after the current member name becomes.
  enum class Role { kSkip, kGroup, kSpell, kExtraSpellItems, kExtraEpisodeItems, kEpisodes, kItem };

  struct Frame {
    Container container;
    Episode* record = nullptr;   // kSpell, kEpisode
    TextList* list = nullptr;    // kItemList
    ItemNames* names = nullptr;  // kNameList
  };
  // Root, spell, episode list, episode, item list: nothing deeper is read, only skipped.
  static constexpr size_t kMaxFrames = 5;

  bool Scalar(const std::string_view* text);
  bool Start(bool object);
  bool End();
  // Starts a list of names, once per member name.
  bool StartNames(bool object, bool* has, ItemNames* names);
  bool Push(const Frame& frame) {
    frames_[depth_++] = frame;
    return true;
  }
  bool Skip() {
    skipDepth_ = 1;
    return true;
  }

  Request& request_;
  Spell& spell_;
  const size_t maxNesting_;
  Frame frames_[kMaxFrames] = {};
  size_t depth_ = 0;
  size_t skipDepth_ = 0;  // > 0 inside a value being skipped
  Role role_ = Role::kSkip;
  std::string_view name_;
  bool seenGroup_ = false;
  bool seenSpell_ = false;
  bool seenExtraSpellItems_ = false;
  bool seenExtraEpisodeItems_ = false;
  bool tooDeep_ = false;
};

bool Request::SpellReader::Key(const char* text, rapidjson::SizeType length, bool) {
  if (skipDepth_ > 0) return true;
  name_ = std::string_view(text, length);
  switch (frames_[depth_ - 1].container) {
    case Container::kRoot:
      // The first member of a name is the one read.
      role_ = Role::kSkip;
      if (name_ == "Group") {
        if (!seenGroup_) role_ = Role::kGroup;
        seenGroup_ = true;
      } else if (name_ == "Spell") {
        if (!seenSpell_) role_ = Role::kSpell;
        seenSpell_ = true;
      } else if (name_ == "ExtraSpellItems") {
        if (!seenExtraSpellItems_) role_ = Role::kExtraSpellItems;
        seenExtraSpellItems_ = true;
      } else if (name_ == "ExtraEpisodeItems") {
        if (!seenExtraEpisodeItems_) role_ = Role::kExtraEpisodeItems;
        seenExtraEpisodeItems_ = true;
      }
      break;
    case Container::kSpell:
      role_ = name_.substr(0, kEpisodesPrefix.size()) == kEpisodesPrefix ? Role::kEpisodes
                                                                         : Role::kItem;
      break;
    default:
      role_ = Role::kItem;
      break;
  }
  return true;
}

bool Request::SpellReader::Scalar(const std::string_view* text) {
  if (skipDepth_ > 0) return true;
  if (depth_ == 0) return false;  // the root is not an object
  Frame& top = frames_[depth_ - 1];
  switch (top.container) {
    case Container::kRoot:
      if (role_ == Role::kGroup) {
        if (text == nullptr) return false;
        request_.group_ = *text;
        return true;
      }
      // An extra list that is not an array is no list; other members are not read.
      return role_ != Role::kSpell;
    case Container::kSpell:
    case Container::kEpisode:
      if (role_ == Role::kEpisodes) return false;
      if (text != nullptr) top.record->SetField(name_, *text);
      return true;
    case Container::kEpisodes:
      return false;
    case Container::kItemList:
      if (text == nullptr) return true;
      // Code lists are short: room for a few codes at once spares the early regrowths.
      if (top.list->capacity() == 0) top.list->reserve(kFirstListCapacity);
      top.list->emplace_back(*text);
      return true;
    case Container::kNameList:
      if (text != nullptr) top.names->push_back(*text);
      return true;
  }
  return false;
}

bool Request::SpellReader::StartNames(bool object, bool* has, ItemNames* names) {
  if (object) return Skip();
  *has = true;
  return Push(Frame{Container::kNameList, nullptr, nullptr, names});
}

bool Request::SpellReader::Start(bool object) {
  if (depth_ + skipDepth_ >= maxNesting_) {
    tooDeep_ = true;
    return false;
  }
  if (skipDepth_ > 0) {
    ++skipDepth_;
    return true;
  }
  if (depth_ == 0) return object && Push(Frame{Container::kRoot});
  Frame& top = frames_[depth_ - 1];
  switch (top.container) {
    case Container::kRoot:
      switch (role_) {
        case Role::kSpell:
          return object && Push(Frame{Container::kSpell, &spell_});
        case Role::kGroup:
          return false;
        case Role::kExtraSpellItems:
          return StartNames(object, &request_.hasExtraSpellItems_, &request_.extraSpellItems_);
        case Role::kExtraEpisodeItems:
          return StartNames(object, &request_.hasExtraEpisodeItems_, &request_.extraEpisodeItems_);
        default:
          return Skip();
      }
    case Container::kSpell:
    case Container::kEpisode:
      if (role_ == Role::kEpisodes) return !object && Push(Frame{Container::kEpisodes});
      if (object) return Skip();
      return Push(Frame{Container::kItemList, nullptr, &top.record->ArrayField(name_)});
    case Container::kEpisodes:
      if (!object) return false;
      spell_.episodes.emplace_back();
      return Push(Frame{Container::kEpisode, &spell_.episodes.back()});
    case Container::kItemList:
    case Container::kNameList:
      return Skip();
  }
  return false;
}

bool Request::SpellReader::End() {
  if (skipDepth_ > 0) {
    --skipDepth_;
  } else {
    --depth_;
  }
  return true;
}

Request::Request(char* scratch, size_t scratchSize)
    : scratch_(scratch), scratchSize_(scratchSize) {}

bool Request::Read(const char* text, Spell* spell) {
  const size_t size = std::strlen(text) + 1;
  bool tooDeep;
  const bool read = Parse<kRecursiveParse>(text, size, kMaxRecursiveNesting, spell, &tooDeep);
  if (!tooDeep) return read;
  Forget(spell);
  return Parse<kIterativeParse>(text, size, kNoNestingLimit, spell, &tooDeep);
}

template <unsigned kFlags>
bool Request::Parse(const char* text, size_t size, size_t maxNesting, Spell* spell, bool* tooDeep) {
  // The copy goes to the scratch memory when it leaves room there for the parser's stack.
  char* copy;
  size_t copySpace = 0;
  if (AlignUp(size) + kStackScratch <= scratchSize_) {
    copy = scratch_;
    copySpace = AlignUp(size);
    std::memcpy(copy, text, size);
  } else {
    ownCopy_.assign(text, size);  // the terminating NUL included
    copy = &ownCopy_[0];
  }

  rapidjson::MemoryPoolAllocator<> stackMemory(scratch_ + copySpace, scratchSize_ - copySpace);
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>>
      reader(&stackMemory, kStackCapacity);
  rapidjson::InsituStringStream stream(copy);
  SpellReader handler(this, spell, maxNesting);
  const bool parsed = !reader.Parse<kFlags>(stream, handler).IsError();
  *tooDeep = handler.tooDeep();
  return parsed && handler.Complete();
}

void Request::Forget(Spell* spell) {
  group_ = std::string_view();
  extraSpellItems_.clear();
  extraEpisodeItems_.clear();
  hasExtraSpellItems_ = false;
  hasExtraEpisodeItems_ = false;
  static_cast<Episode&>(*spell) = Episode();
  spell->episodes.clear();
}

}  // namespace tkb
