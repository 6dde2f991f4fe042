#pragma once
// The workspace model fixture with the access services over it: sessions
// and access checks, and billing.

#include <gtest/gtest.h>

#include <string>

#include "internal/service/workspace/access/billing_service.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/model/tests/workspace_fixture.h"

namespace orbilune::service::workspace::access::testing {

using workspace::model::testing::utcAt;

class WorkspaceServiceTest : public workspace::model::testing::WorkspaceModelTest {
 protected:
  // A signed-in session of the user; its token.
  std::string signIn(const std::string& userID) {
    auto user = repos.users->GetByID(ctx, userID);
    EXPECT_TRUE(user && *user);
    auto token = access.createSession(ctx, **user);
    EXPECT_TRUE(token) << token.error().message();
    return token.value_or("");
  }

  WorkspaceAccess access{{.users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions}, clock};
  BillingService billing{
      {.workspaces = repos.workspaces, .subscriptions = repos.subscriptions, .usageEvents = repos.usageEvents}, clock};
};

}  // namespace orbilune::service::workspace::access::testing
