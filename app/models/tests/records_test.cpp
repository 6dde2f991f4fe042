// Lenient reading of the workspace records, and the shared date reader.
#include <QTest>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/models/saas_session.h"

using namespace orbilune::app::models;

namespace {
// Throws on malformed JSON, so a row marked as not reading has to be valid JSON of the wrong
// shape.
Json parse(const char* text) { return Json::parse(text); }
}  // namespace

// Checks record reading through one shared table of cases, then the helpers for dates and for the
// text form of numbers on their own.
class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  // One row per case: record, JSON, whether it reads, the field checked and
  // its expected text ("<none>" for an absent date).
  void readsLeniently_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // Takes the cells in column order; rows that must fail leave field and expected empty, because
    // nothing is compared for them.
    auto row = [](const char* name, const char* record, const char* json, bool reads, const char* field,
                  const QString& expected) {
      QTest::newRow(name) << QString(record) << QString(json) << reads << QString(field) << expected;
    };
    row("brand numeric id", "brand", R"({"id":42})", true, "id", "42");
    // The same input as the row above, checked on another field: a row compares one field, so each
    // default needs its own row.
    row("brand default platform", "brand", R"({"id":42})", true, "platform", "mixed");
    row("brand empty name", "brand", R"({"id":42})", true, "name", "");
    row("brand null platform", "brand", R"({"platform":null})", true, "platform", "mixed");
    row("brand boolean name", "brand", R"({"name":true})", true, "name", "true");
    // A double keeps its decimal part as text, so 12.0 gives "12.0" and not "12".
    row("brand double name", "brand", R"({"name":12.0})", true, "name", "12.0");
    // Defaults belong to each record: a plan's platform is empty, while a brand's is "mixed".
    row("plan platform empty", "plan", R"({"id":"p"})", true, "platform", "");
    row("plan content type", "plan", R"({"id":"p"})", true, "content_type", "post");
    row("plan source", "plan", R"({"id":"p"})", true, "source", "manual");
    row("plan status", "plan", R"({"id":"p"})", true, "status", "idea");
    row("asset null status", "asset", R"({"status":null})", true, "status", "draft");
    // An asset's date never fails the read in these rows: an empty text, garbage and a number all
    // come out as no date.
    row("asset published empty", "asset", R"({"published_at":""})", true, "published_at", "<none>");
    row("asset published garbage", "asset", R"({"published_at":"x"})", true, "published_at", "<none>");
    row("asset published number", "asset", R"({"published_at":5})", true, "published_at", "<none>");
    row("asset published utc", "asset", R"({"published_at":"2026-03-04T05:06:07Z"})", true, "published_at",
        "2026-03-04T05:06:07.000Z");
    row("lead deal value cut", "lead", R"({"deal_value":1999.99})", true, "deal_value", "1999");
    // The cut goes toward zero: -3.7 becomes -3, where flooring would give -4.
    row("lead deal value negative cut", "lead", R"({"deal_value":-3.7})", true, "deal_value", "-3");
    // A text or a boolean fails the read, unlike null two rows below, which gives the default 0.
    row("lead deal value text fails", "lead", R"({"deal_value":"1999"})", false, "", "");
    row("lead deal value bool fails", "lead", R"({"deal_value":true})", false, "", "");
    row("lead deal value null", "lead", R"({"deal_value":null})", true, "deal_value", "0");
    row("lead intent", "lead", R"({})", true, "intent_level", "medium");
    row("lead deal stage", "lead", R"({})", true, "deal_stage", "new");
    // The missing workspace is read as an empty object, so its own defaults apply and the plan is
    // "starter".
    row("session no workspace plan", "session", R"({"token":"t","user":{"name":"n"}})", true, "workspace.plan",
        "starter");
    row("session no workspace id", "session", R"({"token":"t"})", true, "workspace.id", "");
    row("session null user", "session", R"({"user":null})", true, "user.email", "");
    // A value of the wrong kind is different from null: a text user or a list workspace fails the
    // whole session.
    row("session text user fails", "session", R"({"user":"x"})", false, "", "");
    row("session list workspace fails", "session", R"({"workspace":[]})", false, "", "");
    row("session token", "session", R"({"token":"abc","workspace":{"id":"w1","plan":"pro"}})", true,
        "workspace.plan", "pro");
    row("not an object fails", "brand", R"([1])", false, "", "");
  }

  void readsLeniently() {
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(bool, reads);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The temporary byte array lives until the end of this statement, which is enough because
    // parse has finished with the text by then.
    const Json j = parse(json.toUtf8().constData());
    // Turns an absent date into a visible marker, so it cannot be confused with an empty text.
    auto date = [](const std::optional<QDateTime>& d) {
      return d ? d->toString(Qt::ISODateWithMs) : QString("<none>");
    };
    QString got;
    // Starts as false, so a row that should read but names an unknown record fails at the first
    // compare.
    bool ok = false;
    std::string error;
    // In each branch the last alternative takes any field name not tested before it. A row
    // checking a new field therefore needs its own test here, or it would be compared with that
    // last field, such as the brand's name.
    if (record == "brand") {
      auto r = BrandItem::fromJson(j);
      ok = r.has_value();
      if (!ok) error = r.error();
      else got = field == "id" ? r->id : field == "platform" ? r->platform : r->name;
    } else if (record == "plan") {
      auto r = ContentPlanItem::fromJson(j);
      ok = r.has_value();
      if (ok) {
        got = field == "platform" ? r->platform
              : field == "content_type" ? r->contentType
              : field == "source" ? r->source
                                  : r->status;
      }
    } else if (record == "asset") {
      auto r = ContentAssetItem::fromJson(j);
      ok = r.has_value();
      if (ok) got = field == "status" ? r->status : date(r->publishedAt);
    } else if (record == "lead") {
      auto r = LeadItem::fromJson(j);
      ok = r.has_value();
      if (!ok) error = r.error();
      else got = field == "deal_value" ? QString::number(r->dealValue)
                 : field == "intent_level" ? r->intentLevel
                                           : r->dealStage;
    } else if (record == "session") {
      auto r = AuthSessionSummary::fromJson(j);
      ok = r.has_value();
      if (!ok) error = r.error();
      else got = field == "workspace.plan" ? r->workspace.plan
                 : field == "workspace.id" ? r->workspace.id
                                           : r->user.email;
    }
    QCOMPARE(ok, reads);
    if (reads) QCOMPARE(got, expected);
    // The plan and asset branches do not keep the error text, so they are left out of this check.
    if (!reads && record != "plan" && record != "asset") QVERIFY2(!error.empty(), "a failed read says why");
  }

  void parseDateForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc");  // "" for none; "local:<text>" for a local time
    QTest::newRow("rfc3339 z") << "2026-12-17T08:00:00Z" << "2026-12-17T08:00:00.000Z";
    // Digits past the milliseconds are cut off: .123456 becomes .123.
    QTest::newRow("fraction") << "2026-12-17T08:00:00.123456Z" << "2026-12-17T08:00:00.123Z";
    QTest::newRow("offset") << "2026-12-17T08:00:00+08:00" << "2026-12-17T00:00:00.000Z";
    // The offset may come without a colon. Local time is UTC minus 1:30, so 08:00 there is 09:30
    // UTC.
    QTest::newRow("negative offset") << "2026-12-17T08:00:00-0130" << "2026-12-17T09:30:00.000Z";
    QTest::newRow("space") << "2026-12-17 08:00:00Z" << "2026-12-17T08:00:00.000Z";
    QTest::newRow("lower t and z") << "2026-12-17t08:00:00z" << "2026-12-17T08:00:00.000Z";
    QTest::newRow("no zone is local") << "2026-12-17T08:00:00" << "local:2026-12-17T08:00:00.000";
    // The "local:" prefix tells the test to compare clock time, which keeps the row independent of
    // the machine's time zone.
    QTest::newRow("date alone is local midnight") << "2026-12-17" << "local:2026-12-17T00:00:00.000";
    QTest::newRow("no seconds") << "2026-12-17T08:30Z" << "2026-12-17T08:30:00.000Z";
    QTest::newRow("bad month") << "2026-13-01" << "";
    // The day is checked against its month; 30 February is refused, not carried into March.
    QTest::newRow("bad day") << "2026-02-30T00:00:00Z" << "";
    // Hour 24 is refused, not taken as midnight of the next day.
    QTest::newRow("bad hour") << "2026-12-17T24:00:00Z" << "";
    QTest::newRow("trailing junk") << "2026-12-17T08:00:00Zx" << "";
    // A decimal point must be followed by at least one digit.
    QTest::newRow("empty fraction") << "2026-12-17T08:00:00.Z" << "";
    QTest::newRow("words") << "yesterday" << "";
  }

  void parseDateForms() {
    QFETCH(QString, text);
    QFETCH(QString, utc);
    // Json built from a string holds that text as a value; nothing is parsed as JSON here.
    auto d = parseDate(Json(text.toStdString()));
    if (utc.isEmpty()) {
      QVERIFY2(!d, qPrintable(text));
      // Ends this row only; the following rows still run.
      return;
    }
    QVERIFY2(d, qPrintable(text));
    if (utc.startsWith("local:")) {
      QCOMPARE(d->timeSpec(), Qt::LocalTime);
      // mid(6) drops the six characters of "local:".
      QCOMPARE(d->toString(Qt::ISODateWithMs), utc.mid(6));
    } else {
      // Converting to UTC first lets dates with different offsets be compared as moments.
      QCOMPARE(d->toUTC().toString(Qt::ISODateWithMs), utc);
    }
  }

  void nullAndAbsentDatesAreNone() {
    QVERIFY(!parseDate(Json(nullptr)));
    // A key that is not in the object gives no date, just as null does.
    QVERIFY(!readDate(Json::object(), "x"));
  }

  void doublesPrintAsTheToolkitDoes_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0 << "12.0";
    QTest::newRow("fraction") << 1999.99 << "1999.99";
    QTest::newRow("small") << 0.001 << "0.001";
    // The exponent is not padded: 1.5e-7, where printf would give 1.5e-07.
    QTest::newRow("tiny") << 1.5e-7 << "1.5e-7";
    QTest::newRow("huge") << 1e21 << "1e+21";
    // This value is below 1e21, so it is written in full with ".0", while 1e21 in the row above
    // switches to an exponent.
    QTest::newRow("big whole") << 123456789012345680000.0 << "123456789012345680000.0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("zero") << 0.0 << "0.0";
  }

  void doublesPrintAsTheToolkitDoes() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(doubleText(value)), text);
  }

  void integersKeepTheirDecimalText() {
    QCOMPARE(textForm(Json(42)), QString("42"));
    QCOMPARE(textForm(Json(-7)), QString("-7"));
    // This is the largest 64-bit unsigned value, beyond the signed range; going through a signed
    // integer or a double would change its digits.
    QCOMPARE(textForm(Json(18446744073709551615ull)), QString("18446744073709551615"));
  }
};

QTEST_MAIN(RecordsTest)
#include "records_test.moc"
