/*
 * Copying is written out by hand because std::atomic cannot be copied: the flag is loaded and
 * stored on its own. A new field must be added to both the constructor and the assignment.
 */
#include "internal/service/skill/skill.h"

namespace orbilune::service::skill {

Skill::Skill(const Skill& other)
    : ID(other.ID),
      Name(other.Name),
      Description(other.Description),
      Enabled(other.Enabled.load()),
      Actions(other.Actions),
      Triggers(other.Triggers),
      Metadata(other.Metadata) {}

Skill& Skill::operator=(const Skill& other) {
  if (this == &other) return *this;
  ID = other.ID;
  Name = other.Name;
  Description = other.Description;
  Enabled.store(other.Enabled.load());
  Actions = other.Actions;
  Triggers = other.Triggers;
  Metadata = other.Metadata;
  return *this;
}

}  // namespace orbilune::service::skill
