/*
 * Opens one signed-in window per test and gives derived tests typed access to its live pages.
 * SetUp goes in a fixed order: base fixture, member, path recorder, window, snack bar hook. The
 * waiting helpers give up after 20 seconds, so a stuck page fails the test instead of hanging it.
 * paths_ and bars_ keep growing through a test, so a count taken after a step includes what came
 * before it.
 */
#pragma once
// A workbench page in the running window against the real orbilune-server,
// in a zone eight hours from UTC: a member signed in, every request's path
// recorded, each snack bar's text recorded and dismissed; helpers to open a
// page once loaded, wait on a workspace call, press a preset chip and count
// requests.

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

class LiveWorkbench : public LiveAppTest {
 protected:
  // Set in the constructor because gtest builds the fixture before it runs SetUp.
  LiveWorkbench() { timeZone_ = "Asia/Shanghai"; }

  void SetUp() override {
    LiveAppTest::SetUp();
    member_ = signIn(QStringLiteral("ann"));
    ASSERT_FALSE(member_.workspaceId.isEmpty());
    // Added after signIn, so registration and sign-in stay out of paths_, and before the window,
    // so its first loads are in.
    providers_.read(providers::apiServiceProvider).addInterceptor(std::make_unique<PathRecorder>(&paths_));
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, std::chrono::seconds(20)));
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(window_.get());
    ASSERT_TRUE(host);
    QObject::connect(host, &widgets::SnackBarHost::shown, window_.get(), [this, host](const QString& text) {
      bars_ << text;
      host->dismissCurrent();
    });
  }
  void TearDown() override {
    // The window uses providers_, and no page may start new chat writes while the base drains the
    // chat files.
    window_.reset();
    LiveAppTest::TearDown();
  }

  // Null when another type of page is current; a load that times out fails the test but still
  // returns the page.
  template <class Page>
  Page* open(const QString& location) {
    window_->router().go(location);
    auto* page = qobject_cast<Page*>(window_->router().currentPage());
    EXPECT_TRUE(page) << location.toStdString();
    if (!page) return nullptr;
    EXPECT_TRUE(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }, std::chrono::seconds(20)));
    return page;
  }

  template <class T>
  T wait(services::SaaSCall<T> call) {
    std::optional<typename services::SaaSCall<T>::Outcome> got;
    call.then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
    if (!got || !*got) {
      ADD_FAILURE() << (got ? got->error().text().toStdString() : "no reply");
      return T{};
    }
    return **got;
  }
  services::SaaSService& saas() { return providers_.read(providers::saasServiceProvider); }

  static void pressChip(QWidget* dialog, const QString& label) {
    for (auto* chip : dialog->findChildren<QPushButton*>("presetChip")) {
      if (chip->text() == label) return chip->click();
    }
    ADD_FAILURE() << "no chip " << label.toStdString();
  }
  // QPointer turns null when the dialog is deleted, so hidden and deleted both count as closed.
  template <class D>
  static bool closed(const QPointer<D>& dialog) {
    return testing::spinUntil([&] { return !dialog || !dialog->isVisible(); }, std::chrono::seconds(20));
  }
  // Recorded paths have no query: "/items" counts "/api/items?page=2" too.
  int requestsTo(const QString& tail) const {
    return static_cast<int>(std::count_if(paths_.begin(), paths_.end(), [&](const QString& p) { return p.endsWith(tail); }));
  }

  SignedInMember member_;
  std::unique_ptr<OrbiluneWindow> window_;
  QStringList bars_;
  QStringList paths_;
};

}  // namespace orbilune::app
