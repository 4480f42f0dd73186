// Test support: a grouping mode whose behaviour a test sets, and helpers that drive a Processor
// of the test's own (not the library's singleton) with buffers grown until the text is whole.
#ifndef TKBGROUP_TESTING_FAKE_MODE_H_
#define TKBGROUP_TESTING_FAKE_MODE_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/mode_processor.h"
#include "testing/plugin_client.h"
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

#endif  // TKBGROUP_TESTING_FAKE_MODE_H_
