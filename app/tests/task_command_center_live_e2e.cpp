// The task command centre in the signed-in window against the real server:
// it is the first page after sign-in and the page of every view but trends
// and data, the shell's 运营台 tab opens it, and neither its button nor
// its composer sends or keeps anything.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/shell_status_controller.h"
#include "app/screens/task_command_center_screen.h"
#include "app/tests/live_window_test.h"
#include "app/testing/wait.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

class LiveTaskCommandCenter : public LiveAppTest {
 protected:
  screens::TaskCommandCenterScreen* page() {
    return qobject_cast<screens::TaskCommandCenterScreen*>(window_->router().currentPage());
  }

  std::unique_ptr<OrbiluneWindow> window_;
};

TEST_F(LiveTaskCommandCenter, SignInLandsOnItAndItSendsAndKeepsNothing) {
  signIn("cc");
  window_ = std::make_unique<OrbiluneWindow>(providers_);
  window_->show();
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops" && page(); }, 20s))
      << "the signed-in window never reached the task command centre";
  // Whatever the shell reads at start-up has come back before counting.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !providers_.read(screens::shellWorkspaceStatusProvider).state().isLoading(); }, 20s))
      << "the shell's workspace status never loaded";
  testing::settle();

  QStringList requests;
  providers_.read(providers::apiServiceProvider).addInterceptor(std::make_unique<PathRecorder>(&requests));
  QPlainTextEdit* composer = page()->composer();
  const QString prefilled = composer->toPlainText();
  composer->setPlainText("只在这里改过");
  QTest::mouseClick(page()->findChild<widgets::ZoButton*>("ccSendButton"), Qt::LeftButton);
  testing::settle();
  EXPECT_EQ(requests, QStringList{});
  EXPECT_EQ(composer->toPlainText(), "只在这里改过");

  // Away and back by the tab: a new page, the edit gone.
  window_->router().go("/settings");
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/settings"; }, 10s));
  tapShellTab(window_.get(), "运营台");
  ASSERT_TRUE(testing::spinUntil([&] { return page() != nullptr; }, 10s)) << "运营台 did not open the page";
  EXPECT_EQ(window_->router().location(), "/social-ops");
  EXPECT_EQ(page()->composer()->toPlainText(), prefilled);

  window_->router().go("/social-ops?view=foo");
  ASSERT_TRUE(testing::spinUntil([&] { return page() && page()->location() == "/social-ops?view=foo"; }, 10s))
      << "an unknown view did not show the page";
}

}  // namespace
}  // namespace orbilune::app
