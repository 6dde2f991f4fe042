#pragma once
// A workspace's platform accounts: listed (?platform=, ?account_group=,
// ?auth_status=), created and patched as a record family. The record is
// bookkeeping kept by hand; no route reaches a platform or stores a
// credential.

#include <memory>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_platform_accounts_wire.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSPlatformAccountHandler {
 public:
  SaaSPlatformAccountHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                             const service::workspace::RecordStores& stores);

  // /api/saas/workspaces/:workspaceId/platform-accounts and /platform-accounts/:accountId
  platform::Result<void> ListPlatformAccounts(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlatformAccount(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlatformAccount(platform::http::Ctx& c) const;

 private:
  family::RecordFamilyRoutes<PlatformAccountFamily> accounts_;
};

// The three account routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPlatformAccountRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
