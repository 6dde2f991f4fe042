// The console's computations: the tolerant number read, the data desk and
// the trend structure with its forecasts, on worked values.
#include <QTest>

#include <limits>

#include "app/screens/ops_compute.h"

using namespace orbilune::app;
using core::Json;

// Json has no text form in QTest: compare the two as JSON texts.
#define QCOMPARE_JSON(actual, expected) \
  QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
namespace ops = screens::ops;

// Inputs are mostly written as JSON text or small literals and passed to free functions, so no
// window is needed. Where a whole document is compared as text, the order of its keys counts as
// well as the values.
class OpsComputeTest : public QObject {
  Q_OBJECT

 private slots:
  void numReadsNumbersAndIntegerTexts_data() {
    // The input is kept as JSON source, so a row can tell the number 15 from the text "15", which
    // carries its own quotes.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("fraction is cut") << QByteArray("1.9") << qint64(1);
    QTest::newRow("negative fraction toward zero") << QByteArray("-1.9") << qint64(-1);
    QTest::newRow("integer text") << QByteArray("\"15\"") << qint64(15);
    QTest::newRow("padded text") << QByteArray("\" 15 \"") << qint64(15);
    QTest::newRow("signed text") << QByteArray("\"-7\"") << qint64(-7);
    // A fraction is cut when it is a number, 1.9 giving 1, but as a text it is no integer and
    // gives 0.
    QTest::newRow("fraction text") << QByteArray("\"1.5\"") << qint64(0);
    QTest::newRow("word") << QByteArray("\"abc\"") << qint64(0);
    QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0);
    QTest::newRow("null") << QByteArray("null") << qint64(0);
    QTest::newRow("true") << QByteArray("true") << qint64(0);
    QTest::newRow("object") << QByteArray("{}") << qint64(0);
    QTest::newRow("huge number clamps") << QByteArray("1e30") << std::numeric_limits<qint64>::max();
    QTest::newRow("huge negative clamps") << QByteArray("-1e30") << std::numeric_limits<qint64>::min();
    // This is the largest unsigned 64-bit value. A plain conversion to qint64 would turn it into
    // -1, so it has to be clamped before the cast.
    QTest::newRow("huge unsigned clamps") << QByteArray("18446744073709551615") << std::numeric_limits<qint64>::max();
    // Numbers past the range clamp to the limit, while a text past the range counts as unreadable
    // and gives 0.
    QTest::newRow("text past the range") << QByteArray("\"99999999999999999999\"") << qint64(0);
  }
  void numReadsNumbersAndIntegerTexts() {
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    QCOMPARE(ops::num(Json::parse(json.toStdString())), expected);
  }

  void decodeMetricSnapshotKeepsObjectsOnly() {
    QCOMPARE_JSON(ops::decodeMetricSnapshot(R"({"views":3})"), Json({{"views", 3}}));
    // Empty, blank and broken texts are covered, and so is valid JSON of another kind: a list, a
    // number and a string. They all end as an empty object, so later lookups find no keys instead
    // of failing.
    for (const char* text : {"", "   ", "not json", "[1,2]", "42", "\"x\""}) {
      QCOMPARE_JSON(ops::decodeMetricSnapshot(QString::fromUtf8(text)), Json::object());
    }
  }

  // The small ranks fit a delta of 72 minus three per rank with a floor of 18: rank 7 gives 72 -
  // 21 = 51, rank 18 gives 18, and rank 40 stays at 18. A missing rank counts as 0. Heat leaves
  // the delta alone and moves the confidence from its base of 55: heat 100 adds 100 / 12 cut to 8,
  // which makes 63.
  void forecastOfWorkedValues_data() {
    QTest::addColumn<QByteArray>("trend");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("confidence");
    QTest::newRow("heat 100, no rank") << QByteArray(R"({"heat_score":100})") << qint64(72) << "即将上升" << qint64(63);
    QTest::newRow("rank 7") << QByteArray(R"({"heat_score":0,"rank":7})") << qint64(51) << "即将上升" << qint64(55);
    // One rank further the delta drops from 51 to 48 and the label changes, so this pair marks the
    // edge between the upper two labels. Ranks 15 and 16, at 27 and 24, do the same for the lower
    // two.
    QTest::newRow("rank 8") << QByteArray(R"({"rank":8})") << qint64(48) << "持续走高" << qint64(55);
    QTest::newRow("rank 15") << QByteArray(R"({"rank":15})") << qint64(27) << "持续走高" << qint64(55);
    QTest::newRow("rank 16") << QByteArray(R"({"rank":16})") << qint64(24) << "保持观察" << qint64(55);
    QTest::newRow("rank 18") << QByteArray(R"({"rank":18})") << qint64(18) << "保持观察" << qint64(55);
    QTest::newRow("rank 40") << QByteArray(R"({"rank":40})") << qint64(18) << "保持观察" << qint64(55);
    QTest::newRow("heat 420") << QByteArray(R"({"heat_score":420})") << qint64(72) << "即将上升" << qint64(90);
    // Negative heat does not pull the confidence below 55.
    QTest::newRow("negative heat") << QByteArray(R"({"heat_score":-500})") << qint64(72) << "即将上升" << qint64(55);
    QTest::newRow("huge rank") << QByteArray(R"({"rank":1e30})") << qint64(18) << "保持观察" << qint64(55);
    // Subtracting a huge negative rank goes past the top of the range, so the delta must stop at
    // the maximum instead of wrapping to a negative number.
    QTest::newRow("huge negative rank") << QByteArray(R"({"rank":-1e30})") << std::numeric_limits<qint64>::max()
                                        << "即将上升" << qint64(55);
  }
  void forecastOfWorkedValues() {
    QFETCH(QByteArray, trend);
    QFETCH(qint64, delta);
    QFETCH(QString, label);
    QFETCH(qint64, confidence);
    const Json in = Json::parse(trend.toStdString());
    const Json f = ops::buildTrendForecast(in);
    QCOMPARE(f["forecast_delta"].get<qint64>(), delta);
    QCOMPARE(QString::fromStdString(f["forecast_label"].get<std::string>()), label);
    QCOMPARE(f["confidence_score"].get<qint64>(), confidence);
    QCOMPARE_JSON(f["forecast_window"], Json("24h"));
  }

  void forecastCopiesTheRecordAndAppendsInOrder() {
    // The record already carries a forecast_heat of 1. It is overwritten with 100 + 72 = 172, and
    // the key appears once.
    const Json f = ops::buildTrendForecast(Json{{"id", "t1"}, {"heat_score", 100}, {"forecast_heat", 1}});
    QCOMPARE(f.dump(), std::string(R"({"id":"t1","heat_score":100,"forecast_heat":172,"forecast_label":"即将上升",)"
                                   R"("forecast_delta":72,"forecast_window":"24h","confidence_score":63})"));
  }

  void dataDeskCountsJobsOnTheirPlatformAndAccount() {
    const std::vector<Json> accounts{
        Json{{"id", "a1"}, {"platform", "douyin"}, {"display_name", "店"}},
        Json{{"id", "a2"}, {"platform", "kuaishou"}, {"health_status", "healthy"}},
    };
    // The snapshots are JSON inside a text field, so they are decoded a second time. The first job
    // has 5 + 2 + 1 + 1 = 9 engagements. The second adds 15 views from a text and 1 engagement, as
    // 1.9 is cut.
    const std::vector<Json> jobs{
        Json{{"platform", "douyin"},
             {"account_id", "a1"},
             {"metrics_snapshot", R"({"views":120,"likes":5,"comments":2,"saves":1,"shares":1,"leads":3})"}},
        // An account nobody lists: counted on its platform and overall only.
        Json{{"platform", "douyin"}, {"account_id", "ghost"}, {"metrics_snapshot", R"({"views":"15","likes":1.9})"}},
        // A snapshot that holds nothing still makes its platform's row.
        Json{{"platform", "weibo"}, {"metrics_snapshot", "[1]"}},
    };
    // The second trend names no platform, so its heat goes to a row called "unknown".
    const std::vector<Json> trends{Json{{"platform", "douyin"}, {"heat_score", 40}}, Json{{"heat_score", 2}}};
    const Json desk = ops::buildDataDeskData(accounts, jobs, trends);

    // Views are 120 + 15, engagements 9 + 1, and heat 40 + 2. The job with the unlisted account is
    // included.
    QCOMPARE_JSON(desk["overview"], Json({{"views", 135}, {"engagements", 10}, {"leads", 3}, {"total_heat", 42}}));
    const Json& platforms = desk["by_platform"];
    // Douyin leads with 135 views and the other three have none. Their order shows how rows come
    // into being: from trends first (unknown), then accounts (kuaishou), then jobs (weibo).
    QCOMPARE(platforms.size(), size_t(4));
    // The account count is 1, as the unlisted account of the second job does not add to it.
    QCOMPARE_JSON(platforms[0], Json({{"platform", "douyin"}, {"account_count", 1}, {"views", 135},
                                 {"engagements", 10}, {"leads", 3}, {"heat", 40}}));
    // Rows with equal views keep the order they were first seen in.
    QCOMPARE_JSON(platforms[1]["platform"], Json("unknown"));
    QCOMPARE_JSON(platforms[2]["platform"], Json("kuaishou"));
    QCOMPARE_JSON(platforms[3]["platform"], Json("weibo"));
    const Json& byAccount = desk["by_account"];
    // Just the first job belongs to this account, so the 15 views of the unlisted one are missing.
    // Absent names and auth status become null, while an absent health status becomes "unknown".
    QCOMPARE_JSON(byAccount[0], Json({{"account_id", "a1"}, {"platform", "douyin"}, {"display_name", "店"},
                                 {"account_name", nullptr}, {"auth_status", nullptr}, {"health_status", "unknown"},
                                 {"views", 120}, {"engagements", 9}, {"leads", 3}, {"job_count", 1}}));
    QCOMPARE_JSON(byAccount[1]["health_status"], Json("healthy"));
    // An account without jobs still gets its row, with zeros.
    QCOMPARE_JSON(byAccount[1]["job_count"], Json(0));
  }

  void dataDeskAccountsWithoutIdShareOneRowThatNoJobReaches() {
    const std::vector<Json> accounts{Json{{"platform", "douyin"}}, Json{{"platform", "kuaishou"}}};
    const std::vector<Json> jobs{Json{{"platform", "douyin"}, {"metrics_snapshot", R"({"views":5})"}}};
    const Json desk = ops::buildDataDeskData(accounts, jobs, {});
    QCOMPARE(desk["by_account"].size(), size_t(1));
    // Both accounts fall on the same empty id and the later one replaces the earlier, so the row
    // shows kuaishou.
    QCOMPARE_JSON(desk["by_account"][0]["platform"], Json("kuaishou"));
    // The job has no account id either, yet its 5 views are not credited to the shared row.
    QCOMPARE_JSON(desk["by_account"][0]["views"], Json(0));
  }

  void trendStructureSortsAndGroupsByCategoryText() {
    // Category b starts with a space, c is blank and d has none, so the grouping has to tell these
    // cases apart. The heat of d is a text and still has to sort and add up as 5.
    const std::vector<Json> trends{
        Json{{"id", "a"}, {"category", "tech"}, {"heat_score", 10}},
        Json{{"id", "b"}, {"category", " tech"}, {"heat_score", 30}},
        Json{{"id", "c"}, {"category", "  "}, {"heat_score", 20}},
        Json{{"id", "d"}, {"heat_score", "5"}},
    };
    const Json t = ops::buildTrendOpsData(trends);
    auto ids = [](const Json& list) {
      QStringList out;
      for (const Json& r : list) out << QString::fromStdString(r["id"].get<std::string>());
      return out;
    };
    // The order is by heat, highest first: 30, 20, 10, 5.
    QCOMPARE(ids(t["live"]), QStringList({"b", "c", "a", "d"}));
    QCOMPARE(ids(t["predictions"]), QStringList({"b", "c", "a", "d"}));
    // Without a rank the delta is 72, so 30 becomes 102. The same amount is added to each record,
    // which is why the predictions keep the order of the live list.
    QCOMPARE_JSON(t["predictions"][0]["forecast_heat"], Json(102));
    // The text is grouped untrimmed, so " tech" and "tech" stay apart. The blank and the missing
    // category share one row with 20 + 5 = 25. Rows are ordered by heat and not by count.
    QCOMPARE_JSON(t["by_category"], Json::parse(R"([{"category":" tech","count":1,"heat":30},)"
                                           R"({"category":"未分类","count":2,"heat":25},)"
                                           R"({"category":"tech","count":1,"heat":10}])"));
  }

  void emptyListsGiveZerosAndEmptyLists() {
    // Empty input must still give the full shape, with zeros and empty lists instead of null or
    // missing keys, so a reader needs no special case.
    const Json desk = ops::buildDataDeskData({}, {}, {});
    QCOMPARE(desk.dump(), std::string(R"({"overview":{"views":0,"engagements":0,"leads":0,"total_heat":0},)"
                                      R"("by_platform":[],"by_account":[]})"));
    QCOMPARE(ops::buildTrendOpsData({}).dump(), std::string(R"({"live":[],"predictions":[],"by_category":[]})"));
  }
};

// Starts with a core application and no GUI, which is enough as nothing here creates a widget.
QTEST_GUILESS_MAIN(OpsComputeTest)
#include "ops_compute_test.moc"
