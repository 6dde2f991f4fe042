// The notices list over the workspace status (next step, follow-ups,
// information, the gap table), the avatar's letter, and the two menus:
// choosing a notice, the account header and signing out with no server.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include "app/providers/app_providers.h"
#include "app/screens/shell_notices.h"
#include "app/screens/shell_workspace_status.h"
#include "app/testing/wait.h"

// Exercises the notices builder and the two shell buttons that stand on it. The builder is a plain
// function of a sign-in state and a status pointer, so the first tests make both by hand and
// compare the titles, routes and texts that come back in order. The later tests put the bell and
// the avatar over a fresh AppProviders, open their popups with real clicks or openMenu, and record
// navigation in a list instead of changing pages. The metatype declaration lets a whole status
// travel as a column of a QTest data table.
Q_DECLARE_METATYPE(orbilune::app::screens::ShellWorkspaceStatus)

using namespace orbilune::app;
using namespace std::chrono_literals;
using screens::NotificationItem;
using screens::ShellWorkspaceStatus;

namespace {

// The workspace name is a parameter because the gap texts quote it, and the tests pass markup and
// an empty name through it.
services::AuthState signedIn(const QString& workspaceName = "Acme") {
  services::AuthState a;
  a.token = "t";
  a.user = models::SessionUser{"u1", "ann", "ann@x.io"};
  a.workspace = models::WorkspaceSummary{"w1", workspaceName, "starter"};
  return a;
}

// Model, brands, plans, assets, leads and playbooks all in place; the
// connector evidence is what each test sets.
ShellWorkspaceStatus delivered() {
  // This is the state with nothing left to do. The rows below copy it and clear a few fields, so a
  // changed list can be traced to those fields.
  ShellWorkspaceStatus s;
  s.modelReady = true;
  s.brandCount = 1;
  s.contentPlanCount = 1;
  s.contentAssetCount = 2;
  s.loadedContentAssetCount = 2;
  s.completeContentAssetCount = 2;
  s.leadCount = 1;
  s.leadTotal = 1;
  s.leadDeliveryReady = true;
  s.playbookCount = 1;
  s.playbookRunCount = 1;
  // The four counts are, in order, content exports, lead exports, SOP exports and delivery
  // reports.
  s.evidenceSummary = {1, 1, 1, 1};
  s.exportDirectoryReady = true;
  s.indexReadable = true;
  s.hasRecentExport = true;
  s.qualityReady = true;
  return s;
}

// Order and duplicates are kept, so comparing the result checks the sequence too. One row below
// expects the same title twice.
QStringList titles(const std::vector<NotificationItem>& items) {
  QStringList out;
  for (const auto& n : items) out << n.title;
  return out;
}

// In every state exactly one notice is the next step, and it comes first.
void checkOneNextStep(const std::vector<NotificationItem>& items) {
  // On failure QVERIFY returns from the function it stands in, which is why this helper is void
  // and why front() is not reached on an empty list.
  QVERIFY(!items.empty());
  QCOMPARE(items.front().priority, 0);
  QCOMPARE(std::count_if(items.begin(), items.end(), [](const auto& n) { return n.priority == 0; }), 1);
  // Equal neighbours pass this check, so several follow-ups may share a priority. Together with
  // the 0 at the front it also rules out negative priorities.
  QVERIFY(std::is_sorted(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.priority < b.priority; }));
}

}  // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name.
class ShellNoticesTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutAWorkspaceOnlyTheSignInNotice() {
    services::AuthState none;
    // The null status is the same as in the next test. The missing workspace alone reduces the
    // list to this one notice.
    const auto items = screens::buildNotifications(none, nullptr);
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0].title, QStringLiteral("还没有可用工作区"));
    QCOMPARE(items[0].route, QStringLiteral("/welcome"));
    QCOMPARE(items[0].actionLabel, QStringLiteral("去登录"));
  }

  void aStatusNotThereYetGivesTheModelStepAndTheInformation() {
    const auto items = screens::buildNotifications(signedIn(), nullptr);
    // A null status is treated as one whose model is not ready, and not as an error. The
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(titles(items), (QStringList{"下一步先补模型中台", "交付报告已可用", "搜索已可用"}));
    QCOMPARE(items[0].route, QStringLiteral("/billing"));
    QCOMPARE(items[0].actionLabel, QStringLiteral("去配置模型中台"));
    QCOMPARE(items[2].route, QStringLiteral("/dashboard"));
    QCOMPARE(items[2].priority, 2);
  }

  // The column names and types here must match the QFETCH lines of the test, which look the values
  // up by name at run time.
  void theNextStepAndItsFollowUps_data() {
    QTest::addColumn<ShellWorkspaceStatus>("status");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("routes");

    // Three gaps at once. The missing brand wins the next step, the missing evidence becomes a
    // follow-up, and one plan against zero assets adds the notice about plans that have not become
    // assets.
    ShellWorkspaceStatus noBrand = delivered();
    noBrand.brandCount = 0;
    noBrand.contentAssetCount = 0;
    // The loaded and complete counts drop with the total, so the row does not describe complete
    // assets that do not exist.
    noBrand.loadedContentAssetCount = noBrand.completeContentAssetCount = 0;
    noBrand.leadCount = 0;
    noBrand.evidenceSummary = {};
    QTest::newRow("no brand, plans but no assets")
        << noBrand << QStringList{"下一步先创建品牌", "下一步补内容证据", "内容计划还没有变成交付资产", "交付报告已可用", "搜索已可用"}
        << QStringList{"/brands", "/content-assets", "/content-assets", "/delivery-report", "/dashboard"};

    ShellWorkspaceStatus incomplete = delivered();
    // One complete asset out of two gives "内容就位 1 / 2", both as the next step and again among the
    // follow-ups.
    incomplete.completeContentAssetCount = 1;
    // The playbook run count stays 1 while its export evidence goes to 0, and that pair yields
    // "SOP 已执行，待导出证据".
    incomplete.evidenceSummary = {};
    QTest::newRow("incomplete assets")
        << incomplete
        << QStringList{"内容就位 1 / 2", "SOP 已执行，待导出证据", "下一步补内容证据", "内容就位 1 / 2", "交付报告已可用", "搜索已可用"}
        << QStringList{"/content-assets", "/playbooks", "/content-assets", "/content-assets", "/delivery-report", "/dashboard"};

    QTest::newRow("ready gap")
        << delivered() << QStringList{"本地交付证据可回查", "最近内容导出可回查", "交付报告已可用", "搜索已可用"}
        << QStringList{"/delivery-report", "/connector", "/delivery-report", "/dashboard"};

    // The directory is still ready, but no index can be read and nothing recent was exported, so
    // the gap asks for a first export. The next step and the follow-up carry the same title
    // because both are taken from the gap.
    ShellWorkspaceStatus firstExport = delivered();
    firstExport.indexReadable = false;
    firstExport.hasRecentExport = false;
    QTest::newRow("gap row 8")
        << firstExport << QStringList{"下一步做首次导出", "下一步做首次导出", "交付报告已可用", "搜索已可用"}
        << QStringList{"/content-assets", "/content-assets", "/delivery-report", "/dashboard"};

    ShellWorkspaceStatus noDirectory = delivered();
    // With just this flag cleared, both gap notices lead to /settings, where the other connector
    // gaps here lead to the content assets.
    noDirectory.exportDirectoryReady = false;
    QTest::newRow("gap row 5")
        << noDirectory << QStringList{"下一步核对交付目录", "下一步核对交付目录", "交付报告已可用", "搜索已可用"}
        << QStringList{"/settings", "/settings", "/delivery-report", "/dashboard"};

    // One lead in total and none ready gives "审核就位 0 / 1". The connector evidence is untouched, so
    // its notice still says that the recent export can be looked up.
    ShellWorkspaceStatus leads = delivered();
    leads.leadDeliveryReady = false;
    leads.leadReadyCount = 0;
    leads.missingFollowUpCount = 1;
    QTest::newRow("leads not ready")
        << leads << QStringList{"审核就位 0 / 1", "最近内容导出可回查", "发布审核待补齐", "交付报告已可用", "搜索已可用"}
        << QStringList{"/leads", "/connector", "/leads", "/delivery-report", "/dashboard"};
  }
  void theNextStepAndItsFollowUps() {
    QFETCH(ShellWorkspaceStatus, status);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, routes);
    const auto items = screens::buildNotifications(signedIn(), &status);
    // The ordering rule is checked for every row before the exact lists.
    checkOneNextStep(items);
    QCOMPARE(titles(items), expected);
    QStringList got;
    for (const auto& n : items) got << n.route;
    QCOMPARE(got, routes);
  }

  void theReadyGapShowsItsEvidenceTexts() {
    const ShellWorkspaceStatus s = delivered();
    const auto items = screens::buildNotifications(signedIn(), &s);
    // Only the two ends of the body are compared. The text between them describes the latest file
    // and is left free here.
    QVERIFY(items[0].body.startsWith(QStringLiteral("Connector 的导出目录、索引证据、回查记录和最近内容文件质量都已就绪，最近内容文件 ")));
    QVERIFY(items[0].body.endsWith(QStringLiteral("。下一步去整理交付报告，并按这套路径做交付回查。")));
    QCOMPARE(items[1].actionLabel, QStringLiteral("查看最近导出"));
  }

  void theGapTextsNameTheWorkspaceAsItIs() {
    ShellWorkspaceStatus s = delivered();
    s.evidenceSummary = {0, 0, 1, 0};  // the SOP export only, so the playbooks are ready
    // The next step carries the description, the follow-up the secondary.
    const auto items = screens::buildNotifications(signedIn("<b>Acme</b>"), &s);
    QCOMPARE(items[0].title, QStringLiteral("下一步补内容证据"));
    // The name arrives with its tags neither escaped nor stripped, so whatever shows this text has
    // to treat it as plain text.
    QCOMPARE(items[0].body, QStringLiteral("Connector 还缺内容证据，先从内容资产页完成一次本地导出，建立 <b>Acme</b> 的首条可回查交付记录。"));
    QCOMPARE(items[0].actionLabel, QStringLiteral("去导出内容证据"));
    QCOMPARE(items[1].body, QStringLiteral("还没有内容侧本地证据，先导出至少一份正式内容资产，Connector 才能开始承接真实交付材料。"));
    // An empty name gets no substitute word. The spaces on both sides of it stay, which leaves two
    // in a row.
    const auto unnamed = screens::buildNotifications(signedIn(""), &s);
    QVERIFY(unnamed[0].body.contains(QStringLiteral("建立  的首条")));
  }

  void theAvatarLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("latin") << "bob" << "B";
    // An empty name falls back to V, the letter that is also expected after signing out.
    QTest::newRow("none") << "" << "V";
    QTest::newRow("chinese") << "张三" << "张";
    // The letter e and the accent are two code units but one visible character. Both must be kept,
    // and the e still becomes a capital.
    QTest::newRow("combining mark") << QString::fromUtf8("e\u0301mile") << QString::fromUtf8("E\u0301");
    // This character takes two code units in a QString, so cutting after the first would leave
    // half a character. The x behind it must not come along.
    QTest::newRow("outside the BMP") << QString::fromUtf8("\U0001F600x") << QString::fromUtf8("\U0001F600");
  }
  void theAvatarLetter() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(screens::avatarLetter(name), letter);
  }

  void theBellBadgesAndOpensTheNotices() {
    // The providers and the list are declared before the bell, so they outlive it and the
    // reference its callback holds.
    core::AppProviders providers;
    QStringList went;
    screens::NotificationButton bell(providers, [&](const QString& to) { went << to; });
    bell.show();
    QCOMPARE(bell.toolTip(), QStringLiteral("通知中心"));
    QCOMPARE(bell.size(), QSize(36, 36));
    QCOMPARE(titles(bell.notifications()), QStringList{"还没有可用工作区"});
    QCOMPARE(bell.badgeText(), QStringLiteral("1"));
    QTest::mouseClick(&bell, Qt::LeftButton);
    // Waiting runs the event loop, so the test does not depend on the popup being up when the
    // click returns.
    QVERIFY(testing::spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 2s));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu, bell.menu());
    QCOMPARE(menu->actions().size(), 1);
    // The notice is a widget inside a QWidgetAction, so the click further down has to go to that
    // widget and not to the action.
    auto* entry = static_cast<QWidgetAction*>(menu->actions().front())->defaultWidget();
    QCOMPARE(entry->width(), 300);
    // The width is exact but the height is a lower bound, so a font that needs more room does not
    // fail the test.
    QVERIFY(entry->height() >= 48);
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(went, QStringList{"/welcome"});
    // Choosing a notice must close the popup as well as navigate.
    QVERIFY(testing::spinUntil([] { return QApplication::activePopupWidget() == nullptr; }, 2s));
  }

  void theAccountMenuShowsServerTextsAsPlainText() {
    core::AppProviders providers;
    // Both names carry markup and the e-mail is empty, so one session covers the plain text rule
    // and the missing line.
    providers.read(providers::authProvider)
        .setSession({"t", {"u1", "<i>bob</i>", ""}, {"w1", "<b>Acme</b>", "starter"}});
    screens::UserAvatar avatar(providers, [](const QString&) {});
    avatar.show();
    // The letter comes from the raw name, so its first character is the angle bracket and not the
    // b.
    QCOMPARE(avatar.letter(), QStringLiteral("<"));
    QCOMPARE(avatar.toolTip(), QStringLiteral("账号"));
    avatar.openMenu();
    QMenu* menu = avatar.menu();
    QVERIFY(menu);
    // The labels are found by object name, so renaming them in the menu breaks these lookups.
    auto* name = menu->findChild<QLabel*>("accountName");
    QCOMPARE(name->text(), QStringLiteral("<i>bob</i>"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QVERIFY(!menu->findChild<QLabel*>("accountEmail"));  // an empty e-mail is left out
    auto* workspace = menu->findChild<QLabel*>("accountWorkspace");
    QCOMPARE(workspace->textFormat(), Qt::PlainText);
    QCOMPARE(workspace->text(), QStringLiteral("<b>Acme</b>"));
    QStringList entries;
    for (QAction* a : menu->actions()) {
      // A QWidgetAction is also a QAction, so the header has to be filtered out by type. What
      // remains is written as text=data, which checks the label and the command together.
      if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) entries << a->text() + "=" + a->data().toString();
    }
    QCOMPARE(entries, QStringList{"退出登录=logout"});
    QVERIFY(!menu->actions().front()->isEnabled());  // the header is not chosen
    menu->close();
  }

  void signingOutWithNoServerStillSignsOut() {
    core::AppProviders providers;
    // Nothing listens there.
    providers.overrideWith(providers::apiOptionsProvider, [](core::ProviderRef&) {
      // The override is in place before the first read of the auth provider below.
      return std::make_unique<services::ApiOptions>(services::ApiOptions{QStringLiteral("http://127.0.0.1:1")});
    });
    providers.read(providers::authProvider).setSession({"t", {"u1", "bob", "bob@x.io"}, {"w1", "W", "starter"}});
    QStringList went;
    screens::UserAvatar avatar(providers, [&](const QString& to) { went << to; });
    avatar.show();
    QCOMPARE(avatar.letter(), QStringLiteral("B"));
    avatar.openMenu();
    QAction* logout = nullptr;
    for (QAction* a : avatar.menu()->actions()) {
      // The entry is found by its command and not by its label, so a new wording does not break
      // the search.
      if (a->data().toString() == QLatin1String("logout")) logout = a;
    }
    QVERIFY(logout);
    logout->trigger();
    // Navigation is the sign that signing out has finished. The long limit leaves time for the
    // request to fail first.
    QVERIFY(testing::spinUntil([&] { return !went.isEmpty(); }, 10s));
    QCOMPARE(went, QStringList{"/welcome"});
    // The session must be cleared locally although the server could not be told.
    QVERIFY(providers.read(providers::authProvider).state().token.isEmpty());
    QVERIFY(!providers.read(providers::authProvider).state().hasWorkspace());
    // The same avatar object has followed the change of state without being built again.
    QCOMPARE(avatar.letter(), QStringLiteral("V"));
  }
};

// The macro creates the application object that the widgets need. The moc file is included because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(ShellNoticesTest)
#include "shell_notices_test.moc"
