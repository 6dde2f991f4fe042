/*
 * Supports tests that send real HTTP requests to registered routes and then check both the answers
 * and the stored rows. A test fills the repositories, hands its services to a registration
 * function, and only then sends requests, because the server does not exist before that step.
 * Helpers seed skill rows and read links back through the repository or with plain SQL. A
 * forwarding repository can stand in for the real one to make one lookup fail while the rest keeps
 * working.
 */
#pragma once
// The agent and agency import routes in-process over a fresh, migrated
// SQLite file, with nlohmann for reading the answers.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/repository/skill_repository.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::handler::testing {

namespace http = platform::http;

struct Answer {
  long status = 0;
  std::string body;
  // With exceptions switched off, a body that is not JSON gives a discarded value instead of
  // throwing, so a test can check the status and body first.
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// The skill rows, with every read of one id failing as a database error
// would (not as a missing row).
class SkillReadsFailing final : public repository::SkillRepository {
 public:
  SkillReadsFailing(std::shared_ptr<repository::SkillRepository> rows, std::string failingID)
      : rows_(std::move(rows)), failingID_(std::move(failingID)) {}

  platform::Result<void> Create(const platform::Context& ctx, model::Skill& skill) override {
    return rows_->Create(ctx, skill);
  }
  platform::Result<std::optional<model::Skill>> GetByID(const platform::Context& ctx, const std::string& id) override {
    // Only the lookup by id fails; the same skill still comes back from GetByName and List, and
    // writes to it go through.
    if (id == failingID_) return platform::fail("disk I/O error");
    return rows_->GetByID(ctx, id);
  }
  platform::Result<std::optional<model::Skill>> GetByName(const platform::Context& ctx,
                                                          const std::string& name) override {
    return rows_->GetByName(ctx, name);
  }
  platform::Result<std::vector<model::Skill>> List(const platform::Context& ctx, bool enabledOnly) override {
    return rows_->List(ctx, enabledOnly);
  }
  platform::Result<void> Update(const platform::Context& ctx, model::Skill& skill) override {
    return rows_->Update(ctx, skill);
  }
  platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) override {
    return rows_->Delete(ctx, id);
  }
  platform::Result<void> Enable(const platform::Context& ctx, const std::string& id) override {
    return rows_->Enable(ctx, id);
  }
  platform::Result<void> Disable(const platform::Context& ctx, const std::string& id) override {
    return rows_->Disable(ctx, id);
  }

 private:
  // Shared with the caller, so what is written through this wrapper is seen by others holding the
  // same repository.
  std::shared_ptr<repository::SkillRepository> rows_;
  std::string failingID_;
};

class AgentRoutesTest : public HandlerDbTest {
 protected:
  void TearDown() override {
    // The server goes first so that no request can reach the repositories or the database while
    // they are released; the database goes last because the repositories work on it.
    server.reset();
    repos = {};
    db.reset();
  }

  // Starts serving the routes of the services given.
  void serve(const Services& services, void (*registerRoutes)(http::Router&, const Services&)) {
    // Routes go into the router before the server is built over it. Requests need this step first,
    // since the server pointer is null until then.
    registerRoutes(router, services);
    server = std::make_unique<http::testing::TestServer>(router);
  }

  // A caller's header list replaces the default one entirely, so a JSON content type must be named
  // again when other headers are passed. Without a body, nullopt is handed on, which differs from
  // an empty string.
  Answer call(const std::string& method, const std::string& path, const std::optional<std::string>& body = std::nullopt,
              std::vector<std::string> headers = {"Content-Type: application/json"}) {
    const auto reply = http::testing::request(method, server->url(path), headers, body);
    return Answer{reply.status, reply.body};
  }

  // A skill row of this id and name.
  void addSkill(const std::string& id) {
    model::Skill s{.ID = id, .Name = id, .Enabled = true};
    // A failed assertion here leaves only this helper; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(repos.skills->Create(ctx, s));
  }

  // A failed read records a test failure and returns an empty list, so the caller can still
  // compare without dereferencing an error.
  std::vector<std::string> linkedSkills(const std::string& agentID) {
    std::vector<std::string> ids;
    auto skills = repos.agentSkills->GetSkillsByAgent(ctx, agentID);
    EXPECT_TRUE(skills);
    if (skills) {
      for (const auto& s : *skills) ids.push_back(s.ID);
    }
    return ids;
  }

  // Links that name no skill row too.
  int64_t linkRows(const std::string& agentID) {
    auto n = platform::orm::countRows(*db, ctx, "SELECT COUNT(*) FROM agent_skills WHERE agent_id = ?", {agentID});
    EXPECT_TRUE(n);
    // A failed count gives -1, which no real row count can equal.
    return n.value_or(-1);
  }

  std::unique_ptr<http::testing::TestServer> server;
};

}  // namespace orbilune::handler::testing
