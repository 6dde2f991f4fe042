#pragma once
// A fresh SQLite file with the automatic schema for a handler test (the
// harness's MigratedDb), and an in-process server over the routes the test
// registers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/config/config.h"
#include "internal/repository/repositories.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/migrated_db.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::handler::testing {

class HandlerDbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db) << "no database"; }

  platform::http::testing::Reply call(const std::string& method, const std::string& target,
                                      const std::string& body = "",
                                      const std::string& contentType = "application/json") {
    if (!server_) server_ = std::make_unique<platform::http::testing::TestServer>(router);
    return platform::http::testing::request(method, server_->url(target), {"Content-Type: " + contentType},
                                            method == "GET" || method == "DELETE" ? std::nullopt
                                                                                  : std::optional<std::string>(body));
  }

  const platform::Context ctx = platform::Context::Background();
  const config::Config cfg = config::Default();
  // Files of the test's own; the database has a directory of its own.
  orbilune::testing::TempDir dir;
  orbilune::testing::MigratedDb store;
  std::shared_ptr<platform::orm::Db> db = store.db;
  repository::Repositories repos = store.repos;
  // Routes go in before the first call starts the server.
  platform::http::Router router;

 private:
  std::unique_ptr<platform::http::testing::TestServer> server_;
};

}  // namespace orbilune::handler::testing
