/*
 * Constructing RealRoutes opens and migrates a database in a temporary directory, builds a
 * provider slot, wires the components over both, installs the frame, registers the table's routes
 * and starts a test server. Tests then send requests to url(path) or inspect router().
 */
#pragma once
// A route table (the server's, or one a test made from it) as the server
// builds it, over components wired on a migrated database and a provider
// (so that the settings routes exist), served on a loopback port.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cmd/server/http_frame.h"
#include "cmd/server/provider_slot.h"
#include "cmd/server/routes.h"
#include "cmd/server/wiring.h"
#include "internal/repository/schema.h"
#include "pkg/platform/env.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::server {

inline platform::Logger quietLogger() {
  // The file is opened on the first call and shared by the loggers made here afterwards.
  static std::FILE* sink = std::tmpfile();
  return platform::Logger(std::make_shared<platform::LogSink>(sink));
}

class RealRoutes {
 public:
  explicit RealRoutes(bool remotePeers, const RouteTable& table = routeTable()) {
    auto db = repository::openDB((dir_.path() / "orbilune.db").string());
    EXPECT_TRUE(db) << db.error().message();
    // Without a database the constructor stops here with a recorded failure and no server, and
    // url() needs one.
    if (!db) return;
    db_ = *db;
    EXPECT_TRUE(repository::autoMigrate(*db_));
    auto slot = makeProviderSlot({.provider = "custom", .base_url = "http://127.0.0.1:1/chat"}, quietLogger(),
                                 llm::FactoryEnvironment::of(platform::processEnv()));
    EXPECT_TRUE(slot) << slot.error().message();
    auto env = std::make_shared<platform::FakeEnv>();
    // The clocks are the real ones; the temporary directory is moved inside the fixture's own.
    env->setWall(platform::systemClock()).setSteady(platform::steadyClock()).setTempDir(dir_.path());
    components_.emplace(wireComponents(
        {.config = cfg_, .logger = quietLogger(), .database = db_, .provider = slot ? *slot : nullptr, .env = env}));
    FrameSettings frame;
    frame.version = "1.0.0";
    frame.host = "0.0.0.0";  // listening for other machines
    installHttpFrame(router_, frame, quietLogger());
    registerRoutes(router_, handler::Services(cfg_, *components_, quietLogger()), table);
    platform::http::ServerOptions options;
    // The hook calls each peer remote whatever its address, so a loopback request is treated as
    // one from another machine.
    if (remotePeers) options.peerIsLocal = [](std::string_view) { return false; };
    server_.emplace(router_, options);
  }
  ~RealRoutes() {
    // The server goes first because its routes use the components, which in turn hold the
    // database.
    server_.reset();
    components_.reset();
    db_.reset();
  }
  std::string url(const std::string& path) const { return server_->url(path); }
  const platform::http::Router& router() const { return router_; }

 private:
  // Declared first and so destroyed last, after the database inside it has been released.
  orbilune::testing::TempDir dir_;
  config::Config cfg_;
  std::shared_ptr<platform::orm::Db> db_;
  std::optional<Components> components_;
  platform::http::Router router_;
  std::optional<platform::http::testing::TestServer> server_;
};

}  // namespace orbilune::server
