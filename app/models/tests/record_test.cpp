// Records read and written from their field lists: a refused value names its
// record and field, and what is written reads back the same.
#include <QTest>

#include "app/models/agent.h"
#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/models/saas_session.h"

using namespace orbilune::app::models;

namespace {

// Returns the error text, or the marker "<read>" if the record was accepted, so an unexpected
// success shows up in the comparison. T must be named at the call because no argument depends on
// it.
template <class T>
QString errorOf(const char* json) {
  auto r = readRecord<T>(Json::parse(json));
  return QString::fromStdString(r ? std::string("<read>") : r.error());
}

// Compares the second read with the first, not with the input text, since writing fills in
// defaults and may change a value's form. It must return void because QVERIFY2 leaves by a plain
// return. That return ends just this helper: the caller goes on to its next record, with the
// failure already recorded.
template <class T>
void roundTrips(const char* json) {
  auto first = readRecord<T>(Json::parse(json));
  QVERIFY2(first, first ? "" : first.error().c_str());
  const Json written = writeRecord(*first);
  auto again = readRecord<T>(written);
  QVERIFY2(again, again ? "" : again.error().c_str());
  QVERIFY2(*again == *first, written.dump().c_str());
}

}  // namespace

class RecordTest : public QObject {
  Q_OBJECT
 private slots:
  void aRefusedValueNamesItsField_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lenient number") << errorOf<LeadItem>(R"({"id":"l","deal_value":"12"})")
                                    << QString("LeadItem: deal_value: expected a number, got a string");
    QTest::newRow("strict required") << errorOf<Agent>(R"({"name":"n"})") << QString("Agent: id: required");
    // The message gives the JSON kind, so 1.0 is reported as "a number" even though its value is
    // whole.
    QTest::newRow("strict integer") << errorOf<Agent>(R"({"id":"a","name":"n","max_load":1.0})")
                                    << QString("Agent: max_load: expected a whole number, got a number");
    QTest::newRow("strict text") << errorOf<Skill>(R"({"id":"s","name":7})")
                                 << QString("Skill: name: expected a string, got a number");
    // Each level puts its own record and field name in front of the inner message, so the text
    // reads as a path from the outermost record to the value.
    QTest::newRow("nested record") << errorOf<AuthSessionSummary>(R"({"user":"x"})")
                                   << QString("AuthSessionSummary: user: SessionUser: expected a JSON object, got a string");
    // The path names the list and the element's record type, but not the element's position.
    QTest::newRow("list of records") << errorOf<Team>(R"({"id":"t","name":"n","members":[{"id":"m","name":"x"}]})")
                                     << QString("Team: members: TeamMember: role: required");
    QTest::newRow("not an object") << errorOf<BrandItem>("[]")
                                   << QString("BrandItem: expected a JSON object, got an array");
  }
  void aRefusedValueNamesItsField() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
  }

  void writtenRecordsReadBackTheSame() {
    // 05:06:07+08:00 is 21:06:07Z on the day before, so the round trip must keep the moment, not
    // just the clock digits.
    roundTrips<BrandItem>(R"({"id":1,"name":"B","platform":null,"created_at":"2026-03-04T05:06:07+08:00"})");
    roundTrips<ContentPlanItem>(R"({"id":"p","scheduled_at":"2026-03-04T05:06:07.250Z","status":"done"})");
    roundTrips<ContentAssetItem>(R"({"id":"a","tags":["x"],"published_at":"2026-03-04T05:06:07Z"})");
    roundTrips<LeadItem>(R"({"id":"l","deal_value":19.9,"next_follow_up_at":"2026-01-02T08:00:00Z"})");
    roundTrips<AuthSessionSummary>(R"({"token":"t","user":{"id":"u"},"workspace":{"id":"w","plan":"pro"}})");
    roundTrips<Agent>(R"({"id":"a","name":"n","status":"busy","skills":["git"],"created_at":"2026-01-02T08:00:00Z"})");
    roundTrips<Team>(R"({"id":"t","name":"n","members":[{"id":"m","name":"x","role":"lead","max_load":3}]})");
  }

  void writingFollowsTheFieldList() {
    auto lead = readRecord<LeadItem>(Json::parse(R"({"deal_value":3.7,"next_follow_up_at":"2026-01-02T16:00:00+08:00"})"));
    QVERIFY(lead);
    const Json j = writeRecord(*lead);
    std::vector<std::string> keys;
    // Walks the keys in the order the object holds them, so the first and last keys show that
    // writing follows the field list.
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    QVERIFY(keys.front() == "id" && keys.back() == "updated_at");
    // A field added to or removed from LeadItem's list changes this count.
    QCOMPARE(keys.size(), size_t(17));
    // On a const Json, [] requires the key to exist; these lookups rely on absent fields being
    // written too.
    QVERIFY(j["intent_level"] == "medium");
    // The fraction was dropped while reading, so 3.7 is written as 3.
    QVERIFY(j["deal_value"] == 3);
    // 16:00 at +08:00 is 08:00 UTC, the form in which dates are written.
    QVERIFY2(j["next_follow_up_at"] == "2026-01-02T08:00:00.000Z", j.dump().c_str());
    QVERIFY(j["created_at"].is_null());
  }
};

QTEST_GUILESS_MAIN(RecordTest)
#include "record_test.moc"
