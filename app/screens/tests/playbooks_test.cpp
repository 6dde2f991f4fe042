// The playbooks page without the server: the delivery stage rules, the
// runs the card shows, the run dialog's starting values and checks, and
// the controller and page against a scripted server (the selection kept
// over a reload, one create for a double press, an edit that sends no
// operator or input, the default execution input, the export texts).
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/json.h"
#include "app/providers/app_providers.h"
#include "app/screens/playbook_logic.h"
#include "app/screens/playbooks_controller.h"
#include "app/screens/playbooks_screen.h"
#include "app/testing/workbench_harness.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;
using services::PlaybookItem;
using services::PlaybookRunItem;

namespace {

// Tests the playbooks page from its plain rules up to its widgets. The rule checks call
// PlaybookDeliveryLogic directly with runs made by the helper below. The controller and page
// checks go through Harness, whose scripted server answers from lists a test may replace before a
// load and keeps the requests for later inspection. Controller work is asynchronous, so a test
// starts an action, spins until the state or a signal shows it has ended, and then compares state,
// messages and requests.
PlaybookRunItem run(const QString& id, const QString& playbookId, const QString& status) {
  PlaybookRunItem r;
  r.id = id;
  r.playbookId = playbookId;
  r.status = status;
  return r;
}

// A scripted workspace: each route answers from the lists below; the
// playbook writes answer with what they were sent.
struct Harness : testing::WorkbenchHarness {
  // The answer is built from this list at each request, so a test can change it between two loads.
  // The first playbook is active and the second paused, and the one run below belongs to the
  // second.
  QByteArray playbooks = R"([{"id":"p1","name":"线索跟进 SOP","scenario":"","steps":"1. a","status":"active"},
                             {"id":"p2","name":"复盘 SOP","scenario":"每周","steps":"1. b","status":"paused"}])";
  QByteArray runs = R"([{"id":"r1","playbook_id":"p2","operator":"","input":"","output":"","status":"paused"}])";
  // Holds back the answer to a write, so a test can act while the request is still under way. The
  // list routes ignore it.
  std::chrono::milliseconds writeDelay{0};

  Harness() {
    // Routes are tried in order: the three reads return early, and whatever is left is treated as
    // a write and echoed back with an id.
    server.replyWith([this](const testing::RawRequest& r) -> testing::ScriptedReply {
      const QByteArray path = r.target;
      if (r.method == "GET" && path.endsWith("/playbooks")) return {.body = "{\"data\":" + playbooks + "}"};
      if (r.method == "GET" && path.endsWith("/playbook-runs")) return {.body = "{\"data\":" + runs + "}"};
      // A fraction and a null on purpose: the controller must read them as 2 and 0.
      if (r.method == "GET" && path.endsWith("/dashboard"))
        return {.body = R"({"data":{"content_assets":2.9,"leads":null}})"};
      // Parsing with exceptions turned off gives a discarded value for an empty or broken body,
      // which is not an object and so becomes an empty one. Setting the id below therefore works
      // for any body.
      core::Json sent = core::Json::parse(r.body.toStdString(), nullptr, false);
      if (!sent.is_object()) sent = core::Json::object();
      // A playbook create is answered with p9 and an executed run with r9, ids that are in neither
      // list, so a test can tell a new record from a loaded one. A write to run r1 keeps its own
      // id through the next line.
      sent["id"] = path.endsWith("/playbooks") ? "p9" : "r9";
      if (path.contains("/playbook-runs/r1")) sent["id"] = "r1";
      return {.status = r.method == "POST" ? 201 : 200,
              .body = QByteArray::fromStdString(core::Json{{"data", sent}}.dump()),
              .delay = writeDelay};
    });
  }
  // Picks the recorded requests of one method in the order the server lists them. The result is a
  // copy, so later requests do not change it.
  std::vector<testing::RawRequest> sent(const QByteArray& method) const {
    std::vector<testing::RawRequest> out;
    for (const auto& r : server.requests()) {
      if (r.method == method) out.push_back(r);
    }
    return out;
  }
  static core::Json body(const testing::RawRequest& r) { return core::Json::parse(r.body.toStdString()); }
};

