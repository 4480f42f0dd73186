// Test support: a grouping mode whose behaviour a test sets, and helpers that drive a Processor
// of the test's own (not the library's singleton) with buffers grown until the text is whole.
#ifndef TKBGROUP_PLUGIN_FAKE_MODE_TEST_UTIL_H_
#define TKBGROUP_PLUGIN_FAKE_MODE_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/mode_processor.h"
#include "tkbgroup/plugin.h"

namespace tkb {

class FakeMode : public IModeProcessor {
 public:
  explicit FakeMode(std::string name) : name_(std::move(name)) {}

  const char* Name() const override { return name_.c_str(); }
  const char* Description() const override { return description.c_str(); }
  bool Initialise(const ReferenceDataStore& store) override {
    ++initialiseCalls;
    if (initialiseLog != nullptr) initialiseLog->push_back(name_);
    return initialise ? initialise(store) : true;
  }
  bool Process(Spell& spell) override {
    ++processCalls;
    return process ? process(spell) : true;
  }
  const FieldList* OutputSpellFields() const override {
    return nullLists ? nullptr : &outputSpellFields;
  }
  const FieldList* OutputEpisodeFields() const override {
    return nullLists ? nullptr : &outputEpisodeFields;
  }
  const FieldList* InputSpellFields() const override {
    return nullLists ? nullptr : &inputSpellFields;
  }
  const FieldList* InputEpisodeFields() const override {
    return nullLists ? nullptr : &inputEpisodeFields;
  }
  int MaxEpisodes() const override { return maxEpisodes; }
  bool HideSpellOutput() const override { return hideSpellOutput; }

  std::string description = "Fake mode";
  int maxEpisodes = 1;
  bool hideSpellOutput = true;
  FieldList outputSpellFields;
  FieldList outputEpisodeFields;
  FieldList inputSpellFields;
  FieldList inputEpisodeFields;
  bool nullLists = false;  // every field list pointer null
  std::function<bool(Spell&)> process;
  std::function<bool(const ReferenceDataStore&)> initialise;
  std::vector<std::string>* initialiseLog = nullptr;
  int initialiseCalls = 0;
  int processCalls = 0;

 private:
  std::string name_;
};

// Calls `produce` with a buffer grown until a count below the buffer size proves the text whole.
template <typename Produce>
std::string WholeText(uint32_t size, Produce produce) {
  std::vector<char> buffer(size);
  for (;;) {
    uint32_t count = produce(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (count == 0) return std::string();
    if (count < buffer.size()) return std::string(buffer.data(), count - 1);
    buffer.assign(static_cast<size_t>(count) + 1, '\0');
  }
}

inline std::string ProcessWhole(IProcessor& processor, const char* request) {
  return WholeText(256, [&](char* buffer, uint32_t size) {
    return processor.Process(nullptr, request, buffer, size);
  });
}
inline std::string ProcessWhole(IProcessor& processor, const std::string& request) {
  return ProcessWhole(processor, request.c_str());
}

inline std::string SchemaWhole(IProcessor& processor) {
  return WholeText(1,
                   [&](char* buffer, uint32_t size) { return processor.GetSchema(buffer, size); });
}

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_FAKE_MODE_TEST_UTIL_H_
