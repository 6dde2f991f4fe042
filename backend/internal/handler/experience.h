#pragma once
// The experience item routes at the root: /experiences (table
// experience_items), listing, text search, the relevance query for a task,
// and single items.

#include <memory>
#include <string>

#include "internal/handler/services.h"
#include "internal/model/experience_item.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::experience {
class ExperienceItems;
}  // namespace orbilune::service::experience

namespace orbilune::handler {

class ExperienceHandler {
 public:
  explicit ExperienceHandler(std::shared_ptr<const service::experience::ExperienceItems> items);

  platform::Result<void> ListExperiences(platform::http::Ctx& c) const;
  platform::Result<void> AddExperience(platform::http::Ctx& c) const;
  platform::Result<void> GetRelevant(platform::http::Ctx& c) const;
  platform::Result<void> GetExperience(platform::http::Ctx& c) const;
  platform::Result<void> UpdateExperience(platform::http::Ctx& c) const;
  platform::Result<void> DeleteExperience(platform::http::Ctx& c) const;

 private:
  // The item of the path's id, or the answer already sent (400, 404, 500).
  platform::Result<std::optional<model::ExperienceItem>> lookUp(platform::http::Ctx& c) const;

  std::shared_ptr<const service::experience::ExperienceItems> items_;
};

std::shared_ptr<ExperienceHandler> NewExperienceHandler(
    std::shared_ptr<const service::experience::ExperienceItems> items);

// The item as the routes show it: tags decoded from their text, null when
// that text is empty, null or not a list of texts.
platform::Result<std::string> expToPayload(const model::ExperienceItem& item);

void registerExperienceRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
