#pragma once
// What the agents workbench's e2e cases share: a call to the test's server,
// and the window signed in on /agents with every snack bar recorded.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/screens/agents_controller.h"
#include "app/screens/agents_screen.h"
#include "app/services/api_service.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

class LiveAgentsPage : public LiveAppTest {
 protected:

  // The reply's body; null (and a failure) when the call fails.

  // The window on /agents once the roster is in; the session must be held.
  screens::AgentsScreen* openAgents() {
    using namespace std::chrono_literals;
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    window_->router().go("/agents");
    auto* page = qobject_cast<screens::AgentsScreen*>(window_->router().currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(page);
    QObject::connect(host, &widgets::SnackBarHost::shown, page, [this, host](const QString& text) {
      bars_.append({text, host->current() ? host->current()->kind() : widgets::SnackKind::neutral});
      host->dismissCurrent();
    });
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
    return page;
  }

  // Whether n snack bars have been shown.
  bool snacks(int n) {
    using namespace std::chrono_literals;
    return testing::spinUntil([&] { return bars_.size() >= n; }, 20s);
  }

  std::unique_ptr<OrbiluneWindow> window_;
  QList<std::pair<QString, widgets::SnackKind>> bars_;
};

}  // namespace orbilune::app
