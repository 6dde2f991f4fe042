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
#include "pkg/platform/orm/crud.h"

namespace orbilune::handler::testing {

namespace http = platform::http;

struct Answer {
  long status = 0;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class AgentRoutesTest : public HandlerDbTest {
 protected:
  void TearDown() override {
    server.reset();
    repos = {};
    db.reset();
  }

  // Starts serving the routes of the services given.
  void serve(const Services& services, void (*registerRoutes)(http::Router&, const Services&)) {
    registerRoutes(router, services);
    server = std::make_unique<http::testing::TestServer>(router);
  }

  Answer call(const std::string& method, const std::string& path, const std::optional<std::string>& body = std::nullopt,
              std::vector<std::string> headers = {"Content-Type: application/json"}) {
    const auto reply = http::testing::request(method, server->url(path), headers, body);
    return Answer{reply.status, reply.body};
  }

  // A skill row of this id and name.
  void addSkill(const std::string& id) {
    model::Skill s{.ID = id, .Name = id, .Enabled = true};
    ASSERT_TRUE(repos.skills->Create(ctx, s));
  }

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
    return n.value_or(-1);
  }

  std::unique_ptr<http::testing::TestServer> server;
};

}  // namespace orbilune::handler::testing
