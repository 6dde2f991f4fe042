// The console's local records: the operations chat merged from its file,
// the command's session, the trend filter file, and the file names made
// from a workspace id.
#include <QTest>

#include "app/screens/ops_chat_store.h"
#include "app/screens/trend_filters.h"
#include "app/services/console_file_store.h"

using namespace orbilune::app;
using core::Json;
using screens::OpsChatRole;

namespace {

// A fixed moment stands in for the clock, so results can be compared exactly. The 125 milliseconds
// are there to show whether a written date keeps them.
const QDateTime kNow = QDateTime(QDate(2026, 5, 1), QTime(9, 30, 0, 125));

QStringList ids(const QList<screens::OpsChatSession>& sessions) {
  QStringList out;
  for (const auto& s : sessions) out << s.id;
  return out;
}

// The order matters: stored sessions replace these in place, so the tests find them by index, with
// douyin at 1.
const QStringList kDefaultIds{"general", "douyin", "kuaishou", "xiaohongshu", "video", "article"};

// Merges a stored file into fresh defaults. No value means the file was unusable; text that is not
// JSON at all would throw in the parser before the merge is reached.
std::optional<screens::StoredChat> merged(const char* json) {
  return screens::mergeStoredSessions(Json::parse(json), screens::defaultChatSessions(kNow), kNow);
}

}  // namespace

