// Click to first paint: how long the Settings page takes from the moment it
// is asked for until its first frame is painted, beside the shell's plain
// page switch (a stand-in page) measured the same way in the same run.
// Offscreen, against a loopback port that refuses, so no reply ever arrives
// before the frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/core/app_theme.h"
#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/screens/settings_screen.h"
#include "app/screens/stand_in_screen.h"

using namespace orbilune::app;

namespace {

// Stops the clock at the page's first paint.
class FirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

double once(QWidget& window, QVBoxLayout& layout, const std::function<QWidget*()>& make) {
  QElapsedTimer clock;
  clock.start();
  QWidget* page = make();
  FirstPaint watch;
  page->installEventFilter(&watch);
  layout.addWidget(page);
  page->show();
  window.update();
  while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  page->removeEventFilter(&watch);
  layout.removeWidget(page);
  delete page;
  QCoreApplication::processEvents();
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  core::AppTheme::dark().apply();
  // A port that was free a moment ago: calls fail at once, never answer.
  quint16 port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  core::AppProviders providers;
  providers.overrideWith(providers::apiOptionsProvider, [port](core::ProviderRef&) {
    return std::make_unique<services::ApiOptions>(
        services::ApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(port), std::chrono::milliseconds(2000)});
  });
  QWidget window;
  window.resize(1280, 860);
  auto* layout = new QVBoxLayout(&window);
  window.show();
  QCoreApplication::processEvents();

  constexpr int kRuns = 15;
  std::vector<double> settings, plain;
  auto go = [](const QString&) {};
  // The first of each warms fonts and styles; it is kept apart.
  const double firstSettings = once(window, *layout, [&] { return new screens::SettingsScreen(providers, go); });
  const double firstPlain = once(window, *layout, [] { return new screens::StandInScreen(QStringLiteral("DashboardScreen")); });
  for (int i = 0; i < kRuns; ++i) {
    settings.push_back(once(window, *layout, [&] { return new screens::SettingsScreen(providers, go); }));
    plain.push_back(once(window, *layout, [] { return new screens::StandInScreen(QStringLiteral("DashboardScreen")); }));
  }
  std::printf("app_settings_open: click to first paint, median of %d (first run)\n", kRuns);
  std::printf("  shell plain page switch (reference): %7.2f ms  (%.2f)\n", median(plain), firstPlain);
  std::printf("  settings page                      : %7.2f ms  (%.2f)   goal < 50 ms\n", median(settings), firstSettings);
  return 0;
}
