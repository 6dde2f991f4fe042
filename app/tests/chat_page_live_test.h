#pragma once
// The project chat page in the running window against the real
// orbilune-server: a member signed in, the chat's files in the test's
// folder, the desktop shell recorded, every snack bar recorded (and
// dismissed), projects made through the server's route, and the page opened
// by its location and waited for.

#include <QUrl>

#include <memory>
#include <string>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/screens/project_chat_controller.h"
#include "app/screens/project_chat_screen.h"
#include "app/screens/project_chat_state.h"
#include "app/testing/chat_files.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"
#include "app/tests/live_app_test.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

class ChatPageLiveTest : public LiveAppTest {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    LiveAppTest::SetUp();
    if (HasFatalFailure()) return;
    testing::keepChatFilesIn(providers_, data_.path());
    providers_.overrideWith(providers::desktopShellProvider, [this](core::ProviderRef&) {
      auto s = std::make_unique<testing::RecordingDesktopShell>();
      shell_ = s.get();
      return s;
    });
    member_ = signIn("ann");
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1400, 900);
    window_->show();
    ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    auto* host = widgets::SnackBarHost::of(window_.get());
    ASSERT_TRUE(host);
    QObject::connect(host, &widgets::SnackBarHost::shown, window_.get(), [this, host](const QString& text) {
      bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
      host->dismissCurrent();
    });
  }
  void TearDown() override {
    window_.reset();
    testing::settle();
    EXPECT_TRUE(testing::drainChatFiles(providers_)) << "the chat files never settled";
    LiveAppTest::TearDown();
  }

  // The body of a call that succeeded; null (and a failure) otherwise.
  // A new project's id (POST /projects).
  QString makeProject(const char* name = "周报项目") {
    const core::Json made = call(api().post("/projects", core::Json{{"name", name}}));
    const core::Json& p = made.contains("data") ? made["data"] : made;
    return QString::fromStdString(p.value("id", std::string()));
  }
  // The page at /chat/<id>, once its loads have ended and its room is joined.
  screens::ProjectChatScreen* open(const QString& projectId) {
    using namespace std::chrono_literals;
    window_->router().go(QStringLiteral("/chat/") + QString::fromLatin1(QUrl::toPercentEncoding(projectId)));
    auto* page = qobject_cast<screens::ProjectChatScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page) << "no chat page";
    if (!page) return nullptr;
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return loaded; }, 20s)) << "the page's loads never ended";
    EXPECT_TRUE(testing::spinUntil([&] { return page->controller().chat().ready(); }, 20s)) << "no room";
    return page;
  }

  SignedInMember member_;
  testing::RecordingDesktopShell* shell_ = nullptr;
  std::unique_ptr<OrbiluneWindow> window_;
  QList<QPair<QString, widgets::SnackKind>> bars_;
};

}  // namespace orbilune::app
