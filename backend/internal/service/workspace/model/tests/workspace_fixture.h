#pragma once
// A migrated database with the workspace model services over it (the
// runtime, the usage recorder and the model bindings), a fake clock at
// 2024-01-02T03:04:05Z, a sealer on a key file of the test's own, and plain
// SQL to seed users, workspaces and memberships.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/service/workspace/model/model_binding_service.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/llm/live_settings.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "tests/harness/captured_log.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::service::workspace::model::testing {

inline orbilune::model::DateTime utcAt(int64_t unix) { return orbilune::model::DateTime::fromUnix(unix, 0, 0); }

class WorkspaceModelTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = orbilune::testing::k20240102;

  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  // A user, a workspace it owns (plan "starter") and its membership.
  void seedMember(const std::string& userID, const std::string& workspaceID, const std::string& role = "owner") {
    orbilune::model::User user{.ID = userID,
                               .Email = userID + "@example.com",
                               .Name = userID,
                               .CreatedAt = utcAt(kNow),
                               .UpdatedAt = utcAt(kNow)};
    if (!repos.users->GetByID(ctx, userID).value_or(std::nullopt)) {
      ASSERT_TRUE(repos.users->Create(ctx, user));
    }
    if (!repos.workspaces->GetByID(ctx, workspaceID).value_or(std::nullopt)) {
      orbilune::model::Workspace ws{
          .ID = workspaceID, .Name = "W", .OwnerID = userID, .CreatedAt = utcAt(kNow), .UpdatedAt = utcAt(kNow)};
      ASSERT_TRUE(repos.workspaces->Create(ctx, ws));
    }
    orbilune::model::WorkspaceMember m{
        .WorkspaceID = workspaceID, .UserID = userID, .Role = role, .JoinedAt = utcAt(kNow)};
    ASSERT_TRUE(repos.workspaces->AddMember(ctx, m));
  }

  // The first column of the first row as text.
  std::string text(const std::string& sql) {
    auto row = store.db->queryRow(ctx, sql);
    EXPECT_TRUE(row) << sql << ": " << (row ? "" : row.error().message());
    return row ? (*row)[0].bytes() : "";
  }

  const platform::Context ctx = platform::Context::Background();
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::TempDir dir;
  orbilune::testing::MigratedDb store;
  repository::Repositories& repos = store.repos;
  orbilune::testing::CapturedLog log;
  const std::shared_ptr<const platform::sealer::SecretSealer> sealer =
      std::make_shared<const platform::sealer::SecretSealer>(dir.path() / "seal.key");
  // The server's provider and sandbox as the settings would change them.
  const std::shared_ptr<llm::LiveSettings> live =
      std::make_shared<llm::LiveSettings>(nullptr, llm::LiveSettings::Model{}, "");
  std::shared_ptr<WorkspaceRuntime> runtime =
      std::make_shared<WorkspaceRuntime>(WorkspaceRuntime::Options{.live = live});

  UsageRecorder usage{repos.usageEvents, clock};
  ModelBindingService bindings{{.bindings = repos.modelBindings,
                                .runtime = runtime,
                                .sealer = sealer,
                                .clock = clock,
                                .logger = log.logger,
                                .gatewayURL = "https://gateway.test"}};
};

}  // namespace orbilune::service::workspace::model::testing
