#pragma once
// A LiveAppTest with the signed-in window open: the member named in SetUp
// signed in, the server's sandbox in the test's own folder (exports land
// there), the window on the shell's first page, and every snack bar's text
// recorded and dismissed.

#include <QLabel>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/service_providers.h"
#include "app/screens/orbilune_shell.h"
#include "app/services/local_config_service.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

// Clicks the shell's sidebar tab with this label, or fails.
inline void tapShellTab(QWidget* window, const QString& label) {
  for (auto* tab : window->findChildren<screens::SidebarTab*>()) {
    if (tab->label() == label) return QTest::mouseClick(tab, Qt::LeftButton);
  }
  ADD_FAILURE() << "no tab " << label.toStdString();
}

class LiveWindowTest : public LiveAppTest {
 protected:
  explicit LiveWindowTest(QString member = QStringLiteral("ann"), QSize size = {1280, 900})
      : memberName_(std::move(member)), size_(size) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    LiveAppTest::SetUp();
    ASSERT_TRUE(sandbox_.isValid());
    member_ = signIn(memberName_);
    ASSERT_FALSE(member_.workspaceId.isEmpty());
    std::optional<services::ConfigCall<std::monostate>::Outcome> set;
    providers_.read(providers::localConfigServiceProvider).setSandboxDir(sandbox_.path()).then([&](const auto& o) {
      set = o;
    });
    ASSERT_TRUE(testing::spinUntil([&] { return set.has_value(); }, 20s)) << "no answer to the sandbox change";
    ASSERT_TRUE(*set) << set->error().text().toStdString();
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(size_);
    window_->show();
    ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(window_.get());
    ASSERT_TRUE(host);
    QObject::connect(host, &widgets::SnackBarHost::shown, window_.get(), [this, host](const QString& text) {
      bars_ << text;
      host->dismissCurrent();
    });
  }
  void TearDown() override {
    window_.reset();
    LiveAppTest::TearDown();
  }

  // The value of a workspace call, or T{} and a failure.
  template <class T>
  T wait(services::SaaSCall<T> call) {
    using namespace std::chrono_literals;
    std::optional<typename services::SaaSCall<T>::Outcome> got;
    call.then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, 20s)) << "no reply";
    if (!got || !*got) {
      ADD_FAILURE() << (got ? got->error().text().toStdString() : "no reply");
      return T{};
    }
    return **got;
  }
  services::SaaSService& saas() { return providers_.read(providers::saasServiceProvider); }

  // Goes to location and waits for the page there to finish its first load.
  template <class Page>
  Page* open(const QString& location) {
    using namespace std::chrono_literals;
    window_->router().go(location);
    auto* page = qobject_cast<Page*>(window_->router().currentPage());
    EXPECT_TRUE(page) << location.toStdString();
    if (!page) return nullptr;
    EXPECT_TRUE(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }, 20s));
    return page;
  }

  QString memberName_;
  QSize size_;
  QTemporaryDir sandbox_;
  SignedInMember member_;
  std::unique_ptr<OrbiluneWindow> window_;
  QStringList bars_;
};

// Whether a label under root shows text.
inline bool hasLabel(const QWidget* root, const QString& text) {
  for (const QLabel* l : root->findChildren<QLabel*>()) {
    if (l->text() == text) return true;
  }
  return false;
}

}  // namespace orbilune::app
