/*
 * Forwards each call unchanged to the library repository and returns its result or error as it is.
 * The service holds nothing but the shared repository pointer, so its methods can be const even
 * where they write to the table.
 */
#include "internal/service/experience/experience_lib_service.h"

#include <utility>

#include "internal/repository/experience_lib_repository.h"

namespace orbilune::service::experience {

using model::ExperienceLib;
using platform::Result;

// The pointer isn't checked here, and each method dereferences it, so it must not be null.
ExperienceLibService::ExperienceLibService(std::shared_ptr<repository::ExperienceLibRepository> repo)
    : repo_(std::move(repo)) {}

Result<std::vector<ExperienceLib>> ExperienceLibService::List(const platform::Context& ctx,
                                                              const std::string& category,
                                                              std::optional<bool> verified) const {
  return repo_->List(ctx, category, verified);
}

Result<void> ExperienceLibService::Create(const platform::Context& ctx, ExperienceLib& entry) const {
  return repo_->Create(ctx, entry);
}

// Callers have two things to test: first the error, then whether the optional holds an entry.
Result<std::optional<ExperienceLib>> ExperienceLibService::Find(const platform::Context& ctx,
                                                                const std::string& id) const {
  return repo_->GetByID(ctx, id);
}

Result<void> ExperienceLibService::Update(const platform::Context& ctx, ExperienceLib& entry) const {
  return repo_->Update(ctx, entry);
}

Result<void> ExperienceLibService::Delete(const platform::Context& ctx, const std::string& id) const {
  return repo_->Delete(ctx, id);
}

}  // namespace orbilune::service::experience
