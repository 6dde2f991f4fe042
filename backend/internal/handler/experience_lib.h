#pragma once
// The experience library routes under /api: /api/experiences (table
// experience_lib), one entry per lesson.

#include <memory>

#include "internal/handler/services.h"
#include "internal/model/experience_lib.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::experience {
class ExperienceLibService;
}

namespace orbilune::handler {

class ExperienceLibHandler {
 public:
  explicit ExperienceLibHandler(std::shared_ptr<const service::experience::ExperienceLibService> library);

  platform::Result<void> ListExperiences(platform::http::Ctx& c) const;
  platform::Result<void> CreateExperience(platform::http::Ctx& c) const;
  platform::Result<void> GetExperience(platform::http::Ctx& c) const;
  platform::Result<void> UpdateExperience(platform::http::Ctx& c) const;
  platform::Result<void> DeleteExperience(platform::http::Ctx& c) const;

 private:
  // The entry of the path's id, or the answer already sent (404, 500).
  platform::Result<std::optional<model::ExperienceLib>> lookUp(platform::http::Ctx& c) const;

  std::shared_ptr<const service::experience::ExperienceLibService> library_;
};

std::shared_ptr<ExperienceLibHandler> NewExperienceLibHandler(
    std::shared_ptr<const service::experience::ExperienceLibService> library);

void registerExperienceLibRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
