// The task centre's reading of publish jobs: lanes, labels, the share done
// as a percentage, the next jobs and the lane columns of a width.
#include <QTest>

#include "app/screens/ops_task_centre.h"

using namespace orbilune::app;
using core::Json;
namespace ops = screens::ops;

// Checks the functions in screens::ops that turn publish jobs into what the task centre shows.
// Jobs are built as small Json objects, either parsed from text or made by the job helper, and
// handed straight to the functions, so no widget, server or shared state is involved. Table-driven
// checks take their rows from the matching _data slot, which Qt Test runs first. Each check stands
// alone and the order of the slots does not matter.
class OpsTaskCentreTest : public QObject {
  Q_OBJECT

  static Json job(const char* review, const char* publish, const char* at = nullptr, const char* title = "") {
    // A null argument leaves its key out altogether, which is a different input from an empty
    // string. The title is always written, empty if not given.
    Json j = Json::object();
    if (review) j["review_status"] = review;
    if (publish) j["publish_status"] = publish;
    if (at) j["scheduled_at"] = at;
    j["title"] = title;
    return j;
  }

 private slots:
  void aJobsLaneFollowsItsStatuses_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("stage");
    const int review = int(ops::QueueStage::review), confirm = int(ops::QueueStage::confirm),
              done = int(ops::QueueStage::done);
    // The publish status is decisive here: a pending review would otherwise put the job in the
    // review lane.
    QTest::newRow("published whatever the review") << QByteArray(R"({"review_status":"pending_review","publish_status":"published"})") << done;
    QTest::newRow("approved and submitted") << QByteArray(R"({"review_status":"approved","publish_status":"submitted"})") << confirm;
    QTest::newRow("approved and draft") << QByteArray(R"({"review_status":"approved","publish_status":"draft"})") << confirm;
    QTest::newRow("approved, no publish status") << QByteArray(R"({"review_status":"approved"})") << confirm;
    // Being ready to publish does not lift a job out of review while its changes are still open.
    QTest::newRow("changes requested") << QByteArray(R"({"review_status":"changes_requested","publish_status":"ready"})") << review;
    QTest::newRow("nothing set") << QByteArray("{}") << review;
  }
  void aJobsLaneFollowsItsStatuses() {
    QFETCH(QByteArray, json);
    QFETCH(int, stage);
    QCOMPARE(int(ops::queueStage(Json::parse(json.toStdString()))), stage);
  }

  void theShareDoneRoundsHalvesAwayFromZero() {
    // Builds a list of the given length whose first jobs are published and the rest ready, then
    // runs it through queueProgress and progressPercent together.
    auto share = [](int done, int all) {
      std::vector<Json> jobs;
      for (int i = 0; i < all; ++i) jobs.push_back(job("approved", i < done ? "published" : "ready"));
      return ops::progressPercent(ops::queueProgress(jobs));
    };
    QCOMPARE(share(1, 3), int64_t(33));
    QCOMPARE(share(2, 3), int64_t(67));
    // One of eight is 12.5 percent, the exact half that tells rounding up to 13 from truncating to
    // 12.
    QCOMPARE(share(1, 8), int64_t(13));
    // An empty queue must give 0 and not divide by its length.
    QCOMPARE(share(0, 0), int64_t(0));
    QCOMPARE(share(4, 4), int64_t(100));
  }

  void theNextJobsAreTheEarliestOpenOnes() {
    // The published job also has no time, so it would sort to the front as the epoch if it were
    // not filtered out first. The later dated job falls off because the result stops at three.
    const std::vector<Json> jobs{job("pending_review", "draft", "2026-05-02T09:00:00Z", "late"),
                                 job("approved", "published", nullptr, "done"),
                                 job("pending_review", "draft", "not a date", "bad"),
                                 job("pending_review", "draft", "2026-05-01T09:00:00Z", "early"),
                                 job("pending_review", "draft", nullptr, "none")};
    QStringList titles;
    for (const Json& j : ops::nextJobs(jobs)) titles << QString::fromStdString(j["title"].get<std::string>());
    // No or an unreadable time sorts as the epoch, in list order.
    QCOMPARE(titles, (QStringList{"bad", "none", "early"}));
  }

  void laneColumnsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("401") << 401 << 1;
    // The steps are 206 apart: 402, 608 and 814. Each edge is tested from its first width, and the
    // first two also from the width just below.
    QTest::newRow("402") << 402 << 2;
    QTest::newRow("607") << 607 << 2;
    QTest::newRow("608") << 608 << 3;
    QTest::newRow("814") << 814 << 4;
    QTest::newRow("wide") << 3000 << 4;
  }
  void laneColumnsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(ops::laneColumns(width), columns);
  }

  void contentLabelsNameTheKinds() {
    QCOMPARE(ops::contentLabel(Json("article")), QString("图文"));
    QCOMPARE(ops::contentLabel(Json("post")), QString("图文"));
    QCOMPARE(ops::contentLabel(Json("short_video")), QString("视频"));
    QCOMPARE(ops::contentLabel(Json("video")), QString("视频"));
    // A kind without a label of its own is shown as it came, a number as its digits, and a null as
    // the general word for content.
    QCOMPARE(ops::contentLabel(Json("live")), QString("live"));
    QCOMPARE(ops::contentLabel(Json(7)), QString("7"));
    QCOMPARE(ops::contentLabel(Json()), QString("内容"));
  }
};

QTEST_MAIN(OpsTaskCentreTest)
#include "ops_task_centre_test.moc"
