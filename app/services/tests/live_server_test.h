#pragma once
// The app's providers aimed at a real orbilune-server of the test's own.

#include <gtest/gtest.h>

#include "app/providers/app_providers.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::app {

class LiveServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    // The app's own form of the address: Host is "localhost:<port>".
    const QString url = QStringLiteral("http://localhost:%1").arg(server_.port());
    providers_.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
  }

  orbilune::testing::TempServerDir dir_;
  orbilune::testing::ServerProcess server_{dir_};
  core::AppProviders providers_;
};

}  // namespace orbilune::app
