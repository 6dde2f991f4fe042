#pragma once
// The app's providers aimed at a real orbilune-server of the test's own.
// The server reaches nothing outside the machine: every outside endpoint
// (model vendors, gateway, market, web search, hotspot site, local model
// server) is a dead-end port. The test and its server run in timeZone_
// (set it before calling SetUp), local times following it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/providers/app_providers.h"
#include "app/testing/scoped_time_zone.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::app {

class LiveServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tz_.emplace(QByteArray::fromStdString(timeZone_));
    server_.options().env["TZ"] = timeZone_;
    ASSERT_TRUE(server_.start());
    // The app's own form of the address: Host is "localhost:<port>".
    const QString url = QStringLiteral("http://localhost:%1").arg(server_.port());
    providers_.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
  }

  // The server again with config.yaml made from yaml, on the same
  // endpoints and time zone.
  ::testing::AssertionResult restartWith(const std::string& yaml) {
    server_.stop();
    dir_.setConfigYaml(yaml);
    return server_.start();
  }

  static orbilune::testing::ServerOptions deadEndOptions(const orbilune::testing::DeadEndPort& port) {
    orbilune::testing::ServerOptions options;
    orbilune::testing::useEveryEndpoint(options, port.url());
    return options;
  }

  std::string timeZone_ = "UTC";
  std::optional<testing::ScopedTimeZone> tz_;
  orbilune::testing::DeadEndPort deadEnd_;
  orbilune::testing::TempServerDir dir_;
  orbilune::testing::ServerProcess server_{dir_, deadEndOptions(deadEnd_)};
  core::AppProviders providers_;
};

}  // namespace orbilune::app
