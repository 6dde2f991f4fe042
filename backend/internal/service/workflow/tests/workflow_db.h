#pragma once
// A database with the workflow tables for one test: <tmp>/cfg/orbilune.db,
// whose file migrations come from the source tree since <tmp>/migrations
// does not exist. The repositories stamp times with a fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/repository/repositories.h"
#include "internal/repository/schema.h"
#include "internal/service/tests/temp_dir.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::testing {

inline constexpr std::chrono::seconds k20240102{1704164645};  // 2024-01-02T03:04:05Z

class WorkflowDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "cfg");
    const std::string dbPath = (dir_.path() / "cfg" / "orbilune.db").string();
    auto opened = repository::openDB(dbPath);
    ASSERT_TRUE(opened) << opened.error().message();
    db = *opened;
    ASSERT_TRUE(repository::autoMigrate(*db));
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    repository::runMigrations(*db, dbPath, {.out = quiet, .workingDir = ORBILUNE_BACKEND_DIR});
    std::fclose(quiet);
    repos = repository::makeRepositories(db, clock);
    ASSERT_TRUE(repos.workflows->List(ctx, "", "")) << "workflow tables missing";
  }

  workflow::WorkflowStores stores() const {
    return {repos.workflows,         repos.workflowNodes,       repos.workflowEdges,
            repos.workflowInstances, repos.workflowAssignments, repos.nodeExecutions};
  }

  orbilune::testing::TempDir dir_;
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(k20240102));
  std::shared_ptr<platform::orm::Db> db;
  repository::Repositories repos;
  platform::Context ctx = platform::Context::Background();
};

}  // namespace orbilune::service::testing
