// The video task pages without the server: the tolerant whole number and
// the task card, the metrics, the label tables, the hint, the output text,
// the review note rule, and the pages against a scripted server (a pull
// during a load, an id with a slash kept as one segment, a review whose
// answer replaces the detail, no workspace sending nothing).
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/json.h"
#include "app/providers/app_providers.h"
#include "app/screens/video_task_logic.h"
#include "app/screens/video_tasks_controller.h"
#include "app/screens/video_tasks_screen.h"
#include "app/testing/workbench_harness.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;
using core::Json;
using L = VideoTaskLogic;

namespace {

// Works outwards from VideoTaskLogic, called with literal JSON, to the controllers and then the
// detail screen with its review dialogs. The later slots script the harness's server before they
// call load() or show the page, then spin the event loop until the state or a snack bar tells that
// the answer has arrived. The harness keeps the requests and bar texts, so a test can check what
// was sent as well as what was shown. Requests add up within a slot, which is why their counts are
// totals; each of these slots makes its own harness.
Json j(const char* text) { return Json::parse(text); }

using Harness = testing::WorkbenchHarness;

}  // namespace

class VideoTasksTest : public QObject {
  Q_OBJECT
 private slots:
  void tolerantIntAndTheCard_data() {
    QTest::addColumn<QString>("progress");  // JSON
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("shown");
    QTest::newRow("number") << "85" << 85 << 85;
    QTest::newRow("text") << "\"85\"" << 85 << 85;
    // Text has to be a whole number to be read, so "85.5" gives 0, whereas the JSON number 85.9 in
    // the next row is cut to 85.
    QTest::newRow("fraction text") << "\"85.5\"" << 0 << 0;
    QTest::newRow("fraction number cut") << "85.9" << 85 << 85;
    // The reader does not limit the value; the card does, to 0 through 100. So 120 is read as 120
    // and shown as 100, and -5 is shown as 0.
    QTest::newRow("over 100") << "120" << 120 << 100;
    QTest::newRow("negative") << "-5" << -5 << 0;
    QTest::newRow("null") << "null" << 0 << 0;
  }
  void tolerantIntAndTheCard() {
    QFETCH(QString, progress);
    QFETCH(int, read);
    QFETCH(int, shown);
    const Json value = Json::parse(progress.toStdString());
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(L::tolerantInt(value), int64_t(read));
    Json task = {{"id", "42"}, {"progress", value}};
    QCOMPARE(L::taskCard(task).progress, shown);
  }

  void cardsTagsToneAndTarget() {
    const VideoTaskCardModel returned = L::taskCard(j(R"({"id":42,"title":"拉花","platform":"weibo","progress":100,
        "changes_count":2,"approved_count":3,"stage_count":9,"review_status":"paused","publish_status":"draft"})"));
    // Returned work outranks completion: progress is 100, which alone gives green in the last
    // check of this test, yet changes_count 2 turns the tone red.
    QCOMPARE(returned.tone, VideoColors::red);
    QCOMPARE(returned.target, QString("/video-tasks/42"));
    QStringList tags;
    for (const VideoTag& t : returned.tags) tags << t.text;
    QCOMPARE(tags, (QStringList{"weibo", "阶段 3/9", "审核 paused", "发布草稿", "有退回项"}));
    // A negative changes_count does not count as returned work, and an empty review_status adds no
    // tag. A missing platform and missing stage counts still get tags, and without an id the
    // target stays empty.
    const VideoTaskCardModel bare = L::taskCard(j(R"({"changes_count":-1,"progress":40,"review_status":""})"));
    QCOMPARE(bare.title, QString("未命名视频任务"));
    QCOMPARE(bare.tone, VideoColors::accent);
    QVERIFY(bare.target.isEmpty());
    tags.clear();
    for (const VideoTag& t : bare.tags) tags << t.text;
    QCOMPARE(tags, (QStringList{"未设置平台", "阶段 0/0", "可继续审核"}));
    QCOMPARE(L::taskCard(j(R"({"progress":100})")).tone, VideoColors::green);
  }

  void metricsCountEachTaskByItsOwnRules() {
    const std::vector<Json> tasks{j(R"({"changes_count":2,"progress":100})"), j(R"({"changes_count":-1,"progress":40})"),
                                  j(R"({"changes_count":0,"progress":"50"})")};
    // The first task has two changes and is also at 100, so it raises returned and approved
    // together; the figures are not separate shares of the total.
    QCOMPARE(L::metrics(tasks), (VideoMetrics{.total = 3, .inReview = 1, .returned = 1, .approved = 1}));
    QCOMPARE(L::metrics({}), VideoMetrics{});
  }

