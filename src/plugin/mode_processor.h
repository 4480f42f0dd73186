// IModeProcessor is the interface of the seven grouping modes. The Processor owns one object of
// each mode for the life of the process, registers it under its Name at preparation and calls
// Initialise with the freshly loaded store; grouping requests naming the mode then call Process.
//
// Initialise must replace everything an earlier call kept (references into the store, the
// validator, the four field lists). Process must never throw out of a mode on purpose; the
// dispatch contains any exception as an internal failure.
#ifndef TKBGROUP_PLUGIN_MODE_PROCESSOR_H_
#define TKBGROUP_PLUGIN_MODE_PROCESSOR_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/episode.h"

namespace tkb {

class ReferenceDataStore;

using FieldList = std::vector<std::string>;
// A field list compiled to item ids, in its order (kNoItem for a name outside the vocabulary).
using ItemIdList = std::vector<ItemId>;

class IModeProcessor {
 public:
  virtual ~IModeProcessor() = default;

  virtual const char* Name() const = 0;
  virtual const char* Description() const = 0;
  // False when something the mode needs is missing from the store.
  virtual bool Initialise(const ReferenceDataStore& store) = 0;
  // Groups `spell` in place. False only for an internal failure.
  virtual bool Process(Spell& spell) = 0;
  // The pointers stay valid for the life of the mode.
  virtual const FieldList* OutputSpellFields() const = 0;
  virtual const FieldList* OutputEpisodeFields() const = 0;
  // The two output lists compiled to ids, for the response writer; null when the mode keeps
  // none (the writer then resolves the names).
  virtual const ItemIdList* OutputSpellItems() const { return nullptr; }
  virtual const ItemIdList* OutputEpisodeItems() const { return nullptr; }
  virtual const FieldList* InputSpellFields() const = 0;
  virtual const FieldList* InputEpisodeFields() const = 0;
  virtual int MaxEpisodes() const = 0;
  virtual bool HideSpellOutput() const = 0;
};

// The modes the Processor serves, by Name (compared byte by byte, case-sensitive). The pointers
// are not owned.
using ModeRegistry = std::map<std::string, IModeProcessor*, std::less<>>;

// The four field lists every mode keeps; modes derive from this rather than from IModeProcessor
// directly. SetFieldLists replaces all four, so a repeated preparation never lists a name twice.
class ModeProcessorBase : public IModeProcessor {
 public:
  ModeProcessorBase() = default;
  ModeProcessorBase(const ModeProcessorBase&) = delete;
  ModeProcessorBase& operator=(const ModeProcessorBase&) = delete;

  const FieldList* OutputSpellFields() const override { return &outputSpellFields_; }
  const FieldList* OutputEpisodeFields() const override { return &outputEpisodeFields_; }
  const ItemIdList* OutputSpellItems() const override { return &outputSpellItems_; }
  const ItemIdList* OutputEpisodeItems() const override { return &outputEpisodeItems_; }
  const FieldList* InputSpellFields() const override { return &inputSpellFields_; }
  const FieldList* InputEpisodeFields() const override { return &inputEpisodeFields_; }

 protected:
  void SetFieldLists(FieldList outputSpell, FieldList outputEpisode, FieldList inputSpell,
                     FieldList inputEpisode) {
    outputSpellFields_ = std::move(outputSpell);
    outputEpisodeFields_ = std::move(outputEpisode);
    inputSpellFields_ = std::move(inputSpell);
    inputEpisodeFields_ = std::move(inputEpisode);
    outputSpellItems_ = Compiled(outputSpellFields_);
    outputEpisodeItems_ = Compiled(outputEpisodeFields_);
  }

 private:
  static ItemIdList Compiled(const FieldList& names) {
    ItemIdList ids;
    ids.reserve(names.size());
    for (const std::string& name : names) ids.push_back(FindItem(name));
    return ids;
  }

  FieldList outputSpellFields_;
  FieldList outputEpisodeFields_;
  FieldList inputSpellFields_;
  FieldList inputEpisodeFields_;
  ItemIdList outputSpellItems_;
  ItemIdList outputEpisodeItems_;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_MODE_PROCESSOR_H_
