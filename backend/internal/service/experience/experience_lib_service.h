#pragma once
// The experience library (table experience_lib): one entry per lesson,
// listed by category and verification, written whole.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/experience_lib.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class ExperienceLibRepository;
}

namespace orbilune::service::experience {

class ExperienceLibService {
 public:
  explicit ExperienceLibService(std::shared_ptr<repository::ExperienceLibRepository> repo);

  // An empty category and an absent verified mean "any".
  platform::Result<std::vector<model::ExperienceLib>> List(const platform::Context& ctx, const std::string& category,
                                                           std::optional<bool> verified) const;
  // Fills the entry's id and times.
  platform::Result<void> Create(const platform::Context& ctx, model::ExperienceLib& entry) const;
  platform::Result<std::optional<model::ExperienceLib>> Find(const platform::Context& ctx,
                                                             const std::string& id) const;
  platform::Result<void> Update(const platform::Context& ctx, model::ExperienceLib& entry) const;
  platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) const;

 private:
  const std::shared_ptr<repository::ExperienceLibRepository> repo_;
};

}  // namespace orbilune::service::experience
