#include "app/orbilune_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "app/app_router.h"
#include "app/core/app_localizations.h"
#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/core/providers.h"
#include "app/navigation/router.h"
#include "app/desktop/notification_service.h"
#include "app/desktop/shortcut_service.h"
#include "app/desktop/tray_service.h"
#include "app/desktop/window_manager_service.h"
#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"
#include "app/providers/settings_provider.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app {

OrbiluneWindow::OrbiluneWindow(core::AppProviders& providers, QWidget* parent)
    : QMainWindow(parent), providers_(providers), host_(new QStackedWidget) {
  setWindowTitle(QStringLiteral("Orbilune"));
  resize(1200, 800);
  setMinimumSize(800, 600);
  setCentralWidget(host_);
  new widgets::SnackBarHost(this);
  providers_.watch(routerProvider, this, [this] { adopt(); });
  // The settings' value is not used (the locale stays "zh"), but a change
  // of it rebuilds the root.
  connect(&providers_.read(providers::settingsProvider), &core::Notifier::changed, this, [this] { adopt(); });
  // The app-wide hub client lives with the app; nothing connects it yet.
  providers_.read(providers::webSocketServiceProvider);
  adopt();
}

navigation::Router& OrbiluneWindow::router() const { return providers_.read(routerProvider); }

void OrbiluneWindow::adopt() {
  QWidget* next = router().widget();
  if (host_->indexOf(next) < 0) host_->addWidget(next);
  host_->setCurrentWidget(next);
  // The old router deletes its own widget when it goes.
  for (int i = host_->count() - 1; i >= 0; --i) {
    if (QWidget* w = host_->widget(i); w != next) host_->removeWidget(w);
  }
}

namespace {

constexpr std::chrono::milliseconds kScreenshotLoadBound{20000};

// Glyphs checked whatever the shot shows: the persona's save button and
// its saved and reset snacks (a snack comes after the shot, so the walk
// below cannot see it).
constexpr char32_t kKnownGlyphs[] = {U'\U0001F4BE', U'\u2705'};

// The characters beyond ASCII of text that no font the widget draws with
// (its own or a fallback) can show: each would be painted as an empty box.
void collectMissingGlyphs(const QString& text, const QFont& font, std::set<char32_t>& missing) {
  const QFontMetrics metrics(font);
  for (const char32_t c : text.toUcs4()) {
    if (c <= 0x7f || QChar::isSpace(c)) continue;
    // Selectors and joiners draw nothing of their own.
    const QChar::Category kind = QChar::category(c);
    if (kind == QChar::Other_Format || kind == QChar::Mark_NonSpacing) continue;
    if (!metrics.inFontUcs4(c)) missing.insert(c);
  }
}

// False (and a line naming each code point) when the window's texts hold a
// character that would show as an empty box: a shot of it would hide the
// fault from whoever looks.
bool glyphsShown(const QWidget& window, const QString& file) {
  std::set<char32_t> missing;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (const auto* button = qobject_cast<const widgets::ZoButton*>(w)) {
      collectMissingGlyphs(button->label(), w->font(), missing);
    } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
      collectMissingGlyphs(label->text(), w->font(), missing);
    } else if (const auto* plain = qobject_cast<const QAbstractButton*>(w)) {
      collectMissingGlyphs(plain->text(), w->font(), missing);
    }
  }
  for (const char32_t c : kKnownGlyphs) collectMissingGlyphs(QString::fromUcs4(&c, 1), window.font(), missing);
  for (const char32_t c : missing) {
    std::fprintf(stderr, "orbilune_app: %s: no installed font has U+%04X; it would show as an empty box\n",
                 qPrintable(file), unsigned(c));
  }
  return missing.empty();
}

void saveScreenshot(QWidget& window, const QString& file) {
  if (!glyphsShown(window, file)) {
    QCoreApplication::exit(1);
    return;
  }
  QScreen* screen = window.screen();
  QPixmap shot = screen ? screen->grabWindow(window.winId()) : QPixmap();
  if (shot.isNull() || shot.size().isEmpty()) shot = window.grab();
  if (!shot.save(file)) {
    std::fprintf(stderr, "orbilune_app: cannot write %s\n", qPrintable(file));
    QCoreApplication::exit(1);
    return;
  }
  QCoreApplication::quit();
}

