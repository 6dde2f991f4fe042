#pragma once
// A signed-in member's window against the real server: the test's member
// ("ann") signed in, the app's window shown, every snack bar's text kept
// in bars_ (each dismissed as it shows so the next one comes), and
// open<Page>(location) to go somewhere and wait for the page's first load.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

class LiveWindowTest : public LiveAppTest {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    LiveAppTest::SetUp();
    member_ = signIn(QStringLiteral("ann"));
    ASSERT_FALSE(member_.workspaceId.isEmpty());
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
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

  services::SaaSService& saas() { return providers_.read(providers::saasServiceProvider); }

  SignedInMember member_;
  std::unique_ptr<OrbiluneWindow> window_;
  QStringList bars_;
};

}  // namespace orbilune::app
