// Every landed screen as a screen reader meets it: the window's QAccessible
// tree walked from the top (offscreen), on the launch page, sign-in, the
// shell on each tab, the brand and content plan pages, the agents workbench, settings, chat
// history, the skill market and the soul market. Every control a person can press has a role,
// a name and a press action; the sidebar's current tab is selected; the
// settings switch has its state; each labelled field is named by its label. The API points at a closed
// port, so no call reaches a server.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include "app/app_router.h"
#include "app/core/providers.h"
#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/screens/agent_import_screen.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/social_ops_screen.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/chat_files.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/zo_control.h"

using namespace orbilune::app;
using namespace std::chrono_literals;

namespace {

quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

const std::set<QAccessible::Role> kPressable{QAccessible::Button, QAccessible::CheckBox, QAccessible::PageTab,
                                             QAccessible::RadioButton};

// The interfaces below `a` that are shown, depth first.
void walk(QAccessibleInterface* a, std::vector<QAccessibleInterface*>& out, int depth = 0) {
  if (!a || depth > 64 || a->state().invisible) return;
  out.push_back(a);
  for (int i = 0; i < a->childCount(); ++i) walk(a->child(i), out, depth + 1);
}

bool hasPressAction(QAccessibleInterface* a) {
  QAccessibleActionInterface* act = a->actionInterface();
  if (!act) return false;
  const QStringList names = act->actionNames();
  return names.contains(QAccessibleActionInterface::pressAction()) ||
         names.contains(QAccessibleActionInterface::toggleAction());
}

// A widget a person presses with the mouse: a painted control of the kit, or
// any widget with the hand cursor that holds no control of its own (a row
// around a check box is pressed through the box).
bool pressedByMouse(QWidget* w) {
  if (qobject_cast<widgets::ZoControl*>(w) || qobject_cast<QAbstractButton*>(w)) return true;
  if (w->cursor().shape() != Qt::PointingHandCursor || qobject_cast<QLabel*>(w)) return false;
  for (QWidget* child : w->findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(child) || qobject_cast<widgets::ZoControl*>(child)) return false;
  }
  return true;
}

QString describe(QWidget* w) {
  return QString("%1 '%2'").arg(w->metaObject()->className(), w->objectName());
}

}  // namespace

class AccessibilityWalkTest : public QObject {
  Q_OBJECT

  QTemporaryDir data_;
  std::unique_ptr<core::AppProviders> providers_;
  std::unique_ptr<OrbiluneWindow> window_;

  navigation::Router& router() { return window_->router(); }

