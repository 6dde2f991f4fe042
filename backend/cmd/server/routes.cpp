#include "cmd/server/routes.h"

namespace orbilune::server {

void registerRoutes(platform::http::Router&, const Components&, const config::Config&) {}

}  // namespace orbilune::server