// A control that changed state eases into its new look: the shot waits
// until none is mid-way (bounded, so a looping one cannot hold it).
void shootWhenStill(QWidget& window, const QString& file) {
  auto* poll = new QTimer(&window);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, bound = QDeadlineTimer(2000), file] {
    const auto controls = window.findChildren<widgets::ZoControl*>();
    const bool easing = std::any_of(controls.begin(), controls.end(),
                                    [](const widgets::ZoControl* c) { return c->isVisible() && c->animating(); });
    if (easing && !bound.hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    saveScreenshot(window, file);
  });
  poll->start(20);
}

// The app's lines go to stderr as they are, without Qt's decorations.
void bareLine(QtMsgType, const QMessageLogContext&, const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  std::fflush(stderr);
}

// The daily chat logs live beside the program; start-up waits for the
// folder. One that cannot be made (a read-only install) is reported and
// the app comes up anyway.
void initChatLogs(core::AppProviders& providers) {
  QEventLoop wait;
  providers.read(providers::chatLogProvider)
      .initCall()
      ->then([&wait](const services::ChatLogService::Call<bool>::Outcome& made) {
        if (!made) {
          qDebug().noquote() << QStringLiteral("ChatLogService: Failed to create chat logs directory: ") + made.error();
        }
        wait.quit();
      });
  wait.exec();
}

}  // namespace

void useChinese(QCoreApplication& app) {
  QLocale::setDefault(QLocale(core::AppLocalizations::fixedLanguage()));
  auto* qt = new QTranslator(&app);
  if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt);
  } else {
    delete qt;
  }
}

void quitApp(services::BackendRuntimeService& backend) {
  // Stops a server this run started; an adopted one keeps running.
  backend.shutdown();
  QCoreApplication::exit(0);
}

void initPlatform(QWidget& window, services::BackendRuntimeService& backend) {
  desktop::WindowManagerService& windows = desktop::WindowManagerService::instance();
  windows.init(&window);
  desktop::NotificationService::instance().init();
  desktop::TrayService& tray = desktop::TrayService::instance();
  tray.init();
  // The callbacks are set even when the tray failed.
  tray.onShowWindow = [] { desktop::WindowManagerService::instance().showAndFocus(); };
  tray.onQuit = [&backend] { quitApp(backend); };
  // A window hidden with no tray icon could come back only by the hot key.
  windows.canComeBack = [&tray] { return tray.iconShown(); };
  windows.onCloseForGood = [&backend] { quitApp(backend); };
  desktop::ShortcutService& shortcut = desktop::ShortcutService::instance();
  shortcut.init();
  shortcut.onSummon = [] { desktop::WindowManagerService::instance().showAndFocus(); };
}

