#pragma once
// Builds every component once, on the one database handle, and hands each
// the peers it needs. Components grow here as the server does.

#include <memory>

#include "internal/repository/repositories.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::service {
class SkillSystem;
}

namespace orbilune::server {

struct Components {
  repository::Repositories repositories;
  // The one registry every skill runs through.
  std::shared_ptr<service::SkillSystem> skills;
};

Components wireComponents(const std::shared_ptr<platform::orm::Db>& db, const platform::Logger& log);

}  // namespace orbilune::server
