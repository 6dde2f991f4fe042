#pragma once
// What the workspace e2e tests share: a started server with the owner of
// ws-1 signed in (with the harness's FakeChatVendor listed first when the
// model is a fake), and the readers of the JSON answers.
//
//   SignedInServer s;
//   ASSERT_TRUE(s.started);
//   const json d = data(s.get("billing"));

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/fake_chat_vendor.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {

// The answer's body as JSON (discarded when it is not JSON).
inline nlohmann::json body(const ProbeReply& r) { return nlohmann::json::parse(r.body, nullptr, false); }

// The answer's "data"; a failure when it has none.
inline nlohmann::json data(const ProbeReply& r) {
  const nlohmann::json j = body(r);
  EXPECT_TRUE(j.is_object() && j.contains("data")) << r.status << " " << r.body;
  return j.is_object() ? j.value("data", nlohmann::json()) : nlohmann::json();
}

// The answer's "error" text, or its whole body when it is not a JSON object.
inline std::string errorOf(const ProbeReply& r) {
  const nlohmann::json j = body(r);
  return j.is_object() ? j.value("error", std::string("<no error key>")) : r.body;
}

// The body of an error answer with this text.
inline std::string errorBody(const std::string& text) { return nlohmann::json{{"error", text}}.dump(); }

// A gateway on a closed loopback port, so nothing leaves the machine.
inline constexpr const char* kDeadGateway = "http://127.0.0.1:9/gateway";

inline ServerOptions deadGatewayOptions() {
  ServerOptions options;
  useEndpoint(options, platform::Endpoint::OrbiluneGateway, kDeadGateway);
  return options;
}

// A started server with the owner of ws-1 signed in; installMigrations
// false leaves the server to make its tables from what it carries.
class SignedInServer {
 public:
  explicit SignedInServer(std::string extraYaml = "", ServerOptions options = {}, bool installMigrations = true)
      : dir_(std::move(extraYaml)) {
    if (installMigrations) dir_.installMigrations();
    server_.emplace(dir_, std::move(options));
    started = server_->start();
    if (!started) return;
    seed_.emplace(dbFile());
    owner = seedSignedInMember(*seed_, {});
  }

  std::filesystem::path dbFile() const { return dir_.cfgDir() / "orbilune.db"; }
  // The server's working directory, where relative paths in its settings lead.
  const std::filesystem::path& root() const { return dir_.root(); }
  // Writes content at <root>/<relative>, creating directories.
  std::filesystem::path writeFile(const std::filesystem::path& relative, std::string_view content) {
    return dir_.writeFile(relative, content);
  }
  DbSeed& seed() { return *seed_; }
  HttpProbe probe() const { return server_->probe(); }
  const ServerProcess& process() const { return *server_; }
  std::string baseUrl() const { return server_->baseUrl(); }
  int stop() { return server_->stop(); }

  static std::string path(const std::string& workspace, const std::string& rest) {
    return "/api/saas/workspaces/" + workspace + "/" + rest;
  }
  // Requests on ws-1 as its owner.
  ProbeReply get(const std::string& rest) const { return probe().get(path("ws-1", rest), bearer(owner.token)); }
  ProbeReply post(const std::string& rest, const std::string& body) const {
    return probe().post(path("ws-1", rest), body, bearer(owner.token));
  }
  ProbeReply patch(const std::string& rest, const std::string& body) const {
    return probe().patch(path("ws-1", rest), body, bearer(owner.token));
  }

  // The first value of a query's first column (a COUNT(*), say).
  int64_t count(const std::string& sql) const { return std::stoll(DbView(dbFile()).column(sql).at(0)); }
  std::vector<std::string> column(const std::string& sql) const { return DbView(dbFile()).column(sql); }

  ::testing::AssertionResult started = ::testing::AssertionFailure();
  SeededMember owner;

 private:
  TempServerDir dir_;
  std::optional<ServerProcess> server_;
  std::optional<DbSeed> seed_;
};

}  // namespace orbilune::testing
