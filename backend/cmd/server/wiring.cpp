#include "cmd/server/wiring.h"

namespace orbilune::server {

Components wireComponents(const std::shared_ptr<platform::orm::Db>& db, const platform::Logger&) {
  Components c;
  // Repositories hold no state of their own: one of each over the shared handle.
  c.repositories = repository::makeRepositories(db);
  return c;
}

}  // namespace orbilune::server
