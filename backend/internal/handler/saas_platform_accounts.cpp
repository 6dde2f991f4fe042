/*
 * Answers the list, create and patch requests for a workspace's platform accounts by handing each
 * one to a record-family object. Registration builds a single handler over the account store and
 * gives it to the three routes, so a request passes from the router to a handler method and on to
 * accounts_. Required fields, trimming and list filters are set in PlatformAccountFamily, so a
 * change to those rules belongs there and not in these methods.
 */
#include "internal/handler/saas_platform_accounts.h"

#include <memory>
#include <utility>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_platform_accounts_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSPlatformAccountHandler {
 public:
  explicit SaaSPlatformAccountHandler(const repository::RecordStores& stores);

  // /api/saas/workspaces/:workspaceId/platform-accounts and /platform-accounts/:accountId
  platform::Result<void> ListPlatformAccounts(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlatformAccount(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlatformAccount(platform::http::Ctx& c) const;

 private:
  family::RecordFamilyRoutes<PlatformAccountFamily> accounts_;
};

}  // namespace

SaaSPlatformAccountHandler::SaaSPlatformAccountHandler(const repository::RecordStores& stores)
    : accounts_(stores.of<model::PlatformAccount>()) {}

Result<void> SaaSPlatformAccountHandler::ListPlatformAccounts(http::Ctx& c) const { return accounts_.list(c); }

Result<void> SaaSPlatformAccountHandler::CreatePlatformAccount(http::Ctx& c) const {
  return accounts_.answerCreate(c);
}

// The name passed here has to match the ":accountId" segment of the PATCH route below; renaming
// one without the other breaks the lookup of the account's id.
Result<void> SaaSPlatformAccountHandler::UpdatePlatformAccount(http::Ctx& c) const {
  return accounts_.update(c, "accountId");
}

void registerSaaSPlatformAccountRoutes(http::Router& router, const Services& services) {
  // Both checks come before the handler is built because records is dereferenced on the next line.
  if (!services.workspaceAccess || !services.records) return;
  const auto h = std::make_shared<const SaaSPlatformAccountHandler>(*services.records);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "platform-accounts", &SaaSPlatformAccountHandler::ListPlatformAccounts);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "platform-accounts", &SaaSPlatformAccountHandler::CreatePlatformAccount);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "platform-accounts/:accountId",
                    &SaaSPlatformAccountHandler::UpdatePlatformAccount);
}

}  // namespace orbilune::handler
