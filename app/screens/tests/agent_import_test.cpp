// The agent import flow over a scripted loopback server (the controller
// alone, then the page offscreen), and the shipped personas against their
// outline.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/json.h"
#include "app/providers/app_providers.h"
#include "app/screens/agent_import_catalog.h"
#include "app/screens/agent_import_controller.h"
#include "app/screens/agent_import_screen.h"
#include "app/services/agent_import_service.h"
#include "app/services/api_service.h"
#include "app/testing/debug_lines.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_marks.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using screens::AgentImportController;

namespace {

// Exercises the import in two layers: the controller over a real ApiService and a loopback server,
// then the whole page over the same server through an overridden provider. The agents come from a
// catalogue held in the program, so the server is asked for its status and sent the import, but
// does not supply the list. Controller work is asynchronous: a test scripts the reply first,
// starts the action, then spins the event loop until the state or a signal shows the end. Agents
// are named by 1-based catalogue position, which ties the expected lists to the catalogue's order.
quint16 closedPort() {
  testing::LoopbackFixture gone;
  return gone.port();
}

// Catalogue positions (1-based) of the shown agents.
QList<int> positions(const QList<models::ImportedAgent>& shown) {
  // Keeps the order of the shown list, so a comparison also catches agents that are listed out of
  // order.
  const auto all = screens::cachedImportAgents();
  QList<int> out;
  for (const auto& a : shown)
    for (int i = 0; i < all.size(); ++i)
      if (all[i].id == a.id) out << i + 1;
  return out;
}

// One is subtracted because positions count from 1; idAt(1) is the first agent.
QString idAt(int position) { return screens::cachedImportAgents()[position - 1].id; }

}  // namespace

class AgentImportTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::LoopbackFixture> server_;
  // Each member is built on the one above it: the service holds on to the API object, which talks
  // to the server's address.
  std::unique_ptr<services::ApiService> api_;
  std::unique_ptr<services::AgentImportService> service_;

  std::unique_ptr<AgentImportController> loaded() {
    auto c = std::make_unique<AgentImportController>(*service_);
    // The load starts with construction, so waiting is enough. A hang ends the run here, because
    // QVERIFY returns without a value and does not fit a function that returns one.
    if (!testing::spinUntil([&] { return !c->state().loading; })) qFatal("load did not end");
    return c;
  }

 private slots:
  void init() {
    server_ = std::make_unique<testing::LoopbackFixture>();
    api_ = std::make_unique<services::ApiService>(
        [] {}, services::ApiOptions{server_->baseUrl(), std::chrono::milliseconds(5000)});
    service_ = std::make_unique<services::AgentImportService>(*api_);
  }
  void cleanup() {
    // Torn down in the reverse of the order in init(), so that nothing outlives what it refers to.
    service_.reset();
    api_.reset();
    server_.reset();
  }

  void load_AsksTheStatusAndShowsTheCatalogue() {
    server_->reply(500, "Internal Server Error", R"({"error":"x"})");  // the reply is not read
    auto c = loaded();
    // A single request: loading asks for the status once and does not fetch a list.
    QCOMPARE(server_->requests().size(), size_t(1));
    QCOMPARE(server_->requests()[0].method, QByteArray("GET"));
    QCOMPARE(server_->requests()[0].target, QByteArray("/api/agency-agents/status"));
    QCOMPARE(c->state().catalogue.size(), 8);
    // With no search and no category, the filtered list equals the whole catalogue, order
    // included.
    QCOMPARE(c->state().shown, c->state().catalogue);
  }

  void load_WithoutAServerStillListsEveryAgent() {
    // The port belonged to a fixture that is already gone, so the connection is refused and the
    // error path runs without waiting for the timeout.
    services::ApiService gone([] {}, services::ApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
                                                          std::chrono::milliseconds(5000)});
    services::AgentImportService service(gone);
    // Collects debug lines with this prefix; it has to exist before the controller does, since the
    // load starts there.
    testing::DebugLines lines(QStringLiteral("_loadAgents error: "));
    AgentImportController c(service);
    c.setSearch(QStringLiteral("api"));  // typed during the load: not applied when it ends
    QVERIFY(testing::spinUntil([&] { return !c.state().loading; }));
    // "api" would leave positions 3 and 7, so the full list shows that the end of the load puts
    // back every agent.
    QCOMPARE(positions(c.state().shown), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    const QStringList seen = lines.take();
    QCOMPARE(seen.size(), 1);
    // Longer than the bare prefix, which means that the cause of the error was logged with it.
    QVERIFY(seen[0].size() > QStringLiteral("_loadAgents error: ").size());
  }

  void filter_MatchesNamesAndRolesInAnyCase_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("api") << "api" << "" << QList<int>{3, 7};
    // The "all" choice behaves like an empty category, and the case of the search text makes no
    // difference.
    QTest::newRow("API") << "API" << "全部" << QList<int>{3, 7};
    QTest::newRow("ui: role and name") << "ui" << "" << QList<int>{2, 4};
    // The leading spaces are part of the search text, so no name or role contains it.
    QTest::newRow("not trimmed") << "  api" << "" << QList<int>{};
    QTest::newRow("marketing") << "" << "marketing" << QList<int>{};
    QTest::newRow("testing") << "" << "testing" << QList<int>{6, 7};
    // Both conditions must hold: "api" gives 3 and 7, but 7 belongs to testing, which leaves 3.
    QTest::newRow("both") << "api" << "engineering" << QList<int>{3};
    QTest::newRow("everything") << "" << "全部" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
  }
  void filter_MatchesNamesAndRolesInAnyCase() {
    QFETCH(QString, search);
    QFETCH(QString, category);
    QFETCH(QList<int>, shown);
    auto c = loaded();
    c->setCategory(category);
    c->setSearch(search);
    QCOMPARE(positions(c->state().shown), shown);
  }

  void selection_SurvivesTheFilterAndSelectAllReplacesIt() {
    auto c = loaded();
    // With nothing selected there is nothing to send, so importing is off.
    QVERIFY(!c->state().canImport());
    c->toggleSelection(idAt(1));
    c->setCategory(QStringLiteral("testing"));
    c->selectAll();  // replaces the earlier pick
    // The first agent was picked before the category changed and is gone: selecting all takes
    // exactly the shown agents, here 6 and 7.
    QCOMPARE(c->state().selected, (QStringList{idAt(6), idAt(7)}));
    c->setCategory(QStringLiteral("全部"));
    // Widening the filter again neither adds to the selection nor takes from it.
    QCOMPARE(c->state().selected.size(), 2);
    c->toggleSelection(idAt(2));
    c->toggleSelection(idAt(6));
    // Traced from [6, 7]: adding 2 gives [6, 7, 2], the first toggle of 6 leaves [7, 2], and this
    // one appends it for [7, 2, 6].
    c->toggleSelection(idAt(6));
    QCOMPARE(c->state().selected, (QStringList{idAt(7), idAt(2), idAt(6)}));  // tick order
    c->setCategory(QStringLiteral("marketing"));
    c->selectAll();  // nothing shown: empties
    QVERIFY(c->state().selected.isEmpty());
    QVERIFY(!c->state().canImport());
  }

  void import_SendsTheCatalogueOrderAndCountsAtTheReply() {
    auto c = loaded();
    // Ticked as 7, 1, 4 so that the tick order differs from the catalogue order the body is
    // expected to have.
    c->toggleSelection(idAt(7));
    c->toggleSelection(idAt(1));
    c->setCategory(QStringLiteral("design"));  // hidden selections are imported too
    c->toggleSelection(idAt(4));
    // The spy is attached before the import starts, so the signal cannot be missed.
    QSignalSpy done(c.get(), &AgentImportController::imported);
    // The delay keeps the request under way while the calls below test what may still happen
    // during it.
    server_->reply({.body = R"({"success":true})", .delay = 300ms});
    c->importSelected();
    QVERIFY(c->state().importing);
    QVERIFY(!c->state().canImport());
    c->importSelected();  // one request at a time
    c->toggleSelection(idAt(5));  // still usable, and counted
    QVERIFY(done.wait(5000));
    // Three agents were sent and a fourth was ticked before the reply. The message counts the
    // selection at the time of the reply, hence 4.
    QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("成功导入 4 个智能体"));
    QCOMPARE(c->state().message, QStringLiteral("成功导入 4 个智能体"));
    QVERIFY(c->state().selected.isEmpty());
    QVERIFY(!c->state().importing);

    // One status request and one import; the second importSelected() sent nothing.
    QCOMPARE(server_->requests().size(), size_t(2));
    const auto& post = server_->requests()[1];
    QCOMPARE(post.target, QByteArray("/api/agency-agents/import"));
    const core::Json body = core::Json::parse(post.body.toStdString());
    // The action must be the first key, so the Json type has to keep keys in the order they were
    // inserted.
    QVERIFY(body.begin().key() == "action");
    QVERIFY(body["action"] == "import");
    // The agent ticked during the request is not among those sent, although the message counted
    // it.
    QVERIFY(body["agents"].size() == 3);
    const std::vector<std::string> order{idAt(1).toStdString(), idAt(4).toStdString(), idAt(7).toStdString()};
    for (size_t i = 0; i < order.size(); ++i) QVERIFY(body["agents"][i]["id"] == order[i]);
    std::vector<std::string> keys;
    // The keys are collected in the order they were sent, so swapping two fields fails the
    // comparison as much as losing one.
    for (const auto& [k, v] : body["agents"][0].items()) keys.push_back(k);
    QVERIFY((keys == std::vector<std::string>{"id", "name", "role_description", "category", "persona", "color"}));
    // The colour travels as a name, not as a number.
    QVERIFY(body["agents"][0]["color"] == "purple");
    QVERIFY(!body["agents"][0]["persona"].get<std::string>().empty());
  }

  void import_FailureKeepsTheSelection() {
    auto c = loaded();
    c->toggleSelection(idAt(3));
    QSignalSpy failed(c.get(), &AgentImportController::importFailed);
    // The reply carries its own message, but the check below holds only the prefix fixed and
    // leaves the rest open.
    server_->reply(500, "Internal Server Error", R"({"success":false,"message":"服务器内部错误: x"})");
    c->importSelected();
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("导入失败: ")));
    // A failed import keeps the ticks, and importing is possible again at once, so the user can
    // retry without selecting anew.
    QCOMPARE(c->state().selected, QStringList{idAt(3)});
    QVERIFY(c->state().canImport());
  }

  void catalogue_CategoriesShowAsTheTableSays() {
    QCOMPARE(screens::agentImportCategoryChoices().size(), 11);
    QCOMPARE(screens::categoryDepartmentName(QStringLiteral("全部")), QStringLiteral("全部分类"));
    QCOMPARE(screens::categoryDepartmentName(QStringLiteral("hr")), QStringLiteral("人力资源部"));
    QCOMPARE(screens::categoryShortName(QStringLiteral("game-development")), QStringLiteral("游戏"));
    // "ops" is not in the table: both names fall back to the raw code, and the icon and colour to
    // a neutral default.
    QCOMPARE(screens::categoryShortName(QStringLiteral("ops")), QStringLiteral("ops"));
    QCOMPARE(screens::categoryDepartmentName(QStringLiteral("ops")), QStringLiteral("ops"));
    QCOMPARE(screens::categoryIcon(QStringLiteral("ops")), QStringLiteral("smart_toy"));
    QCOMPARE(screens::categoryColor(QStringLiteral("ops")), QColor(0x9E9E9E));
  }

  // Every heading in order, the introduction, and the size bounds.
  void catalogue_PersonasFollowTheirOutline() {
    // Headings that several personas share are named once; the rest are written out per agent, in
    // catalogue order.
    const QString who = QStringLiteral("## 🧠 身份与记忆"), aim = QStringLiteral("## 🎯 核心使命"),
                  rules = QStringLiteral("## 🔧 关键规则");
    const QList<QStringList> headings{
        {"# 代码审查员", who, aim, rules, "## 📋 审查清单", "### 🔴 阻塞项（必须修复）", "### 🟡 建议项（应该修复）",
         "### 💭 小改进（锦上添花）"},
        {"# 前端开发者", who, aim, "## 🔧 技术栈", "### 框架", "### 样式", "### 状态管理", rules, "## 📋 检查清单",
         "### 基础", "### 性能", "### 质量"},
        {"# 后端架构师", who, aim, "## 🔧 技术栈", "### 语言", "### 数据库", "### 云服务", rules,
         "## 📋 架构检查清单", "### 设计阶段", "### 实现阶段", "### 运维阶段"},
        {"# UI 设计师", who, aim, "## 🔧 工具与技能", "### 设计工具", "### 前端技能", rules, "## 📋 设计检查清单",
         "### 视觉", "### 交互", "### 无障碍"},
        {"# 产品经理智能体", who, aim, "## 🔧 关键原则", "## 📋 产品检查清单", "### 需求分析", "### 方案设计",
         "### 执行跟踪"},
        {"# 无障碍审核员", who, aim, "### 按 WCAG 标准审核", "### 用辅助技术实测", rules, "## 📋 无障碍检查清单",
         "### 自动化检测", "### 手动测试"},
        {"# API 测试员 Agent 人格", who, aim, "### 全面的 API 测试策略", "### 性能和安全验证", rules, "### 安全优先",
         "### 测试覆盖", "## 📋 API 测试检查清单", "### 功能测试", "### 安全测试"},
        {"# AgentsOrchestrator 智能体人格", who, aim, "### 编排完整的开发流水线", "### 实施持续质量循环", rules,
         "### 质量门禁执行", "### 流水线状态管理"},
    };
    const auto agents = screens::cachedImportAgents();
    // Checked before the loop, which uses one index for both lists.
    QCOMPARE(agents.size(), headings.size());
    for (int i = 0; i < agents.size(); ++i) {
      const QString& md = agents[i].persona;
      const QStringList lines = md.split(QLatin1Char('\n'));
      QStringList found;
      for (const QString& line : lines)
        if (line.startsWith(QLatin1Char('#'))) found << line;
      // Compares the complete list, so an extra, missing or reordered heading fails, whatever its
      // level.
      QCOMPARE(found, headings[i]);
      QVERIFY2(lines.size() >= 36 && lines.size() <= 66, qPrintable(agents[i].id));
      // Counted in code points: an emoji such as the one in a heading is one here, but two in
      // QString::size().
      const auto chars = md.toUcs4().size();
      QVERIFY2(chars >= 666 && chars <= 985, qPrintable(agents[i].id));
      // The introduction is the third line, after the title. The line count was checked above, so
      // the index is in range.
      QVERIFY(lines[2].startsWith(QStringLiteral("你是**")));
    }
    // Bold labels of the identity bullets; the auditor says 个性.
    QVERIFY(agents[0].persona.contains(QStringLiteral("- **性格**：")));
    QVERIFY(agents[5].persona.contains(QStringLiteral("- **个性**：")));
    QVERIFY(agents[1].persona.contains(QStringLiteral("- [ ] ")));
  }

  // The page offscreen: header, empty state, selection, expand, snack bars.
  void page_ShowsSelectsExpandsAndImports() {
    widgets::applyTheme(core::AppTheme::dark());
    core::AppProviders providers;
    const QString base = server_->baseUrl();
    // The options are overridden before the page is built, so that its requests go to the loopback
    // server. The address is captured by value because the function may run later.
    providers.overrideWith(providers::apiOptionsProvider, [base](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{base, std::chrono::milliseconds(5000)});
    });
    QWidget window;
    auto* snacks = new widgets::SnackBarHost(&window);
    QList<std::pair<QString, widgets::SnackKind>> bars;
    QObject::connect(snacks, &widgets::SnackBarHost::shown, &window, [&](const QString& text) {
      // The kind has to be read before the bar is dismissed. Dismissing at once also leaves room
      // for the next bar, so the second import's message need not wait for the first to time out.
      bars.append({text, snacks->current() ? snacks->current()->kind() : widgets::SnackKind::neutral});
      snacks->dismissCurrent();
    });
    int closed = 0;
    auto* page = new screens::AgentImportScreen(providers, [&] { ++closed; }, &window);
    (new QVBoxLayout(&window))->addWidget(page);
    window.resize(1000, 800);
    bool loaded = false;
    // Registered before the window is shown, so that the end of the load is seen whenever it
    // comes.
    widgets::whenLoaded(page, &window, [&] { loaded = true; });
    window.show();
    QVERIFY(testing::spinUntil([&] { return loaded; }));

    auto* count = page->findChild<QLabel*>("agentImportCount");
    auto* clear = page->findChild<QPushButton*>("agentImportClear");
    auto* import = page->findChild<widgets::ZoButton*>("agentImportButton");
    auto* category = page->findChild<QComboBox*>("agentImportCategory");
    QCOMPARE(count->text(), QStringLiteral("已选择 0 / 8 个"));
    QVERIFY(!clear->isVisible());
    // The import button stays visible but inactive at zero, while the clear button is hidden.
    QVERIFY(!import->isActive());
    QCOMPARE(import->label(), QStringLiteral("导入 (0)"));
    QCOMPARE(category->currentText(), QStringLiteral("全部分类"));
    QCOMPARE(page->findChild<QLineEdit*>("agentImportSearch")->placeholderText(), QStringLiteral("搜索智能体..."));

    category->setCurrentIndex(category->findData(QStringLiteral("marketing")));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to stand in for one.
    emit category->activated(category->currentIndex());
    QCOMPARE(count->text(), QStringLiteral("已选择 0 / 0 个"));
    // The second figure counts shown agents, so it falls to 0 and the stack has to switch to its
    // empty page.
    auto* empty = qobject_cast<widgets::ZoEmptyState*>(page->findChild<QStackedWidget*>()->currentWidget());
    QVERIFY(empty);
    QCOMPARE(empty->title(), QStringLiteral("没有找到匹配的智能体"));

    category->setCurrentIndex(category->findData(QStringLiteral("全部")));
    emit category->activated(category->currentIndex());
    // Taken after the filter is back on "all". These pointers are used to the end of the test, so
    // selecting and importing must not rebuild the cards.
    auto cards = page->findChildren<screens::AgentImportCard*>();
    QCOMPARE(cards.size(), 8);
    // Halfway across and 8 px from the top, to hit the card's own surface and not its checkbox or
    // expand button.
    QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(cards[0]->width() / 2, 8));  // the card itself
    // The second card is picked through its checkbox; both routes must end in the same selection.
    cards[1]->findChild<QCheckBox*>()->click();
    QCOMPARE(count->text(), QStringLiteral("已选择 2 / 8 个"));
    QVERIFY(cards[0]->isSelected() && cards[1]->isSelected());
    QVERIFY(clear->isVisible());
    QVERIFY(import->isActive());
    QCOMPARE(import->label(), QStringLiteral("导入 (2)"));

    auto* persona = cards[0]->findChild<QPlainTextEdit*>("agentImportPersona");
    QVERIFY(!persona->isVisible());
    QTest::mouseClick(cards[0]->findChild<widgets::ZoIconBtn*>(), Qt::LeftButton);
    QVERIFY(persona->isVisible());
    QVERIFY(persona->isReadOnly());
    // The height is capped, so a long persona scrolls inside its box instead of stretching the
    // card.
    QVERIFY(persona->maximumHeight() <= 200);
    QCOMPARE(persona->toPlainText(), screens::cachedImportAgents()[0].persona);
    QVERIFY(cards[0]->isSelected());  // the expand button does not toggle

    server_->reply(500, "Internal Server Error", R"({"success":false})");
    QTest::mouseClick(import, Qt::LeftButton);
    QVERIFY(testing::spinUntil([&] { return !bars.isEmpty(); }));
    QVERIFY(bars.back().first.startsWith(QStringLiteral("导入失败: ")));
    QCOMPARE(bars.back().second, widgets::SnackKind::error);
    // The selection outlives the failure, so the button is active and the next press can send the
    // same two agents.
    QVERIFY(import->isActive());

    server_->reply(200, "OK", R"({"success":true})");
    QTest::mouseClick(import, Qt::LeftButton);
    // The total is two: the error bar from the first attempt and the success bar from this one.
    QVERIFY(testing::spinUntil([&] { return bars.size() == 2; }));
    QCOMPARE(bars.back(), std::make_pair(QStringLiteral("成功导入 2 个智能体"), widgets::SnackKind::success));
    QCOMPARE(count->text(), QStringLiteral("已选择 0 / 8 个"));
    // The cards follow the controller: when the import empties the selection, their ticks go too.
    QVERIFY(!cards[0]->isSelected());

    QTest::mouseClick(page->findChild<widgets::ZoIconBtn*>("agentImportBack"), Qt::LeftButton);
    // The back button leaves through the callback given to the page, and calls it once.
    QCOMPARE(closed, 1);
  }
};

QTEST_MAIN(AgentImportTest)
#include "agent_import_test.moc"