// Stored JSON goes through the decoders as parsed values and the current time is passed in, so no
// file is opened and the results do not depend on the clock.
class OpsConsoleStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void defaultSessionsHoldTheGreetingOnly() {
    const auto sessions = screens::defaultChatSessions(kNow);
    QCOMPARE(ids(sessions), kDefaultIds);
    QCOMPARE(sessions[0].messages.size(), 1);
    QVERIFY(sessions[0].messages[0].text.startsWith("运营指挥台已连接。"));
    // The greeting belongs to the first session; the other five start without messages.
    for (qsizetype i = 1; i < sessions.size(); ++i) QVERIFY(sessions[i].messages.isEmpty());
  }

  void aStoredDefaultReplacesItInPlaceAndOthersFollow() {
    // The list mixes a full session, one with nothing but an id, a second douyin, one with an
    // empty id and a bare number. The last two are skipped without spoiling the rest.
    auto chat = merged(R"({"active_session_id":"douyin","sessions":[
        {"id":"douyin","title":"抖音号","scope":"S","updated_at":"2026-04-01T08:00:00.000",
         "messages":[{"role":"user","text":"a","created_at":"2026-04-01T08:00:00.000"},
                     {"role":"bot","text":"b"}]},
        {"id":"custom-1"},
        {"id":"douyin","title":"second"},
        {"id":""},
        7]})");
    QVERIFY(chat);
    QStringList expected = kDefaultIds;
    // An unknown id is added after the six defaults, which puts it at index 6, where its missing
    // title and scope are checked below.
    expected << "custom-1";
    QCOMPARE(ids(chat->sessions), expected);
    QCOMPARE(chat->activeSessionId, QString("douyin"));
    const auto& douyin = chat->sessions[1];
    QCOMPARE(douyin.title, QString("抖音号"));  // the first of the two wins
    QCOMPARE(douyin.messages.size(), 2);
    QCOMPARE(douyin.messages[0].role, OpsChatRole::user);
    QCOMPARE(douyin.messages[1].role, OpsChatRole::assistant);  // "bot" names no role
    QCOMPARE(douyin.messages[1].createdAt, kNow);               // no date: the moment of reading
    // The session keeps the date from the file, although one of its messages fell back to the
    // moment of reading.
    QCOMPARE(douyin.updatedAt, QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
    QCOMPARE(chat->sessions[6].title, QString("未命名会话"));
    QCOMPARE(chat->sessions[6].scope, QString("自媒体"));
  }

  void anUnknownActiveIdFallsBackToGeneral() {
    auto chat = merged(R"({"active_session_id":"nowhere","sessions":[{"id":"video"}]})");
    QVERIFY(chat);
    // The stored id matches no session after the merge, so it is replaced; otherwise it would
    // point to nothing.
    QCOMPARE(chat->activeSessionId, QString("general"));
  }

  void unusableRootsChangeNothing_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("sessions an object") << QByteArray(R"({"sessions":{"id":"douyin"}})");
    QTest::newRow("root a list") << QByteArray(R"([{"id":"douyin"}])");
    // Messages of the wrong shape reject the whole file and not just their session, unlike a list
    // entry that is no object, which is merely skipped.
    QTest::newRow("messages a text") << QByteArray(R"({"sessions":[{"id":"douyin","messages":"x"}]})");
    QTest::newRow("no session with an id") << QByteArray(R"({"sessions":[{"title":"t"}]})");
    QTest::newRow("no sessions") << QByteArray(R"({"active_session_id":"douyin"})");
  }
  void unusableRootsChangeNothing() {
    QFETCH(QByteArray, json);
    // Parsing succeeds in each row, so the missing value comes from the merge itself.
    QVERIFY(!merged(json.constData()));
  }

  void datesRoundTripAsLocalTextsWithMilliseconds() {
    const screens::OpsChatMessage m{OpsChatRole::status, "x", kNow};
    // The text carries no zone or offset, so it is read back as local time.
    QCOMPARE(m.toJson().dump(), std::string(R"({"role":"status","text":"x","created_at":"2026-05-01T09:30:00.125"})"));
    // The fallback date passed in is invalid, so equality shows that the date came from the text
    // and not from the fallback.
    QCOMPARE(screens::OpsChatMessage::fromJson(m.toJson(), QDateTime()), m);
    // Microseconds, which another writer may keep, still read.
    const auto micro = screens::OpsChatMessage::fromJson(Json{{"created_at", "2026-05-01T09:30:00.125250"}}, {});
    // The microseconds .125250 are reduced to 125 milliseconds, the finest step a QDateTime holds.
    QCOMPARE(micro.createdAt, kNow);
  }

  void aCommandPicksItsSession_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("session");
    // The command names a platform and also a video script; the platform decides.
    QTest::newRow("douyin before video") << "生成3条抖音视频脚本" << "douyin";
    QTest::newRow("note platform") << "写一篇小红书笔记" << "xiaohongshu";
    QTest::newRow("script") << "做个脚本" << "video";
    QTest::newRow("article") << "写文章" << "article";
    // Without a keyword the function returns the id it was given as the second argument, here
    // kuaishou.
    QTest::newRow("no word") << "复盘一下" << "kuaishou";
  }
  void aCommandPicksItsSession() {
    QFETCH(QString, command);
    QFETCH(QString, session);
    QCOMPARE(screens::detectChatSessionId(command, "kuaishou"), session);
  }

  void trendConfigReadsOverTheDefaults_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<QString>("category");
    QTest::addColumn<qint64>("limit");
    const QStringList defaults{"douyin", "kuaishou", "xiaohongshu"};
    // The limit is held between 6 and 60: 100 becomes 60 and 3 becomes 6.
    QTest::newRow("limit above") << QByteArray(R"({"limit":100})") << defaults << "all" << qint64(60);
    QTest::newRow("limit below") << QByteArray(R"({"limit":3})") << defaults << "all" << qint64(6);
    // A file without a limit reads as 6, the lower bound, and not as the 18 of a newly made
    // config.
    QTest::newRow("limit absent") << QByteArray(R"({})") << defaults << "all" << qint64(6);
    QTest::newRow("limit as text") << QByteArray(R"({"limit":"24"})") << defaults << "all" << qint64(24);
    // Unknown names and repeats are dropped, so one weibo is left. When nothing is left, as in the
    // next row, the default platforms are used.
    QTest::newRow("known once") << QByteArray(R"({"platforms":["weibo","x","weibo"],"limit":18})")
                                << QStringList{"weibo"} << "all" << qint64(18);
    QTest::newRow("none known") << QByteArray(R"({"platforms":["x"],"limit":18})") << defaults << "all" << qint64(18);
    // A category that is not among the known ones reads as "all" and does not reject the file.
    QTest::newRow("old category word") << QByteArray(R"({"category":"technology","limit":18})") << defaults << "all"
                                       << qint64(18);
    QTest::newRow("known category") << QByteArray(R"({"category":"news","limit":18})") << defaults << "news"
                                    << qint64(18);
  }
  void trendConfigReadsOverTheDefaults() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, platforms);
    QFETCH(QString, category);
    QFETCH(qint64, limit);
    const auto config = screens::decodeTrendConfig(Json::parse(json.toStdString()));
    QVERIFY(config);
    QCOMPARE(config->platforms, platforms);
    QCOMPARE(config->category, category);
    QCOMPARE(config->limit, limit);
  }

  void trendConfigOfAWrongShapeKeepsEveryDefault() {
    QVERIFY(!screens::decodeTrendConfig(Json::parse(R"(["douyin"])")));
    // Platforms given as a text reject the whole config, so the valid limit of 30 is lost with
    // them.
    QVERIFY(!screens::decodeTrendConfig(Json::parse(R"({"platforms":"weibo","limit":30})")));
  }

  void trendConfigWritesAndQueriesInOrder() {
    screens::TrendConfig config;
    QCOMPARE(screens::encodeTrendConfig(config).dump(),
             std::string(R"({"platforms":["douyin","kuaishou","xiaohongshu"],"category":"all","limit":18})"));
    // The query leaves the category out while it is "all", although the file above writes it.
    const services::QueryParameters defaults{{"platforms", "douyin,kuaishou,xiaohongshu"}, {"limit", "18"}};
    QCOMPARE(screens::trendQueryParameters(config), defaults);
    config.platforms << "weibo";
    config.category = "news";
    // A specific category is sent and stands between the platforms and the limit; the platforms
    // are joined with commas in the order they were added.
    const services::QueryParameters chosen{
        {"platforms", "douyin,kuaishou,xiaohongshu,weibo"}, {"category", "news"}, {"limit", "18"}};
    QCOMPARE(screens::trendQueryParameters(config), chosen);
  }

  void detectTrendCategoryTakesTheFirstRow() {
    QCOMPARE(screens::detectTrendCategory("聊聊AI大模型"), QString("technology"));
    // Lower-case "ai" matches no row, so the result is "all".
    QCOMPARE(screens::detectTrendCategory("ai 工具"), QString("all"));
    QCOMPARE(screens::detectTrendCategory("美食明星探店"), QString("entertainment"));
    QCOMPARE(screens::detectTrendCategory("城市周末"), QString("local"));
  }

  void fileNamesComeFromASafeWorkspaceSegment_data() {
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("segment");
    QTest::newRow("uuid unchanged") << "3f2a9c1e-0b1d-4c55-9e0f-7d6a1b2c3d4e" << "3f2a9c1e-0b1d-4c55-9e0f-7d6a1b2c3d4e";
    QTest::newRow("slash") << "a/b" << "a_b";
    // A name of dots would step out of the file name's meaning as a path segment, so it becomes
    // "local", the same as an empty id, and not a row of underscores.
    QTest::newRow("parent step") << ".." << "local";
    QTest::newRow("dot") << "." << "local";
    QTest::newRow("none") << "" << "local";
    QTest::newRow("backslash and colon") << "c:\\x" << "c__x";
    QTest::newRow("chinese") << "工作区" << "___";
    // The emoji takes two UTF-16 units but gives one underscore, so the replacement goes by
    // character. The literal is split before the b because b is a hex digit and would otherwise be
    // read as part of the \x80 escape.
    QTest::newRow("outside the BMP is one piece") << QString::fromUtf8("a\xF0\x9F\x98\x80" "b") << "a_b";
    // 70 letters are cut to 60, which bounds the length of the file name. The uuid in the first
    // row, 36 characters long, passes whole.
    QTest::newRow("capped at 60") << QString(70, 'w') << QString(60, 'w');
  }
  void fileNamesComeFromASafeWorkspaceSegment() {
    QFETCH(QString, workspace);
    QFETCH(QString, segment);
    QCOMPARE(services::ConsoleFileStore::fileSegment(workspace), segment);
    const services::ConsoleFileStore store("/data");
    // Both files of a workspace use the same segment and differ in their prefix, so the chats and
    // the trend filter cannot overwrite each other.
    QCOMPARE(store.chatSessionsPath(workspace), "/data/social_ops_chats_" + segment + ".json");
    QCOMPARE(store.trendConfigPath(workspace), "/data/social_ops_trends_" + segment + ".json");
  }
};

QTEST_GUILESS_MAIN(OpsConsoleStoreTest)
#include "ops_console_store_test.moc"
