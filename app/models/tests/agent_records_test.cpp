// Strict agent, team and skill records; the lenient soul; message times.
#include <QTest>

#include "app/models/agent.h"
#include "app/models/message.h"
#include "app/models/soul.h"

using namespace orbilune::app::models;

namespace {
// Json::parse throws on malformed text, so a typo in a literal ends the test with an exception and
// is not mistaken for a refused record.
Json parse(const QString& text) { return Json::parse(text.toStdString()); }
}  // namespace

// Feeds literal JSON to the readers and compares fields, whole records or dumped text. A slot with
// a twin ending in _data runs once for each row the twin adds; QFETCH picks a column by its name,
// which must match the addColumn call.
class AgentRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void agentWithIdAndNameOnlyTakesDefaults() {
    auto a = Agent::fromJson(parse(R"({"id":"a1","name":"Ann"})"));
    // error() belongs to a failed read, so the message is an empty text when the read succeeded.
    QVERIFY2(a, a ? "" : a.error().c_str());
    QCOMPARE(a->roleDescription, QString());
    QCOMPARE(a->persona, QString());
    QCOMPARE(a->teamId, QString());
    QCOMPARE(a->soulId, QString());
    QCOMPARE(a->maxLoad, 1);
    QCOMPARE(a->status, AgentModelStatus::offline);
    QVERIFY(a->skills.isEmpty());
    QVERIFY(a->runningTasks.isEmpty());
    QVERIFY(!a->createdAt && !a->updatedAt);
    // Nulls count as absent.
    auto n = Agent::fromJson(parse(R"({"id":"a1","name":"Ann","max_load":null,"skills":null,"created_at":null})"));
    QVERIFY(n);
    // Comparing with the record above checks the null number, list and date in one step.
    QCOMPARE(*n, *a);
  }

  void agentStatusByExactName_data() {
    // The enum travels as an int, a type QTest can store and print without any registration.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::newRow("online") << "online" << int(AgentModelStatus::online);
    QTest::newRow("starting") << "starting" << int(AgentModelStatus::starting);
    QTest::newRow("stopping") << "stopping" << int(AgentModelStatus::stopping);
    // Neither a different case nor an unknown word fails the read; both come out as offline, the
    // same value an absent status gives.
    QTest::newRow("case differs") << "Online" << int(AgentModelStatus::offline);
    QTest::newRow("unknown") << "asleep" << int(AgentModelStatus::offline);
  }
  void agentStatusByExactName() {
    QFETCH(QString, text);
    QFETCH(int, status);
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    Json j = {{"id", "a"}, {"name", "n"}, {"status", text.toStdString()}};
    auto a = Agent::fromJson(j);
    QVERIFY(a);
    QCOMPARE(int(a->status), status);
  }

  // Each row is an agent, team or skill that must not read.
  void strictReadsFail_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    // The values are streamed in the order of the addColumn calls above: record first, then json.
    auto row = [](const char* name, const char* record, const char* json) {
      QTest::newRow(name) << QString(record) << QString(json);
    };
    row("skills holds a number", "agent", R"({"id":"a","name":"n","skills":[1]})");
    // The parser stores both 1.0 and 1e0 as floating point, so they are refused although their
    // value is whole.
    row("max_load 1.0", "agent", R"({"id":"a","name":"n","max_load":1.0})");
    row("max_load exponent", "agent", R"({"id":"a","name":"n","max_load":1e0})");
    row("max_load text", "agent", R"({"id":"a","name":"n","max_load":"1"})");
    row("name absent", "agent", R"({"id":"a"})");
    row("id a number", "agent", R"({"id":1,"name":"n"})");
    row("running_tasks not a list", "agent", R"({"id":"a","name":"n","running_tasks":"t"})");
    row("created_at a number", "agent", R"({"id":"a","name":"n","created_at":5})");
    // A date that is present must be a valid date text. Only null or a missing key counts as no
    // date, as the defaults test shows.
    row("created_at empty", "agent", R"({"id":"a","name":"n","created_at":""})");
    row("updated_at garbage", "agent", R"({"id":"a","name":"n","updated_at":"yesterday"})");
    row("not an object", "agent", R"([])");
    row("member not an object", "team", R"({"id":"t","name":"T","members":["m"]})");
    // A failure inside one member fails the whole team; the member is not skipped.
    row("member without role", "team", R"({"id":"t","name":"T","members":[{"id":"m","name":"M"}]})");
    row("member max_load fraction", "team",
        R"({"id":"t","name":"T","members":[{"id":"m","name":"M","role":"r","max_load":2.5}]})");
    row("description a number", "team", R"({"id":"t","name":"T","description":3})");
    row("skill_pool holds a number", "team", R"({"id":"t","name":"T","skill_pool":[3]})");
    row("skill description a list", "skill", R"({"id":"s","name":"S","description":[]})");
    row("skill without id", "skill", R"({"name":"S"})");
  }
  void strictReadsFail() {
    QFETCH(QString, record);
    QFETCH(QString, json);
    const Json j = parse(json);
    // Starts as true so that a row with a misspelled record name fails here instead of passing
    // without any read.
    bool read = true;
    if (record == "agent") read = Agent::fromJson(j).has_value();
    if (record == "team") read = Team::fromJson(j).has_value();
    if (record == "skill") read = Skill::fromJson(j).has_value();
    QVERIFY(!read);
  }

  void agentRoundTripsInKeyOrder() {
    auto a = Agent::fromJson(parse(
        R"({"id":"a","name":"n","max_load":3,"status":"busy","skills":["git"],"created_at":"2026-03-04T05:06:07Z"})"));
    QVERIFY(a);
    // Comparing the dumped text, not parsed JSON, makes the key order part of the check. Absent
    // texts are written as "", an absent list as [], an absent date as null, and a present date in
    // UTC with milliseconds, so 05:06:07Z becomes 05:06:07.000Z.
    const QString expected = R"({"id":"a","name":"n","role_description":"","max_load":3,"status":"busy",)"
                             R"("skills":["git"],"running_tasks":[],"team_id":"","soul_id":"","persona":"",)"
                             R"("created_at":"2026-03-04T05:06:07.000Z","updated_at":null})";
    QCOMPARE(QString::fromStdString(a->toJson().dump()), expected);
    auto back = Agent::fromJson(a->toJson());
    QVERIFY(back);
    QCOMPARE(*back, *a);
  }

  void copyWithReplacesTheFourLiveFields() {
    // Every field that copyWith must replace starts with a value different from the one passed
    // below, so a field left unreplaced shows up.
    auto preset = Agent::fromJson(parse(
        R"({"id":"p","name":"Preset","role_description":"r","max_load":4,"team_id":"t","soul_id":"s",)"
        R"("persona":"old","skills":["a"],"running_tasks":["x"],"status":"online","created_at":"2026-01-01T00:00:00Z"})"));
    QVERIFY(preset);
    const Agent c = preset->copyWith("new", {"t1", "t2"}, {"git"}, AgentModelStatus::busy);
    QCOMPARE(c.persona, QString("new"));
    QCOMPARE(c.runningTasks, (QStringList{"t1", "t2"}));
    QCOMPARE(c.skills, QStringList({"git"}));
    QCOMPARE(c.status, AgentModelStatus::busy);
    // Puts the four replaced fields back to the preset's values. If the result equals the preset,
    // copyWith carried over the rest, such as id, max_load, team_id and created_at. A field later
    // added to Agent is covered too, as long as its equality compares it.
    Agent rest = c;
    rest.persona = preset->persona;
    rest.runningTasks = preset->runningTasks;
    rest.skills = preset->skills;
    rest.status = preset->status;
    QCOMPARE(rest, *preset);
  }

  void teamReadsMembers() {
    auto t = Team::fromJson(parse(
        R"({"id":"t","name":"T","description":null,"skill_pool":["git"],"members":[{"id":"m","name":"M","role":"lead"}]})"));
    QVERIFY(t);
    QCOMPARE(t->members.size(), size_t(1));
    QCOMPARE(t->members[0].role, QString("lead"));
    // A missing members list reads as an empty one, while the null description above reads without
    // failing.
    auto empty = Team::fromJson(parse(R"({"id":"t","name":"T"})"));
    QVERIFY(empty && empty->members.empty());
  }

  void skillNameZh() {
    auto git = Skill::fromJson(parse(R"({"id":"git","name":"Git"})"));
    QVERIFY(git);
    QCOMPARE(git->nameZh(), QString("Git助手"));
    // The label follows the id, so "cicd" ignores the name "CI", while the unlisted id "mystery"
    // returns its name. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    QCOMPARE((Skill{"cicd", "CI", ""}.nameZh()), QString("CI/CD自动化"));
    QCOMPARE((Skill{"mystery", "Mystery", ""}.nameZh()), QString("Mystery"));
    const QString expected = R"({"id":"git","name":"Git","description":""})";
    QCOMPARE(QString::fromStdString(git->toJson().dump()), expected);
  }

  void soulPersonaFallsBack() {
    // Both fallbacks are present, so this fixes their order: description is tried before
    // decision_style.
    auto withDescription = Soul::fromJson(parse(R"({"description":"d","decision_style":"ds"})"));
    QVERIFY(withDescription);
    QCOMPARE(withDescription->persona, QString("d"));
    auto withStyle = Soul::fromJson(parse(R"({"decision_style":"ds"})"));
    QVERIFY(withStyle);
    QCOMPARE(withStyle->persona, QString("ds"));
    // No soul field is required, so an empty object reads and persona stays empty.
    auto none = Soul::fromJson(parse(R"({})"));
    QVERIFY(none);
    QCOMPARE(none->persona, QString());
  }

  void soulCategoryFromTags() {
    // The first tag is stored as the category itself, and categoryName then looks that text up.
    // "产品" is one of the listed keys; the second tag "x" is ignored.
    auto product = Soul::fromJson(parse(R"({"tags":["产品","x"]})"));
    QVERIFY(product);
    QCOMPARE(product->category, QString("产品"));
    QCOMPARE(product->categoryName(), QString("产品经理"));
    auto empty = Soul::fromJson(parse(R"({"tags":[]})"));
    QVERIFY(empty);
    QCOMPARE(empty->category, QString("general"));
    QCOMPARE(empty->categoryName(), QString("通用"));
    // tags is only looked at when category is missing.
    auto given = Soul::fromJson(parse(R"({"category":"coder","tags":"bad"})"));
    QVERIFY(given);
    QCOMPARE(given->categoryName(), QString("程序员"));
    // The same bad tags value now fails, because without a category the fallback has to read it.
    QVERIFY(!Soul::fromJson(parse(R"({"tags":"bad"})")));
  }

  void soulNumbersAndKinds() {
    // One record shows several lenient rules: the id 7 becomes the text "7", install_count stands
    // in for the missing uses and 12.9 is cut to 12, and traits that are not a list read as empty.
    auto s = Soul::fromJson(parse(R"({"id":7,"install_count":12.9,"rating":4,"traits":"calm","is_installed":true})"));
    QVERIFY(s);
    QCOMPARE(s->id, QString("7"));
    QCOMPARE(s->uses, 12);
    QCOMPARE(s->rating, 4.0);
    QVERIFY(s->traits.isEmpty());
    QVERIFY(s->isInstalled);
    auto usesWins = Soul::fromJson(parse(R"({"uses":3,"install_count":12})"));
    QVERIFY(usesWins);
    QCOMPARE(usesWins->uses, 3);
    auto traits = Soul::fromJson(parse(R"({"traits":["a",1,true]})"));
    QVERIFY(traits);
    // Elements of any kind are kept in their text form, so the list does not shrink.
    QCOMPARE(traits->traits, (QStringList{"a", "1", "true"}));
    // Leniency does not extend to flags and numbers: a text that merely looks like one is refused,
    // not converted.
    QVERIFY(!Soul::fromJson(parse(R"({"is_installed":"true"})")));
    QVERIFY(!Soul::fromJson(parse(R"({"rating":"4"})")));
    QVERIFY(!Soul::fromJson(parse(R"({"uses":"3"})")));
  }

  void soulToJsonWritesFourteenKeys() {
    auto s = Soul::fromJson(parse(R"({"id":"s","rating":4,"traits":["a"]})"));
    QVERIFY(s);
    // rating is a double, so the 4 read above is written as 4.0. Fields missing from the input are
    // still written, with their defaults.
    const QString expected = R"({"id":"s","name":"","persona":"","category":"general","description":"",)"
                             R"("source_person":"","traits":["a"],"decision_style":"","communication_style":"",)"
                             R"("uses":0,"rating":4.0,"version":"","author":"","is_installed":false})";
    QCOMPARE(QString::fromStdString(s->toJson().dump()), expected);
  }

  void messageCreatedAtFloorsToMilliseconds_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<qint64>("millis");
    // Flooring differs from integer division below zero: -500 / 1000 would give 0, but the floor
    // of -0.5 is -1.
    QTest::newRow("half a ms before the epoch") << qint64(-500) << qint64(-1);
    QTest::newRow("the epoch") << qint64(0) << qint64(0);
    QTest::newRow("1.999 ms") << qint64(1999) << qint64(1);
    // A whole negative millisecond must stay as it is, which catches a floor that subtracts one
    // from every negative value.
    QTest::newRow("-1 ms exactly") << qint64(-1000) << qint64(-1);
  }
  void messageCreatedAtFloorsToMilliseconds() {
    QFETCH(qint64, micros);
    QFETCH(qint64, millis);
    Message m{"m1", "room", "user", "hi", Message::Time(std::chrono::microseconds(micros))};
    const Json j = m.toJson();
    // The time must be written as an integer, not as a date text or a floating-point number.
    QVERIFY(j["created_at"].is_number_integer());
    QCOMPARE(j["created_at"].get<qint64>(), millis);
    // The text stops just before the number, so this checks the key order while the compare above
    // checks the value.
    const QString head = R"({"id":"m1","conversation_id":"room","sender_id":"user","content":"hi","created_at":)";
    QVERIFY(QString::fromStdString(j.dump()).startsWith(head));
  }
};

// Runs on a QCoreApplication, without a GUI. The include after it brings in the meta-object code,
// needed here because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AgentRecordsTest)
#include "agent_records_test.moc"