// Waits for the first load to finish. Both flags are needed: before loading starts nothing is
// loading either, and only settled tells that state from a finished load. Call it right after
// load(); for a reload settled may already be true, so the tests count formFilled signals instead.
bool loaded(PlaybooksController& c) { return testing::spinUntil([&] { return c.state().settled && !c.state().loading; }, 5s); }

}  // namespace

class PlaybooksTest : public QObject {
  Q_OBJECT
 private slots:
  void deliveryStageFollowsPlaybooksAndRuns_data() {
    QTest::addColumn<int>("playbooks");
    QTest::addColumn<QStringList>("runStatuses");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("tail");
    const QColor violet = core::AppColors::accentViolet, amber = core::AppColors::warningAmber,
                 green = core::AppColors::readyGreen;
    QTest::newRow("no playbooks") << 0 << QStringList{} << "等待首个运营 SOP" << violet << "再执行一次形成可复盘记录。";
    // A run left behind without any playbook does not move the stage on: having no playbook is
    // checked before the runs are.
    QTest::newRow("no playbooks wins over a run") << 0 << QStringList{"paused"} << "等待首个运营 SOP" << violet
                                                  << "再执行一次形成可复盘记录。";
    QTest::newRow("created, never run") << 1 << QStringList{} << "SOP 已创建，待执行一次验证" << amber
                                        << "把输入、输出和状态沉淀为运营证据。";
    QTest::newRow("only a paused run") << 1 << QStringList{"paused"} << "SOP 已有执行记录，待复核结果" << amber
                                       << "把输入、输出和状态沉淀为运营证据。";
    // One completed run is enough, whatever the state of the others beside it.
    QTest::newRow("one completed run") << 1 << QStringList{"in_progress", "completed"} << "运营 SOP 已完成执行验证"
                                       << green << "整理正式交付材料。";
  }
  void deliveryStageFollowsPlaybooksAndRuns() {
    QFETCH(int, playbooks);
    QFETCH(QStringList, runStatuses);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QFETCH(QString, tail);
    std::vector<PlaybookRunItem> runs;
    // The runs share one id and one playbook because the stage depends on nothing but their
    // statuses.
    for (const QString& s : runStatuses) runs.push_back(run("r", "p1", s));
    const bool completed = PlaybookDeliveryLogic::anyCompleted(runs);
    QCOMPARE(PlaybookDeliveryLogic::stageLabel(playbooks > 0, !runs.empty(), completed), label);
    // The colour is not told whether runs exist, which is why a playbook never run and one with
    // only a paused run are both amber; the label alone separates them.
    QCOMPARE(PlaybookDeliveryLogic::color(playbooks > 0, completed), color);
    // The fixed counts 3 and 0 must show up in the opening sentence at every stage, while the
    // ending changes with the stage.
    const QString text = PlaybookDeliveryLogic::description(3, 0, playbooks > 0, completed);
    QVERIFY(text.startsWith("当前工作区已有 3 条内容资产、0 条线索。"));
    QVERIFY2(text.endsWith(tail), qPrintable(text));
  }