  // Checks the window as it is now; `where` names the screen in failures.
  void checkScreen(const QString& where) {
    testing::settle();
    std::vector<QAccessibleInterface*> tree;
    walk(QAccessible::queryAccessibleInterface(window_.get()), tree);
    QVERIFY2(tree.size() > 3, qPrintable(where));
    std::set<QObject*> reached;
    for (QAccessibleInterface* a : tree) {
      reached.insert(a->object());
      if (!kPressable.count(a->role())) continue;
      const QString what = where + ": " + (a->object() ? describe(static_cast<QWidget*>(a->object())) : "?");
      QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what + " has no name"));
      QVERIFY2(hasPressAction(a), qPrintable(what + " has no press action"));
    }
    // Every control a person presses shows up in the tree as one.
    for (QWidget* w : window_->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(window_.get()) || !pressedByMouse(w)) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY2(a && kPressable.count(a->role()), qPrintable(where + ": " + describe(w) + " has no role"));
      QVERIFY2(reached.count(w), qPrintable(where + ": " + describe(w) + " is not in the tree"));
      QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where + ": " + describe(w) + " no name"));
      QVERIFY2(hasPressAction(a), qPrintable(where + ": " + describe(w) + " no action"));
      // A field's own marks are reached with their field.
      if (qobject_cast<QLineEdit*>(w->parentWidget())) continue;
      QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(where + ": " + describe(w) + " not reached by Tab"));
    }
    // A field with a label above it is named by that label.
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      QWidget* field = label->buddy();
      if (!field || !field->isVisibleTo(window_.get())) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
      QCOMPARE(a->text(QAccessible::Name), label->text());
    }
  }

 private slots:
  void initTestCase() { qputenv("XDG_DATA_HOME", data_.path().toUtf8()); }
  void init() {
    providers_ = std::make_unique<core::AppProviders>();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    providers_->overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    testing::keepChatFilesIn(*providers_, data_.path());
    window_ = std::make_unique<OrbiluneWindow>(*providers_);
    window_->resize(1280, 800);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    window_.reset();
    testing::settle();
    providers_.reset();
  }

  void launchAndSignInScreens() {
    QCOMPARE(router().location(), QString("/launch"));
    checkScreen("launch");
    router().go("/welcome");
    checkScreen("sign-in");
    // The sign-in fields by their captions.
    auto* email = window_->findChild<QLineEdit*>("emailField");
    auto* password = window_->findChild<QLineEdit*>("passwordField");
    QVERIFY(email && password);
    QCOMPARE(QAccessible::queryAccessibleInterface(email)->text(QAccessible::Name), QString("官网账号"));
    QCOMPARE(QAccessible::queryAccessibleInterface(password)->text(QAccessible::Name), QString("密码"));
  }

  void theShellOnEachTabSettingsAndChatHistory() {
    navigation::Router* old = &router();
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w1", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
    for (const screens::ShellTab& tab : screens::shellTabs()) {
      router().go(tab.route);
      checkScreen(tab.route);
      // The current tab says so; the others do not.
      auto* shell = qobject_cast<screens::OrbiluneShell*>(router().currentShell());
      if (!shell) continue;  // a full-window page (settings)
      int selected = 0;
      for (auto* t : shell->findChildren<screens::SidebarTab*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
        QCOMPARE(a->role(), QAccessible::PageTab);
        QCOMPARE(bool(a->state().selected), t->selected());
        selected += t->selected();
      }
      QCOMPARE(selected, 1);
    }

    // The workbench pages, once their first load has ended.
    for (const char* route : {"/brands", "/content-plans", "/content-assets", "/leads", "/connector", "/delivery-report",
                              "/dashboard", "/agents", "/playbooks", "/video-tasks", "/video-tasks/j1", "/billing",
                              "/model-gateway", "/soul-market"}) {
      router().go(QString::fromLatin1(route));
      QWidget* page = router().currentPage();
      QVERIFY(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }));
      checkScreen(QString::fromLatin1(route));
    }

    router().go("/settings");
    checkScreen("settings");
    auto* sw = window_->findChild<QWidget*>("switch");
    QVERIFY(sw);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sw);
    QCOMPARE(a->role(), QAccessible::CheckBox);
    QCOMPARE(a->text(QAccessible::Name), QString("启用动画"));
    const bool before = a->state().checked;
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    testing::settle();
    sw = window_->findChild<QWidget*>("switch");
    QCOMPARE(bool(QAccessible::queryAccessibleInterface(sw)->state().checked), !before);

    router().go("/chat-history/p1");
    checkScreen("chat history");

    // The market with its loads failed: chips, search and retry.
    router().go("/market");
    QVERIFY(testing::spinUntil([&] { return window_->findChild<QWidget*>("marketError") &&
                                            window_->findChild<QWidget*>("marketError")->isVisible(); }, 10s));
    checkScreen("market");
    auto* chip = window_->findChild<QWidget*>("marketChip_local");
    QVERIFY(chip);
    QAccessibleInterface* c = QAccessible::queryAccessibleInterface(chip);
    QCOMPARE(c->role(), QAccessible::PageTab);
    QCOMPARE(c->text(QAccessible::Name), QString("本地技能"));
    QVERIFY(c->state().selected);
  }

  // The project chat with its loads failed (no server).
  void theProjectChatPage() {
    navigation::Router* old = &router();
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w1", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
    router().go("/chat/p1");
    bool loaded = false;
    widgets::whenLoaded(router().currentPage(), router().currentPage(), [&] { loaded = true; });
    QVERIFY2(testing::spinUntil([&] { return loaded; }, 10s), "the chat page never loaded");
    checkScreen("project chat");
  }

  // A full page pushed over the shell, with one card opened.
  void theAgentImportPage() {
    navigation::Router* old = &router();
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w1", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
    router().go("/agents");
    auto* page = new screens::AgentImportScreen(*providers_, {});
    bool loaded = false;
    widgets::whenLoaded(page, page, [&] { loaded = true; });
    appNavigation(*providers_).push(page, {});
    QVERIFY(testing::spinUntil([&] { return loaded; }));
    page->findChild<screens::AgentImportCard*>()->setExpanded(true);
    checkScreen("agent import");
  }

  // The console with its body (a server that answers with empty lists):
  // its view tabs are tabs, the current one selected.
  void theSocialOpsConsoleAndItsViewTabs() {
    testing::LoopbackFixture server;
    server.reply(200, "OK", "{}");
    window_.reset();
    testing::settle();
    providers_ = std::make_unique<core::AppProviders>();
    const QString url = server.baseUrl();
    providers_->overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    screens::ConsoleBackground::setAnimated(false);
    window_ = std::make_unique<OrbiluneWindow>(*providers_);
    window_->resize(1280, 800);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    navigation::Router* old = &router();
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w1", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
    router().go("/social-ops?view=data");
    auto* console = qobject_cast<screens::SocialOpsScreen*>(router().currentPage());
    QVERIFY(console);
    bool loaded = false;
    widgets::whenLoaded(console, console, [&] { loaded = true; });
    QVERIFY(testing::spinUntil([&] { return loaded && console->shownLayer() == 2; }));
    QVERIFY(testing::spinUntil([&] { return console->controller().state().activeView == screens::OpsView::data; }));
    testing::settle();
    checkScreen("social ops console");
    QStringList selected;
    for (QWidget* tab : console->findChildren<QWidget*>("opsViewTab")) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tab);
      QCOMPARE(a->role(), QAccessible::PageTab);
      if (a->state().selected) selected << a->text(QAccessible::Name);
    }
    QCOMPARE(selected, QStringList{"数据台"});

    // Its command view, as the console draws it before the router moves on:
    // session tiles and preset buttons are buttons.
    console->controller().syncViewFromLocation("/social-ops");
    QVERIFY(testing::spinUntil([&] { return console->controller().state().activeView == screens::OpsView::command; }));
    QVERIFY(!console->findChildren<QWidget*>("opsChatSessionTile").isEmpty());
    checkScreen("social ops command view");

    // The trends view on the same console: its chips, menu and buttons.
    console->controller().setActiveView(screens::OpsView::trends);
    QVERIFY(testing::spinUntil([&] { return router().location() == "/social-ops?view=trends"; }));
    checkScreen("social ops trends view");
  }
};

QTEST_MAIN(AccessibilityWalkTest)
#include "accessibility_walk_test.moc"