  void labelTables_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("publish ready") << "publish" << "ready" << "发布包就绪";
    QTest::newRow("publish dash") << "publish" << "-" << "发布状态 -";
    // An unknown publish or review status is shown raw after a prefix, while an unknown platform
    // or stage status comes back unchanged.
    QTest::newRow("publish other") << "publish" << "queued" << "发布 queued";
    QTest::newRow("review pending") << "review" << "pending" << "待审核";
    QTest::newRow("review dash") << "review" << "-" << "审核状态 -";
    QTest::newRow("review other") << "review" << "paused" << "审核 paused";
    QTest::newRow("platform empty") << "platform" << "" << "未设置平台";
    QTest::newRow("platform bilibili") << "platform" << "bilibili" << "B 站";
    QTest::newRow("platform other") << "platform" << "weibo" << "weibo";
    QTest::newRow("stage status") << "stage" << "pending_adapter" << "等待生成适配器";
    QTest::newRow("stage other") << "stage" << "pending" << "pending";
  }
  void labelTables() {
    QFETCH(QString, table);
    QFETCH(QString, value);
    QFETCH(QString, label);
    // Any table name other than publish, review or stage ends up at the platform labels, so a new
    // table needs its own branch here.
    const QString got = table == "publish"  ? L::publishStatusLabel(value)
                        : table == "review" ? L::reviewStatusLabel(value)
                        : table == "stage"  ? L::stageStatusLabel(value)
                                            : L::platformLabel(value);
    QCOMPARE(got, label);
  }

  void hintOutputAndNotes() {
    // With no stages nothing is left to approve, so the hint says that all have passed.
    QCOMPARE(L::timelineHint({}), QString("0/0 阶段已通过。所有阶段已通过，可以继续准备最终发布确认。"));
    const std::vector<Json> waiting{j(R"({"stage":"topic","label":"Topic confirmation","review_status":"approved"})"),
                                    j(R"({"stage":"script","label":"Script review"})")};
    // The suggestion names the first stage not yet approved; a stage without a review_status
    // counts as not approved.
    QCOMPARE(L::timelineHint(waiting), QString("1/2 阶段已通过。下一步建议审核：Script review。"));
    const std::vector<Json> returned{j(R"({"review_status":"changes_requested"})"), j(R"({"review_status":"changes_requested"})"),
                                     j(R"({"review_status":"pending"})")};
    // Stages sent back take priority over the next suggestion: the third stage is still pending,
    // but the hint speaks only of the two to be changed.
    QCOMPARE(L::timelineHint(returned), QString("0/3 阶段已通过。当前有 2 个阶段需要修改。修改完成后回到对应阶段重新审核。"));
    QCOMPARE(L::timelineHint({j("{}")}), QString("0/1 阶段已通过。下一步建议审核：未命名阶段。"));

    const Json map = j(R"({"b":1,"a":[1,"x"]})");
    // Keys keep the order of the source, b before a, rather than being sorted.
    QCOMPARE(L::prettyOutput(&map), QString("{\n  \"b\": 1,\n  \"a\": [\n    1,\n    \"x\"\n  ]\n}"));
    const Json blank = "  \n";
    QCOMPARE(L::prettyOutput(&blank), QString("暂无输出"));
    // The argument is a pointer so that a missing output can be passed as null; it reads the same
    // as a blank one.
    QCOMPARE(L::prettyOutput(nullptr), QString("暂无输出"));

    const VideoStageCardModel bare = L::stageCard(j(R"({"label":"Music license"})"));
    QCOMPARE(bare.title, QString("- · Music license"));
    QCOMPARE(bare.statusLine, QString("产物状态：pending"));
    QCOMPARE(bare.reviewTag.text, QString("待审核"));
    QCOMPARE(bare.reviewTag.color, VideoColors::amber);
    QVERIFY(!bare.showNote);

    const Json stage = j(R"({"stage":"topic","label":"Topic confirmation"})");
    QCOMPARE(L::prefilledNote(stage, true), QString("Topic confirmation 已人工复核通过。"));
    // Without a label the prefilled note falls back to a general phrase even though a stage key is
    // there, while the preset note below uses the key itself.
    QCOMPARE(L::prefilledNote(j(R"({"stage":"topic"})"), false), QString("当前阶段 需要修改："));
    QCOMPARE(L::presetNote(j(R"({"stage":"topic"})"), L::presets(false)[0]),
             QString("topic 需要修改：品牌口径不够准确，请收敛承诺表达并补充依据。"));
    // Five characters are refused and the six in the next line pass; nullopt means the note is
    // accepted. An approval may leave the note empty.
    QCOMPARE(L::validateNote("太短了五个", false), std::optional<QString>("退回修改时请写清楚需要改什么。"));
    QCOMPARE(L::validateNote("六个字符刚好", false), std::nullopt);
    QCOMPARE(L::validateNote("", true), std::nullopt);
    QCOMPARE(L::reviewSnackText("approved"), QString("阶段已通过，审核记录已更新。"));
    QCOMPARE(L::reviewSnackText("changes_requested"), QString("阶段已退回，修改要求已记录。"));
  }

  void aPullDuringALoadLetsTheNewestDecide() {
    Harness h;
    VideoTasksController c(h.saas());
    h.server.reply({.body = R"({"data":[{"id":"old"}]})", .delay = 600ms});
    c.load();
    // The first request has to reach the server before the second reply is queued and load() is
    // called again, so that the slow "old" answer belongs to the first.
    QVERIFY(testing::spinUntil([&] { return h.server.requests().size() == 1; }, 5s));
    h.server.reply(200, "OK", R"({"data":[{"id":"new"},3,"x"]})");
    c.load();
    QVERIFY(testing::spinUntil([&] { return !c.state().loading; }, 5s));
    // The entries 3 and "x" are not objects and are dropped, leaving one task.
    QCOMPARE(c.state().tasks.size(), size_t(1));
    // Waits past the 600 ms delay of the first answer, so that a late "old" would have had time to
    // replace "new".
    QTest::qWait(900);
    QVERIFY(c.state().tasks.at(0)["id"] == "new");
    // A failure keeps the list and says why with the server's words.
    h.server.reply(500, "Internal Server Error", R"({"error":"db gone"})");
    c.load();
    QVERIFY(testing::spinUntil([&] { return !c.state().loading; }, 5s));
    QCOMPARE(c.state().error, QString("db gone"));
    QCOMPARE(c.state().tasks.size(), size_t(1));
  }

  void withoutAWorkspaceNothingIsSent() {
    Harness h(false);
    VideoTasksController list(h.saas());
    list.load();
    // Loading must end even though no request goes out; otherwise the page would wait for an
    // answer that never comes.
    QVERIFY(testing::spinUntil([&] { return !list.state().loading; }, 5s));
    QCOMPARE(list.state().error, QString("当前没有可用的 workspace"));
    VideoTaskDetailController detail(h.saas(), "j1");
    detail.load();
    QVERIFY(testing::spinUntil([&] { return !detail.state().loading; }, 5s));
    QCOMPARE(detail.state().error, QString("当前没有可用的 workspace"));
    QVERIFY(h.server.requests().empty());
  }

  void aReviewGoesToTheEncodedStageAndItsAnswerReplacesTheDetail() {
    Harness h;
    // Answers by method: the GET gives two stages at progress 0, and the review's POST gives one
    // approved stage at progress 50, so the two details are easy to tell apart.
    h.server.replyWith([](const testing::RawRequest& r) -> testing::ScriptedReply {
      if (r.method == "GET")
        return {.body = R"({"data":{"summary":{"title":"T","progress":0},"stages":[{"stage":"a b/c","label":"L","index":1},{"label":"无键"}]}})"};
      return {.body = R"({"data":{"summary":{"title":"T","progress":50,"review_status":"pending_review"},
                          "stages":[{"stage":"a b/c","label":"L","index":1,"review_status":"approved"}]}})"};
    });
    auto* page = h.show(new VideoTaskDetailScreen(h.providers, [](const QString&) {}, "a/b"));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    // The slash in the id is sent as %2F; a plain one would split the id into two path segments.
    QVERIFY(h.server.requests().at(0).target.endsWith("/video-tasks/a%2Fb"));
    QCOMPARE(page->stageTitles(), (QStringList{"1 · L", "- · 无键"}));

    // A stage without a key: the dialog opens, then nothing is sent.
    StageReviewDialog* keyless = page->openReview(1, true);
    QVERIFY(keyless);
    keyless->submitButton()->press();
    QVERIFY(testing::spinUntil([&] { return h.bars.contains("缺少阶段标识，暂时无法提交审核。"); }, 5s));
    // Still just the GET from loading the page.
    QCOMPARE(h.server.requests().size(), size_t(1));

    // A return needs six characters; a preset clears the refusal.
    StageReviewDialog* back = page->openReview(0, false);
    back->noteField()->setText("太短");
    back->submitButton()->press();
    QCOMPARE(back->errorText(), QString("退回修改时请写清楚需要改什么。"));
    back->usePreset(0);
    QVERIFY(back->errorText().isEmpty());
    // Cancelling sends nothing, which the final request count confirms.
    back->cancelButton()->click();

    StageReviewDialog* ok = page->openReview(0, true);
    ok->submitButton()->press();
    // The bar appears once the answer is in, so the last recorded request is then the review.
    QVERIFY(testing::spinUntil([&] { return h.bars.contains("阶段已通过，审核记录已更新。"); }, 5s));
    const testing::RawRequest& post = h.server.requests().back();
    QVERIFY2(post.target.endsWith("/video-tasks/a%2Fb/stages/a%20b%2Fc/review"), post.target.constData());
    const Json body = Json::parse(post.body.toStdString());
    QVERIFY(body["status"] == "approved");
    // The note was not edited, so the text prefilled from the stage's label is what gets sent.
    QVERIFY(body["note"] == "L 已人工复核通过。");
    // One tag where there were two stages shows that the answer replaced the detail and was not
    // merged into it.
    QCOMPARE(page->stageReviewTags(), (QStringList{"审核通过"}));
    QVERIFY(page->summaryTags().contains("进度 50%"));
    // One load and one review: the page takes the new detail from the review's answer and does not
    // fetch it again.
    QCOMPARE(h.server.requests().size(), size_t(2));
  }
};

QTEST_MAIN(VideoTasksTest)
#include "video_tasks_test.moc"
