#pragma once
// A workbench page's world without the server: a scripted one
// (LoopbackFixture), a signed-in workspace, and a window with a snack bar
// host that records and dismisses each bar. Header-only: a test that uses
// it links the screens.

#include <QObject>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/testing/loopback_fixture.h"
#include "app/widgets/app_style.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app::testing {

struct WorkbenchHarness {
  LoopbackFixture server;
  core::AppProviders providers;
  QWidget window;
  widgets::SnackBarHost* snacks = new widgets::SnackBarHost(&window);
  QVBoxLayout* layout = new QVBoxLayout(&window);
  QStringList bars;
  QStringList went;

  // Without a workspace: the session is signed in but has none chosen.
  explicit WorkbenchHarness(bool withWorkspace = true) {
    widgets::applyTheme(core::AppTheme::dark());
    const QString url = server.baseUrl();
    providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url, std::chrono::milliseconds(5000)});
    });
    providers.read(providers::authProvider)
        .setSession({"t", {"u1", "Ann", "ann@x.io"}, {withWorkspace ? "w1" : "", "W", "starter"}});
    QObject::connect(snacks, &widgets::SnackBarHost::shown, &window, [this](const QString& text) {
      bars << text;
      snacks->dismissCurrent();
    });
    window.resize(1100, 800);
  }
  services::SaaSService& saas() { return providers.read(providers::saasServiceProvider); }
  std::function<void(const QString&)> go() {
    return [this](const QString& to) { went << to; };
  }
  int requests(const QByteArray& method) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.method == method ? 1 : 0;
    return n;
  }
  template <class Page>
  Page* show(Page* page) {
    layout->addWidget(page);
    window.show();
    return page;
  }
};

}  // namespace orbilune::app::testing
