// SpellValidator checks the facts that must hold across the episodes of an admitted-care spell
// (episode count, consistent administrative items, ages, unique identifiers) and then runs the
// inherited checks on the spell's own record. Everything it finds goes to the spell's own errors:
// its own findings with section Episode, those of the inherited checks with section Spell. Each
// kind of finding is recorded once per spell; the result is false if any occurred.
#ifndef TKBGROUP_VALIDATION_SPELL_VALIDATOR_H_
#define TKBGROUP_VALIDATION_SPELL_VALIDATOR_H_

#include <string>
#include <vector>

#include "validation/episode_validator.h"

namespace tkb {

class SpellValidator : public EpisodeValidator {
 public:
  explicit SpellValidator(const ReferenceDataStore& store) : EpisodeValidator(store) {}

  ErrorSection Section() const override { return ErrorSection::kSpell; }

  // Items whose values must be equal in consecutive episodes, checked in the order added.
  void AddConsistencyItem(ItemId item) { consistencyItems_.push_back(item); }

  // True when no error was recorded. A pair of episodes without "Age" ends validation at once.
  bool Validate(Spell& spell) const;

 private:
  std::vector<ItemId> consistencyItems_;
};

}  // namespace tkb

#endif  // TKBGROUP_VALIDATION_SPELL_VALIDATOR_H_
