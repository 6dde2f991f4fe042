#pragma once
// Sign-up and sign-in through the official account service, and the local
// mirror of what it answers: the user (marked "official-auth", no password
// kept), a workspace with the user as owner, its subscription and its model
// binding, then an ordinary local session. The service token is used for
// the documents of the same road only and never stored; the gateway key is
// stored sealed.

#include <memory>
#include <string>

#include "internal/repository/subscription_repository.h"
#include "internal/repository/user_repository.h"
#include "internal/repository/workspace_model_binding_repository.h"
#include "internal/repository/workspace_repository.h"
#include "internal/service/workspace/access/auth_service.h"
#include "internal/service/workspace/access/billing_service.h"
#include "internal/service/workspace/access/official_client.h"

namespace orbilune::service::workspace::model {
class ModelBindingService;
}

namespace orbilune::service::workspace::access {

// planDefaults, with the service's "free" plan: 0, 20, 50, 50.
PlanDefaults officialPlanDefaults(std::string_view plan);

class OfficialAccountService final : public OfficialAccounts {
 public:
  struct Options {
    std::shared_ptr<repository::UserRepository> users;
    std::shared_ptr<repository::WorkspaceRepository> workspaces;
    std::shared_ptr<repository::SubscriptionRepository> subscriptions;
    std::shared_ptr<repository::WorkspaceModelBindingRepository> bindings;
    // The default binding and the sealing of keys.
    std::shared_ptr<const workspace::model::ModelBindingService> modelBindings;
    std::shared_ptr<const WorkspaceAccess> access;
    std::shared_ptr<const platform::WallClock> clock;
    OfficialClient::Options client;
  };
  explicit OfficialAccountService(Options options);

  platform::Result<AuthResult> registerWithOfficialAccount(const platform::Context& ctx,
                                                           const SignUpFields& asReceived) const override;
  platform::Result<AuthResult> loginWithOfficialAccount(const platform::Context& ctx, const std::string& email,
                                                        const std::string& password) const override {
    return loginWithOfficialAccountV2(ctx, email, password);
  }
  platform::Result<AuthResult> loginWithOfficialAccountV2(const platform::Context& ctx, const std::string& email,
                                                          const std::string& password) const;

  // The mirror: user, workspace, subscription, binding, then the session.
  // Not one transaction; a later failure leaves the earlier rows.
  platform::Result<AuthResult> upsertOfficialSession(const platform::Context& ctx, const std::string& email,
                                                     const OfficialAuthResponse& reply) const;
  platform::Result<void> syncOfficialSubscription(const platform::Context& ctx, const std::string& workspaceID,
                                                  const OfficialAuthSubscription& subscription,
                                                  const orbilune::model::DateTime& now) const;
  platform::Result<void> syncOfficialModelGateway(const platform::Context& ctx, const std::string& workspaceID,
                                                  const OfficialAuthResponse& reply,
                                                  const orbilune::model::DateTime& now) const;

 private:
  platform::Result<OfficialAuthResponse> callService(const platform::Context& ctx, const OfficialClient::Road& road,
                                                     const std::string& url, const std::string& body,
                                                     std::string_view action) const;

  Options options_;
  OfficialClient client_;
};

}  // namespace orbilune::service::workspace::access
