#pragma once
// A database with the workflow tables for one test: the harness's
// MigratedDb with file migrations, its repositories stamping times with a
// fake clock.

#include <gtest/gtest.h>

#include <memory>

#include "internal/repository/repositories.h"
#include "internal/service/tests/temp_dir.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::testing {

class WorkflowDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db) << "no database";
    ASSERT_TRUE(repos.workflows->List(ctx, "", "")) << "workflow tables missing";
  }

  workflow::WorkflowStores stores() const {
    return {repos.workflows,         repos.workflowNodes,       repos.workflowEdges,
            repos.workflowInstances, repos.workflowAssignments, repos.nodeExecutions};
  }

  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store{{.fileMigrations = true, .clock = clock}};
  std::shared_ptr<platform::orm::Db> db = store.db;
  repository::Repositories repos = store.repos;
  platform::Context ctx = platform::Context::Background();
};

}  // namespace orbilune::service::testing
