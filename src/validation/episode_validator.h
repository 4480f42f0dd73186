// EpisodeValidator checks the input items of one record against the validation lists of the
// store: an item that must be present may not be blank, and a present value must be permitted.
// Each mode builds its own validator in Initialise (registering checks in its own order) and
// calls Validate on every episode. It keeps a reference to the store's validation lists, so the
// mode must build a new one after every reload.
#ifndef TKBGROUP_VALIDATION_EPISODE_VALIDATOR_H_
#define TKBGROUP_VALIDATION_EPISODE_VALIDATOR_H_

#include <string>
#include <vector>

#include "records/episode.h"
#include "records/field_types.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;

struct ValidationCheck {
  ItemId id = ItemId::kNoItem;
  std::string item;                      // its name
  std::string listName;                  // "" for none
  const ValidationList* list = nullptr;  // null: any value is permitted
  // The index of `list`, kept in the check so that a test does not first fetch the list; not
  // valid when the list has none (tests then go through `list`).
  ShortTextIndex<bool>::View listIndex;
  bool allowBlank = false;
  FieldType type = FieldType::kNone;
  std::string replacement;  // overwrites a value not in `list`, when not empty
  std::string errorField;   // the error's field instead of `item` (single-valued items only)
  // Set to "F" when a value is not in `list` (only if absent); kNoItem for none.
  ItemId flagId = ItemId::kNoItem;
  std::string flagItem;  // its name, "" for none
};

class EpisodeValidator {
 public:
  explicit EpisodeValidator(const ReferenceDataStore& store);
  virtual ~EpisodeValidator() = default;
  EpisodeValidator(const EpisodeValidator&) = delete;
  EpisodeValidator& operator=(const EpisodeValidator&) = delete;

  virtual ErrorSection Section() const { return ErrorSection::kEpisode; }

  // False (and no check added) when `listName` is not empty and names no validation list. A
  // working item is never checked; kNoItem as `flagItem` sets no flag.
  bool AddCheck(const std::string& listName, bool allowBlank, ItemId item);
  bool AddCheck(const std::string& listName, bool allowBlank, const std::string& replacement,
                ItemId item);
  bool AddCheck(const std::string& listName, bool allowBlank, const std::string& replacement,
                const std::string& errorField, ItemId item);
  bool AddCheck(const std::string& listName, bool allowBlank, const std::string& replacement,
                const std::string& errorField, ItemId flagItem, ItemId item);

  // Runs every check on `record`, recording errors in it and repairing values where a check has
  // a replacement. True when no check recorded an error.
  bool Validate(Episode& record) const;

  const std::vector<ValidationCheck>& checks() const { return checks_; }

 private:
  // One check on a single-valued / multi-valued item; false when it recorded an error.
  bool CheckSingle(const ValidationCheck& check, Episode& record) const;
  bool CheckList(const ValidationCheck& check, Episode& record) const;

  const ValidationListIndex& lists_;
  std::vector<ValidationCheck> checks_;
};

}  // namespace tkb

#endif  // TKBGROUP_VALIDATION_EPISODE_VALIDATOR_H_
