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

  QString ws(const QString& tail) const { return "/api/saas/workspaces/" + member_.workspaceId + tail; }

  // The reply's data; null (and a failure) when there is none.

  SignedInMember member_;
};

}  // namespace orbilune::app