int runApp(int argc, char** argv) {
  qInstallMessageHandler(bareLine);
  QApplication app(argc, argv);
  // Closing the window hides it to the tray; only "Quit" ends the app.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Orbilune"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.1"));
  widgets::applyTheme(core::AppTheme::dark());

  QCommandLineParser args;
  args.addHelpOption();
  args.addVersionOption();
  QCommandLineOption location(QStringLiteral("location"), QStringLiteral("Go to <path> once the window is up."),
                              QStringLiteral("path"));
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save the window to <file> as shown, then quit."),
                                QStringLiteral("file"));
  QCommandLineOption backendDir(QStringLiteral("backend-dir"),
                                QStringLiteral("Look for the local server program in <dir> instead of beside the app."),
                                QStringLiteral("dir"));
  QCommandLineOption port(QStringLiteral("port"),
                          QStringLiteral("Adopt the local server already running on <port> instead of 8080; never start one."),
                          QStringLiteral("port"));
  QCommandLineOption sessionFile(
      QStringLiteral("session-token-file"),
      QStringLiteral("Start with the sign-in token held in <file>, which the launch restores."), QStringLiteral("file"));
  QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Open the window at <width>x<height>."),
                          QStringLiteral("size"));
  args.addOption(location);
  args.addOption(backendDir);
  args.addOption(screenshot);
  args.addOption(port);
  args.addOption(sessionFile);
  args.addOption(size);
  args.process(app);
  useChinese(app);

  quint16 serverPort = 0;
  if (args.isSet(port)) {
    bool number = false;
    const uint value = args.value(port).toUInt(&number);
    if (!number || value == 0 || value > 65535) {
      std::fprintf(stderr, "orbilune_app: --port wants a port number from 1 to 65535, not \"%s\"\n",
                   qPrintable(args.value(port)));
      return 2;
    }
    serverPort = static_cast<quint16>(value);
  }

  core::AppProviders providers;
  initChatLogs(providers);
  if (args.isSet(backendDir) || serverPort) {
    providers.overrideWith(providers::backendRuntimeOptionsProvider,
                           [dir = args.value(backendDir), serverPort](core::ProviderRef&) {
                             auto options = std::make_unique<services::BackendRuntimeOptions>();
                             options->appDir = dir;
                             // The server listens where its own settings say, so
                             // one on another port is adopted, never started.
                             if (serverPort) {
                               options->port = serverPort;
                               options->adoptOnly = true;
                             }
                             return options;
                           });
  }
  if (serverPort) {
    providers.overrideWith(providers::apiOptionsProvider, [serverPort](core::ProviderRef&) {
      auto options = std::make_unique<services::ApiOptions>();
      options->baseUrl = QStringLiteral("http://localhost:%1").arg(serverPort);
      return options;
    });
  }
  if (args.isSet(sessionFile)) {
    // From a file, not the command line, where other users could read it.
    QFile f(args.value(sessionFile));
    if (f.open(QIODevice::ReadOnly)) {
      providers.read(providers::authProvider).setToken(QString::fromUtf8(f.readAll()).trimmed());
    }
  }
  // Adopt or start the local server while the first screens show; they
  // follow it through the provider.
  services::BackendRuntimeService& backend = providers.read(providers::backendRuntimeProvider);
  backend.initialize().then([&backend](const services::BackendStart::Outcome& ready) {
    if (!ready || !*ready) qDebug().noquote() << QStringLiteral("[BackendRuntimeService] ") + backend.state().message;
  });
  OrbiluneWindow window(providers);
  initPlatform(window, backend);
  if (args.isSet(size)) {
    const QStringList wh = args.value(size).split('x');
    if (wh.size() == 2) {
      window.resize(wh[0].toInt(), wh[1].toInt());
      // Centred again for its new size, so a window as large as the screen
      // lies on it whole.
      if (QScreen* screen = window.screen()) desktop::centreOn(window, *screen);
    }
  }
  if (args.isSet(location) && args.isSet(sessionFile)) {
    // The location waits for the router of the restored session.
    QObject* once = new QObject(&window);
    providers.watch(routerProvider, once, [&providers, once, &window, to = args.value(location)] {
      if (!providers.read(providers::authProvider).state().hasWorkspace()) return;
      window.router().go(to);
      once->deleteLater();
    });
  } else if (args.isSet(location)) {
    window.router().go(args.value(location));
  }
  if (args.isSet(screenshot)) {
    // The shot waits for the local server's first outcome, which the first
    // pages show, then for the page at the asked location to raise "loaded"
    // (the router is made again when a session is restored, so each turn
    // looks at the router of the moment). A page that never loads is shot
    // after the bound, with a line saying so.
    const QString wanted = QUrl(args.value(location)).path();
    // A restored session may make the router anew after the location was
    // reached (the launch page leads on to its own next page), so the shot
    // goes back to its location a few times while it waits.
    const bool followSession = args.isSet(location) && args.isSet(sessionFile);
    backend.initialize().then(core::Guard(&window), [&window, &providers, wanted, followSession, to = args.value(location),
                                                     file = args.value(screenshot)](const auto&) {
      auto* poll = new QTimer(&window);
      auto* waited = new QElapsedTimer;
      auto* returns = new int(0);
      waited->start();
      QObject::connect(poll, &QTimer::timeout, &window, [&window, &providers, poll, waited, returns, wanted,
                                                         followSession, to, file] {
        navigation::Router& router = window.router();
        QWidget* page = router.currentPage();
        const bool there = wanted.isEmpty() || QUrl(router.location()).path() == wanted;
        if (!there && followSession && *returns < 5 &&
            providers.read(providers::authProvider).state().hasWorkspace()) {
          ++*returns;
          router.go(to);
          return;
        }
        const bool loaded = page && there && widgets::PageLoad::of(page)->isLoaded();
        if (!loaded && waited->elapsed() < kScreenshotLoadBound.count()) return;
        if (!loaded) std::fprintf(stderr, "orbilune_app: %s did not raise loaded; shot anyway\n", qPrintable(file));
        poll->stop();
        delete waited;
        delete returns;
        // A loaded page's rows reach the scroll areas through posted
        // layout requests, each of which may post the next (a row's size
        // changes its column's, which resizes the scrolled widget): they
        // are flushed before the shot, or the rows are shot squeezed into
        // the size the page had while it loaded.
        for (int turn = 0; turn < 8; ++turn) {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          QCoreApplication::processEvents();
        }
        shootWhenStill(window, file);
      });
      poll->start(20);
    });
  }
  const int code = app.exec();
  // The server this run started closes its database on the way out.
  backend.shutdown();
  return code;
}

}  // namespace orbilune::app
