#pragma once
// The base of the console's command tests against the real server: the
// grid still, a recording desktop shell, and calls made straight to the
// server as curl would.

#include <gtest/gtest.h>

#include "app/screens/social_ops_screen.h"
#include "app/tests/live_app_test.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"

namespace orbilune::app {

class ConsoleLiveTest : public LiveAppTest {
 protected:
  void SetUp() override {
    LiveAppTest::SetUp();
    screens::ConsoleBackground::setAnimated(false);
    providers_.overrideWith(providers::desktopShellProvider,
                            [](core::ProviderRef&) { return std::make_unique<testing::RecordingDesktopShell>(); });
  }

  services::ApiService& api() { return providers_.read(providers::apiServiceProvider); }
  QString ws(const QString& tail) const { return "/api/saas/workspaces/" + member_.workspaceId + tail; }

  // The reply's data; null (and a failure) when there is none.
  core::Json call(services::ApiCall pending) {
    using namespace std::chrono_literals;
    std::optional<services::ApiCall::Outcome> got;
    pending.then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, 20s)) << "no reply from the server";
    if (!got || !*got) {
      ADD_FAILURE() << (got ? got->error().text().toStdString() : "no reply");
      return nullptr;
    }
    return (*got)->data["data"];
  }

  SignedInMember member_;
};

}  // namespace orbilune::app