  void dashboardCountsReadLeniently() {
    const core::Json d = core::Json::parse(R"({"content_assets":2.9,"leads":null,"brands":"4","playbooks":-1.5})");
    // Fractions are cut toward zero, so 2.9 gives 2 and -1.5 gives -1, with no clamp at zero. A
    // number inside a string is not converted, and it counts as 0 just like a null, a missing key
    // or a document that is not an object.
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(d, "content_assets"), 2);
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(d, "leads"), 0);
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(d, "brands"), 0);
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(d, "playbooks"), -1);
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(d, "missing"), 0);
    QCOMPARE(PlaybookDeliveryLogic::dashboardCount(core::Json(), "leads"), 0);
  }

  void selectedRunsKeepFiveOfTheSelectedPlaybookInOrder() {
    std::vector<PlaybookRunItem> runs;
    // Every fourth run goes to p2, that is runs 3 and 7, and the other six to p1.
    for (int i = 0; i < 8; ++i) runs.push_back(run(QString::number(i), i % 4 == 3 ? "p2" : "p1", "completed"));
    auto ids = [](const std::vector<PlaybookRunItem>& rs) {
      QStringList out;
      for (const auto& r : rs) out << r.id;
      return out;
    };
    QCOMPARE(ids(PlaybookDeliveryLogic::selectedRuns(runs, std::nullopt)), (QStringList{"0", "1", "2", "3", "4"}));
    // The filter comes before the limit of five. Cutting first would leave p1 with 0, 1, 2 and 4;
    // filtering first reaches 5 as well and drops only 6.
    QCOMPARE(ids(PlaybookDeliveryLogic::selectedRuns(runs, QString("p1"))), (QStringList{"0", "1", "2", "4", "5"}));
    QCOMPARE(ids(PlaybookDeliveryLogic::selectedRuns(runs, QString("p2"))), (QStringList{"3", "7"}));
    QVERIFY(PlaybookDeliveryLogic::selectedRuns(runs, QString("gone")).empty());
  }

  void selectionIsKeptByIdOrFallsToTheFirst() {
    const std::vector<PlaybookItem> list{{"a", "A", "", "1", "active"}, {"b", "B", "", "1", "active"}};
    QCOMPARE(PlaybookDeliveryLogic::restoreSelection(std::nullopt, list), std::optional<QString>("a"));
    QCOMPARE(PlaybookDeliveryLogic::restoreSelection(QString("b"), list), std::optional<QString>("b"));
    // A selection that no longer exists ends as no selection, not as the first playbook. Only a
    // selection that was never made falls to the first one, since otherwise the editor would
    // silently switch to another record.
    QCOMPARE(PlaybookDeliveryLogic::restoreSelection(QString("gone"), list), std::nullopt);
    QCOMPARE(PlaybookDeliveryLogic::restoreSelection(std::nullopt, {}), std::nullopt);
  }

  void runDialogStartsFromTheRunOrTheDefaults() {
    PlaybookItem p{"p1", "线索跟进 SOP", "", "1. a", "active"};
    const ManualPlaybookRunDraft fresh = PlaybookDeliveryLogic::initialRunDraft(p, std::nullopt);
    // A new record starts as completed by the default operator, with an input text that names the
    // playbook.
    QCOMPARE(fresh.operatorName, QString("founder"));
    QCOMPARE(fresh.status, QString("completed"));
    QCOMPARE(fresh.input, QString("围绕 SOP《线索跟进 SOP》执行本轮客户交付动作。"));
    QVERIFY(fresh.output.isEmpty() && fresh.review.isEmpty());
    // An empty stored status is replaced by the default, but the blank operator below is kept
    // exactly as stored. The two fields follow different rules when a run is edited.
    PlaybookRunItem stored = run("r1", "p1", "");
    stored.operatorName = "  ";
    stored.output = "产出";
    stored.review = "备注";
    const ManualPlaybookRunDraft edit = PlaybookDeliveryLogic::initialRunDraft(p, stored);
    QCOMPARE(edit.status, QString("completed"));
    QCOMPARE(edit.operatorName, QString("  "));
    QCOMPARE(edit.output, QString("产出"));
    QCOMPARE(edit.review, QString("备注"));
  }

  void runDialogChecksOperatorThenInputThenOutput_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    // With all three fields blank only the operator is named: the checks stop at the first
    // failure, and each following row fills one more field to reach the next message.
    QTest::newRow("all blank") << false << " " << "" << "" << "请先填写执行人";
    QTest::newRow("input blank") << false << "ann" << "\n " << "" << "请先填写本次输入";
    QTest::newRow("output blank") << false << "ann" << "in" << "  " << "请先填写执行产出";
    QTest::newRow("filled") << false << "ann" << "in" << "out" << "";
    // An edit sends neither operator nor input, so a stored blank one
    // (shown read-only) cannot block it.
    QTest::newRow("edit: blank operator and input") << true << " " << " " << "out" << "";
    QTest::newRow("edit: blank output") << true << "ann" << "in" << "" << "请先填写执行产出";
  }
  void runDialogChecksOperatorThenInputThenOutput() {
    QFETCH(bool, editing);
    QFETCH(QString, operatorName);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, message);
    // No message means the draft is accepted; value_or turns that into the empty text used in the
    // table.
    const auto got = PlaybookDeliveryLogic::validateRunDraft({operatorName, "completed", input, output, ""},
                                                             editing ? RunDialogMode::edit : RunDialogMode::record);
    QCOMPARE(got.value_or(QString()), message);
  }

  void runCardsAndExportTexts() {
    // A run with nothing filled in still gives a complete card: the operator falls back to the
    // default, and the input and output lines say that they are empty.
    const widgets::InfoCardData blank = PlaybookDeliveryLogic::runCard(run("r", "p", "paused"), true);
    QCOMPARE(blank.title, QString("paused"));
    QCOMPARE(blank.badge, QString("founder"));
    QCOMPARE(blank.lines, (QStringList{"输入：未填写", "输出：暂无输出"}));
    QCOMPARE(blank.color, core::AppColors::warningAmber);
    QCOMPARE(blank.actions, (QStringList{"编辑", "导出"}));
    QCOMPARE(PlaybookDeliveryLogic::runCard(run("r", "p", "completed"), false).color, core::AppColors::readyGreen);
    // Only the leading words and the colon are replaced. The path and the note about the created
    // folder after it must survive.
    QCOMPARE(PlaybookDeliveryLogic::exportSuccessText("已导出到: /x/a.md，并已自动创建导出目录"),
             QString("SOP 执行记录已导出到 /x/a.md，并已自动创建导出目录"));
    QCOMPARE(PlaybookDeliveryLogic::exportFailureText("导出失败：磁盘已满"), QString("导出执行记录失败：磁盘已满"));
  }

  void loadKeepsTheSelectionAndRefillsTheEditor() {
    Harness h;
    PlaybooksController c(h.saas());
    // Counts how often the editor was refilled. The first load, the select and the second load
    // each add one, so a count of 3 marks the end of the second load.
    QSignalSpy filled(&c, &PlaybooksController::formFilled);
    c.load();
    QVERIFY(loaded(c));
    QCOMPARE(c.state().selectedId, std::optional<QString>("p1"));
    // The dashboard answered 2.9 and null, so this also shows that the controller uses the lenient
    // count reading.
    QCOMPARE(c.state().contentAssets, 2);
    QCOMPARE(c.state().leads, 0);
    c.select("p2");
    QCOMPARE(c.state().selectedRuns().size(), size_t(1));
    c.load();
    QVERIFY(testing::spinUntil([&] { return filled.count() == 3; }, 5s));
    // Without the kept id the reload would fall back to p1, the first of the list.
    QCOMPARE(c.state().selectedId, std::optional<QString>("p2"));
    QCOMPARE(filled.last().at(0).value<std::optional<PlaybookItem>>()->name, QString("复盘 SOP"));
    // The selected playbook is gone after the next load: nothing selected.
    h.playbooks = R"([{"id":"p1","name":"线索跟进 SOP","steps":"1. a"}])";
    // This load no longer returns p2. The form is still refilled, now with no playbook, so the
    // editor does not go on showing the vanished one.
    c.load();
    QVERIFY(testing::spinUntil([&] { return filled.count() == 4; }, 5s));
    QCOMPARE(c.state().selectedId, std::nullopt);
    QVERIFY(!filled.last().at(0).value<std::optional<PlaybookItem>>());
  }

  void aDoublePressCreatesOnceAndAnUpdateKeepsTheStatus() {
    Harness h;
    h.playbooks = "[]";
    // Long enough for the next calls to arrive while the first create is still waiting for its
    // answer.
    h.writeDelay = 300ms;
    PlaybooksController c(h.saas());
    QSignalSpy snacks(&c, &PlaybooksController::snack);
    c.load();
    QVERIFY(loaded(c));
    // The padding around the name must be gone from both the request and the message below. The
    // first call alone may send; the second finds a save already running.
    c.save(" 线索跟进 SOP ", "", "1. a");
    c.save(" 线索跟进 SOP ", "", "1. a");
    // A blank name sends nothing either, so the number of creates stays at one.
    c.save("   ", "", "1. a");
    QVERIFY(testing::spinUntil([&] { return !c.state().saving; }, 5s));
    QCOMPARE(h.sent("POST").size(), size_t(1));
    QVERIFY(Harness::body(h.sent("POST")[0])["name"] == "线索跟进 SOP");
    // The created playbook becomes the selected one, and that is what turns the next save into an
    // update.
    QCOMPARE(c.state().selectedId, std::optional<QString>("p9"));
    QCOMPARE(snacks.last().at(0).toString(), QString("已创建 SOP《线索跟进 SOP》。"));
    // Now selected: the same button updates it, keeping its status.
    c.save("改名", "场景", "1. b");
    QVERIFY(testing::spinUntil([&] { return !c.state().saving; }, 5s));
    QCOMPARE(h.sent("PATCH").size(), size_t(1));
    QVERIFY(h.sent("PATCH")[0].target.endsWith("/playbooks/p9"));
    QVERIFY(Harness::body(h.sent("PATCH")[0])["status"] == "active");
    // The update replaces the entry in the list and must not add a second one.
    QCOMPARE(c.state().playbooks.size(), size_t(1));
    QCOMPARE(snacks.last().at(0).toString(), QString("已更新 SOP《改名》。"));
  }

  void runActionsSendWhatTheySay() {
    Harness h;
    PlaybooksController c(h.saas());
    QSignalSpy snacks(&c, &PlaybooksController::snack);
    QSignalSpy cleared(&c, &PlaybooksController::executionInputCleared);
    c.load();
    QVERIFY(loaded(c));
    // A blank input asks for the default.
    c.execute("  ");
    c.execute("again");  // dropped: one run action at a time
    QVERIFY(testing::spinUntil([&] { return !c.state().executing; }, 5s));
    auto posts = h.sent("POST");
    QCOMPARE(posts.size(), size_t(1));
    QVERIFY(posts[0].target.endsWith("/playbook-runs/execute"));
    QVERIFY(Harness::body(posts[0])["input"] == "请按 SOP 直接产出本轮运营动作。");
    // The new run is put at the front of the list, which moves the loaded r1 to index 1, where the
    // edit below picks it up.
    QCOMPARE(c.state().runs.front().id, QString("r9"));
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(snacks.last().at(0).toString(), QString("SOP 已执行并记录结果"));

    // An edit sends output, status and review only.
    const PlaybookRunItem r1 = c.state().runs.at(1);
    // The draft changes operator and input as well, to prove that they are left out of the request
    // and not merely sent unchanged. The output is padded to show that it is trimmed.
    c.editRun(r1, {"changed", "completed", "changed input", " 新产出 ", "复核"});
    QVERIFY(testing::spinUntil([&] { return !c.state().executing; }, 5s));
    const core::Json patch = Harness::body(h.sent("PATCH").at(0));
    QVERIFY(!patch.contains("operator") && !patch.contains("input"));
    QVERIFY(patch["output"] == "新产出");
    // The message names the playbook of the run, p2, although p1 is the selected one.
    QCOMPARE(snacks.last().at(0).toString(), QString("已更新 SOP 执行记录（复盘 SOP）。"));

    // A run whose playbook is not loaded: no edit, and the export says why.
    const int before = static_cast<int>(h.server.requests().size());
    // Playbook "gone" is not in the list, so the call must end at once: the request count stays
    // the same and executing is not left on, which would block later run actions.
    c.editRun(run("rx", "gone", "paused"), {"a", "completed", "b", "c", ""});
    QCOMPARE(static_cast<int>(h.server.requests().size()), before);
    QVERIFY(!c.state().executing);
  }

  void exportWordsTheServiceTexts() {
    Harness h;
    QString wrote;
    // Stands in for the export service and writes no file. It notes which playbook and run it was
    // given, succeeds for r1 and fails for any other run. It captures wrote by reference, so wrote
    // is declared before the controller.
    PlaybooksController c(h.saas(), [&](const PlaybookItem& p, const PlaybookRunItem& r) {
      wrote = p.id + "/" + r.id;
      core::Completer<PlaybookRunExport, QString> done;
      // The result is complete before the pending call is handed back, so the controller must also
      // cope with an answer that is already there.
      if (r.id == "r1") done.complete(PlaybookRunExport{"已导出到: /x/a.md", "/x/a.md"});
      else done.complete(std::unexpected(QString("导出失败：拒绝")));
      return done.pending();
    });
    QSignalSpy snacks(&c, &PlaybooksController::snack);
    QSignalSpy exported(&c, &PlaybooksController::exported);
    c.load();
    QVERIFY(loaded(c));
    // Refused before the exporter is called, which is why the message is there without waiting and
    // wrote is still empty.
    c.exportRun(run("rx", "gone", "paused"));
    QCOMPARE(snacks.last().at(0).toString(), QString("未找到对应 SOP，无法导出执行记录。"));
    QVERIFY(wrote.isEmpty());
    c.exportRun(c.state().runs.at(0));
    QVERIFY(testing::spinUntil([&] { return exported.count() == 1; }, 5s));
    // The playbook is found through the run's own playbook id, not through the selection, which is
    // p1 after the load.
    QCOMPARE(wrote, QString("p2/r1"));
    QCOMPARE(exported.last().at(0).toString(), QString("SOP 执行记录已导出到 /x/a.md"));
    QCOMPARE(exported.last().at(1).toString(), QString("/x/a.md"));
    c.exportRun(run("r2", "p1", "paused"));
    // The second message is the failure; the first was the missing playbook. The successful export
    // in between adds none, as it reports through the exported signal.
    QVERIFY(testing::spinUntil([&] { return snacks.count() == 2; }, 5s));
    QCOMPARE(snacks.last().at(0).toString(), QString("导出执行记录失败：拒绝"));
  }

  void editorAndDialogRefuseBlanksOnTheSpot() {
    Harness h;
    h.playbooks = "[]";
    h.runs = "[]";
    h.window.resize(1200, 900);
    auto* page = h.show(new PlaybooksScreen(h.providers, [](const QString&) {}));
    QVERIFY(loaded(page->controller()));
    QCOMPARE(page->stack()->currentIndex(), 2);
    // With no playbook there is nothing to execute, so the button is inactive.
    QVERIFY(!page->execution()->executeButton()->isActive());
    page->editor()->nameField()->setText("   ");
    page->editor()->stepsField()->setText("1. a");
    // The steps are filled, so the blank name is the one thing wrong. The message appears in the
    // editor itself and no request leaves.
    page->editor()->mainButton()->press();
    QCOMPARE(page->editor()->validationText(), QString("请先填写 SOP 名称"));
    QVERIFY(h.sent("POST").empty());
    // The template overwrites the fields.
    page->editor()->pressTemplate(1);
    QCOMPARE(page->editor()->nameField()->text(), QString("线索跟进 SOP"));
    QVERIFY(page->editor()->stepsField()->text().startsWith("1. 识别线索来源"));

    // Edit mode: operator and input read-only, submit checks the output.
    PlaybookItem p{"p1", "SOP", "", "1", "active"};
    PlaybookRunItem stored = run("r1", "p1", "paused");
    // A blank stored input cannot be corrected in edit mode, so the submit below must complain
    // about the output and not about this.
    stored.input = " ";
    ManualPlaybookRunDialog dialog(p, stored, page);
    QVERIFY(!dialog.operatorField()->editor()->isEnabled());
    QVERIFY(!dialog.inputField()->editor()->isEnabled());
    QCOMPARE(dialog.statusField()->value(), QString("paused"));
    // The stored run has no output, so the first press leaves the dialog with an error. Once an
    // output is typed the same button yields a draft, with the status taken over from the stored
    // run.
    dialog.submitButton()->press();
    QCOMPARE(dialog.errorText(), QString("请先填写执行产出"));
    dialog.outputField()->setText("产出");
    dialog.submitButton()->press();
    QVERIFY(dialog.draft());
    QCOMPARE(dialog.draft()->output, QString("产出"));
    QCOMPARE(dialog.draft()->status, QString("paused"));
  }
};

QTEST_MAIN(PlaybooksTest)
#include "playbooks_test.moc"
