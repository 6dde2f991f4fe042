// SaaSService against a loopback fixture that keeps the raw requests: the
// paths, queries and bodies it sends, and how it reads what comes back.
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <set>

#include "app/providers/app_providers.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using core::Json;
using services::SaaSCall;
using services::SaaSError;
using testing::LoopbackFixture;
using testing::ScriptedReply;

namespace {

// Turns an asynchronous call into a plain value: the callback stores the outcome while the event
// loop spins. The outer optional tells "no answer yet" from an answer that is itself a failure. A
// wait that runs out comes back as an ordinary failed outcome, so the calling test reports it
// instead of hanging.
template <class T>
typename SaaSCall<T>::Outcome await(const SaaSCall<T>& call) {
  std::optional<typename SaaSCall<T>::Outcome> got;
  call.then([&](const auto& o) { got = o; });
  if (!testing::spinUntil([&] { return got.has_value(); })) {
    return std::unexpected(SaaSError{SaaSError::Kind::Type, {}, "the test waited 10 s for the call"});
  }
  return *got;
}

// A provider container whose API address is the fixture's. The override is made in the
// constructor, before the first read of a service, and the address is captured by value because
// the factory runs later. Both accessors read the same container, so a session set through auth()
// is the one the workspace calls use.
struct App {
  explicit App(const LoopbackFixture& f) {
    providers.overrideWith(providers::apiOptionsProvider, [url = f.baseUrl()](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
  }
  services::SaaSService& saas() { return providers.read(providers::saasServiceProvider); }
  services::AuthNotifier& auth() { return providers.read(providers::authProvider); }
  // The workspace id is a parameter so that a test can put an awkward id into the path. The token
  // stays "tok-1", which the current-session test expects to get back.
  void signIn(const QString& workspace = "w1") {
    auth().setSession({"tok-1", {"u1", "User", "u@example.com"}, {workspace, "Workspace", "pro"}});
  }
  core::AppProviders providers;
};

// The failure of a call; none when it succeeded.
template <class T>
std::optional<SaaSError> errorOf(const SaaSCall<T>& call) {
  // The outcome holds either a value or an error, and error() may be read only on a failure;
  // success is therefore mapped to an empty optional first.
  const auto o = await(call);
  if (o) return std::nullopt;
  return o.error();
}

// Needs at least one recorded request, since back() on an empty list is undefined. Call it after
// the call has been awaited, when its request has been recorded.
QByteArray lastBody(const LoopbackFixture& f) { return f.requests().back().body; }

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data fills the rows
// for its namesake. The fixture is declared before the App in the tests that use both, so the
// services are destroyed before the server they talk to.
class SaaSServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // With a token but no workspace, the calls listed here must fail on their own, before the
  // network. The arguments are mostly fillers, because no call should get far enough to use them.
  void everyWorkspaceCallNeedsAWorkspace() {
    LoopbackFixture f;
    App app(f);
    app.auth().setToken("tok-only");  // signed in, no workspace
    auto& s = app.saas();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // The calls return different result types, so each is wrapped in a function that reduces it to
    // the same optional error. Nothing runs until the loop below calls it. A new method that needs
    // a workspace belongs in this list too.
    std::vector<std::function<std::optional<SaaSError>()>> calls{
        [&] { return errorOf(s.listBrands()); },
        [&] { return errorOf(s.createBrand("n", "p", "po", "a")); },
        [&] { return errorOf(s.updateBrand("b", "n", "p", "po", "a")); },
        [&] { return errorOf(s.listContentPlans()); },
        [&] { return errorOf(s.createContentPlan("b", "t", "p", "post", "manual", "g", "idea")); },
        [&] { return errorOf(s.updateContentPlan("c", "t", "p", "post", "g", "idea", "", when)); },
        [&] { return errorOf(s.listContentAssets()); },
        [&] { return errorOf(s.createContentAsset("b", "p", "t", "o", "b", "c", "t", "s")); },
        [&] { return errorOf(s.updateContentAsset("a", {})); },
        [&] { return errorOf(s.generateContentAsset("b", "p", "k", "d")); },
        [&] { return errorOf(s.listLeads()); },
        [&] { return errorOf(s.createLead({})); },
        [&] { return errorOf(s.updateLead("l", {})); },
        [&] { return errorOf(s.generateLeadReply("l", "g")); },
        [&] { return errorOf(s.listPlaybooks()); },
        [&] { return errorOf(s.createPlaybook("n", "s", "st")); },
        [&] { return errorOf(s.updatePlaybook("p", "n", "s", "st", "active")); },
        [&] { return errorOf(s.listPlaybookRuns()); },
        [&] { return errorOf(s.createPlaybookRun("p", "o", "i", "o", "r", "s")); },
        [&] { return errorOf(s.updatePlaybookRun("r", "o", "r", "s")); },
        [&] { return errorOf(s.executePlaybook("p", "i")); },
        [&] { return errorOf(s.bootstrapDelivery({})); },
        [&] { return errorOf(s.getDashboard()); },
        [&] { return errorOf(s.getBillingSummary()); },
        [&] { return errorOf(s.getWorkspaceModelBinding()); },
        [&] { return errorOf(s.updateWorkspaceModelBinding({})); },
        [&] { return errorOf(s.getModelRoutes("copywriting")); },
        [&] { return errorOf(s.getSocialOpsSummary()); },
        [&] { return errorOf(s.listTrends()); },
        [&] { return errorOf(s.refreshTrends({})); },
        [&] { return errorOf(s.generateFromTrend("t", {})); },
        [&] { return errorOf(s.generateVideoFactory({})); },
        [&] { return errorOf(s.updatePublishJob("j", {})); },
        [&] { return errorOf(s.submitPublishJob("j")); },
        [&] { return errorOf(s.listAgentRoles()); },
        [&] { return errorOf(s.createAgentRole({})); },
        [&] { return errorOf(s.listVideoTasks()); },
        [&] { return errorOf(s.reviewVideoTaskStage("j", "script", "approved", "")); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
      const auto e = calls[i]();
      // A call that succeeded yields no error, hence the check of e before its kind. The message
      // is the zero-based place in the list: "2" means updateBrand.
      QVERIFY2(e && e->kind == SaaSError::Kind::NoWorkspace, qPrintable(QString::number(i)));
      QCOMPARE(e->text(), QString("当前没有可用的 workspace"));
    }
    // Checked after the whole loop, so a single request from any of the listed calls fails the
    // test.
    QVERIFY(f.requests().empty());
  }

  void listFiltersGoOutOnlyWhenGiven() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    // A scripted reply stays in force until another is set, so this one answers all six list calls
    // below. They differ only in the target they send.
    f.reply(200, "OK", R"({"data":[{"id":"c1","title":"T"}]})");
    auto plans = await(app.saas().listContentPlans());
    QVERIFY(plans);
    QCOMPARE(plans->at(0).title, QString("T"));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/content-plans"));
    // The space in "b 1" must go out as %20. The target is compared as raw bytes, so a plus sign
    // in its place would fail.
    QVERIFY(await(app.saas().listContentPlans("b 1")));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/content-plans?brand_id=b%201"));
    QVERIFY(await(app.saas().listContentAssets()));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/content-assets"));
    QVERIFY(await(app.saas().listContentAssets("p1")));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/content-assets?plan_id=p1"));
    QVERIFY(await(app.saas().listLeads()));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/leads"));
    // The workspace is read when each call starts.
    app.auth().setWorkspace({"w2", "Other", "pro"});
    QVERIFY(await(app.saas().listLeads("b2")));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w2/leads?brand_id=b2"));
  }

  // Compares the raw body text rather than parsed JSON, so key order, empty strings and explicit
  // nulls are all part of what is checked. Renaming or moving a field in a request breaks this
  // test on purpose.
  void bodiesKeepTheirKeyOrderAndDates() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    // An object with just an id is enough for the replies to be accepted; the checks here are
    // about what was sent.
    f.reply(200, "OK", R"({"data":{"id":"x"}})");
    auto& s = app.saas();

    services::LeadInput lead;
    lead.brandId = "b1";
    lead.nickname = "Nick";
    lead.dealValue = 1200;
    QVERIFY(await(s.createLead(lead)));
    // Fields left unset still go out: strings as "" and the date as null. The deal value is
    // written as 1200, with no decimal part.
    QCOMPARE(lastBody(f),
             QByteArray(R"({"brand_id":"b1","source_asset_id":"","channel":"","nickname":"Nick","intent_level":"",)"
                        R"("status":"","deal_stage":"","deal_value":1200,"offer":"","lost_reason":"","contact":"",)"
                        R"("notes":"","next_follow_up_at":null})"));
    // A date in another zone goes out as UTC with milliseconds.
    lead.nextFollowUpAt = QDateTime(QDate(2026, 1, 2), QTime(16, 0), QTimeZone(8 * 3600));
    // The date set above is 16:00 at an offset of 8 * 3600 seconds, eight hours ahead of UTC, so
    // 08:00 UTC is expected in the body.
    QVERIFY(await(s.updateLead("l1", lead)));
    QCOMPARE(f.requests().back().method, QByteArray("PATCH"));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/leads/l1"));
    // The same input gives a different body on update: it opens with the nickname, where the
    // create body opened with brand_id and source_asset_id.
    QVERIFY2(lastBody(f).startsWith(R"({"nickname":"Nick",)"), lastBody(f));
    QVERIFY2(lastBody(f).endsWith(R"("next_follow_up_at":"2026-01-02T08:00:00.000Z"})"), lastBody(f));

    // The assignee and the date are not passed, and they appear as "" and null rather than being
    // left out.
    QVERIFY(await(s.createContentPlan("b1", "T", "xhs", "post", "manual", "G", "idea")));
    QCOMPARE(lastBody(f), QByteArray(R"({"brand_id":"b1","title":"T","platform":"xhs","content_type":"post",)"
                                     R"("source":"manual","goal":"G","status":"idea","assignee_role_id":"",)"
                                     R"("scheduled_at":null})"));
    // Only the title is set. The other members go out as explicit nulls, unlike the publish job
    // update further down, which leaves unset members out of the body.
    services::ContentAssetUpdate update;
    update.title = "New";
    QVERIFY(await(s.updateContentAsset("a1", update)));
    QCOMPARE(lastBody(f), QByteArray(R"({"title":"New","outline":null,"body":null,"cover_text":null,"tags":null,)"
                                     R"("review":null,"status":null,"published_at":null})"));
    // Only the lead and the goal are given; the rest of the body comes from the method's defaults,
    // among them persist as false.
    QVERIFY(await(s.generateLeadReply("l1", "close")));
    QCOMPARE(lastBody(f), QByteArray(R"({"lead_id":"l1","role_id":"","goal":"close","persist":false,)"
                                     R"("next_follow_up_at":null,"next_follow_up_status":""})"));
    // The operator "founder" and the empty role id are defaults, as neither is passed here.
    QVERIFY(await(s.executePlaybook("p1", "in")));
    QCOMPARE(lastBody(f), QByteArray(R"({"playbook_id":"p1","operator":"founder","input":"in","role_id":""})"));
    // A new playbook is sent as "active" without the caller naming a status.
    QVERIFY(await(s.createPlaybook("N", "S", "1. a")));
    QCOMPARE(lastBody(f), QByteArray(R"({"name":"N","scenario":"S","steps":"1. a","status":"active"})"));
  }

  // Goes through the reply shapes the service has to tell apart: no data member, data of the wrong
  // type, a bad row, an HTTP error, and objects with missing or odd fields.
  void repliesAreReadByTheirDataMember() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    auto& s = app.saas();
    // A successful reply without "data" is not an error: a list call reads it as an empty list and
    // an object call as an empty object.
    f.reply(200, "OK", R"({"ok":true})");
    auto empty = await(s.listPlaybooks());
    QVERIFY(empty && empty->empty());
    auto dash = await(s.getDashboard());
    QVERIFY(dash && dash->is_object() && dash->empty());
    // Here "data" is present but is a string, where one call wants a list and the other an object.
    // That is a Type failure, unlike the missing member above.
    f.reply(200, "OK", R"({"data":"nope"})");
    QCOMPARE(errorOf(s.listBrands()).value_or(SaaSError{}).kind, SaaSError::Kind::Type);
    QCOMPARE(errorOf(s.getBillingSummary()).value_or(SaaSError{}).kind, SaaSError::Kind::Type);
    // One row that is no object fails this whole list; the good row before it is not returned. The
    // trends list in a later test is looser and drops such rows.
    f.reply(200, "OK", R"({"data":[{"id":"p1"},3]})");
    QCOMPARE(errorOf(s.listPlaybooks()).value_or(SaaSError{}).kind, SaaSError::Kind::Type);
    f.reply(500, "Internal Server Error", R"({"error":"boom"})");
    // The fallback is of kind Type, so a call that wrongly succeeded would fail the next
    // comparison instead of passing as a Request error.
    const auto failed = errorOf(s.listPlaybooks()).value_or(SaaSError{SaaSError::Kind::Type});
    QCOMPARE(failed.kind, SaaSError::Kind::Request);
    QCOMPARE(failed.request.status, 500);

    // The first row has no status, an empty start and an end that is no date; the second has no
    // playbook id but a valid start.
    f.reply(200, "OK",
            R"({"data":[{"id":"r1","playbook_id":"p1","started_at":"","completed_at":"later"},)"
            R"({"id":"r2","started_at":"2026-01-02T08:00:00Z"}]})");
    auto runs = await(s.listPlaybookRuns());
    QVERIFY(runs);
    // A run without a status is read as "completed".
    QCOMPARE(runs->at(0).status, QString("completed"));
    // Both "" and "later" give an empty date, and neither makes the list fail.
    QVERIFY(!runs->at(0).startedAt && !runs->at(0).completedAt);
    QCOMPARE(runs->at(1).startedAt->toUTC(), QDateTime(QDate(2026, 1, 2), QTime(8, 0), QTimeZone::utc()));
    // The steps come as the number 12 and are read as the text "12"; the missing status becomes
    // "active".
    f.reply(200, "OK", R"({"data":{"id":"p1","steps":12}})");
    auto playbook = await(s.createPlaybook("n", "s", "st"));
    QCOMPARE(playbook->status, QString("active"));
    QCOMPARE(playbook->steps, QString("12"));

    // Brand, plan and lead are objects, the asset is a string, and the playbook and its run are
    // missing.
    f.reply(200, "OK", R"({"data":{"brand":{"id":"b1"},"plan":{"id":"c1"},"lead":{"id":"l1"},"asset":"x"}})");
    auto boot = await(s.bootstrapDelivery({}));
    QVERIFY(boot);
    QCOMPARE(boot->brand.id, QString("b1"));
    // A missing playbook still yields a playbook with its default status, while the optional parts
    // stay empty. The asset counts as absent because a string is no object.
    QCOMPARE(boot->playbook.status, QString("active"));
    QVERIFY(boot->lead && !boot->asset && !boot->playbookRun);
    // The input was empty, so these two values come from the defaults of the request itself.
    QVERIFY2(lastBody(f).contains(R"("plan_content_type":"post")") &&
                 lastBody(f).contains(R"("lead_intent_level":"medium")"),
             lastBody(f));

    // The usage is a list and the limits are missing. Both must still read as objects, so that
    // callers can look up keys in them without checking first.
    f.reply(200, "OK", R"({"data":{"subscription":{"plan":"pro"},"usage":[1]}})");
    auto billing = await(s.getBillingSummary());
    QCOMPARE(billing->subscription.value("plan", ""), std::string("pro"));
    QVERIFY(billing->usage.is_object() && billing->limits.is_object());
    // An explicit null for the lead is read the same way as a missing one.
    f.reply(200, "OK", R"({"data":{"reply":"hi","lead":null}})");
    auto reply = await(s.generateLeadReply("l1", "g"));
    QCOMPARE(reply->reply, QString("hi"));
    QVERIFY(!reply->lead);
  }

  // Every row names a route of the server's table with its method.
  void everyRouteIsOneTheServerServes() {
    // The build passes the path of the route table as a macro. The table has tab-separated
    // columns, method first and path second; later columns are ignored.
    QFile file(QStringLiteral(ORBILUNE_ROUTES_TSV));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    std::set<QByteArray> served;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> cols = line.trimmed().split('\t');
      // A blank line, such as the one after the last newline, splits into a single column and is
      // skipped. A row of GET, a tab and /x becomes the key "GET /x".
      if (cols.size() >= 2) served.insert(cols[0] + ' ' + cols[1]);
    }
    // A table that was cut short or split wrongly is reported here, not as a puzzling missing
    // route further down.
    QVERIFY(served.size() > 100);
    std::set<std::string_view> names;
    for (const services::SaaSRoute& r : services::kSaaSRoutes) {
      // Whatever is neither Get nor Post is taken as PATCH, so a route with another method needs a
      // branch of its own here.
      const char* method = r.method == services::HttpMethod::Get ? "GET"
                           : r.method == services::HttpMethod::Post ? "POST"
                                                                    : "PATCH";
      // The path is copied by its length, as a view need not end in a null byte. It must match the
      // table's text exactly, placeholders included.
      const QByteArray key = QByteArray(method) + ' ' + QByteArray(r.path.data(), qsizetype(r.path.size()));
      QVERIFY2(served.contains(key), key.constData());
      // insert() reports false for a name already in the set, so two routes sharing a name fail
      // here.
      QVERIFY2(names.insert(r.name).second, r.name.data());
    }
  }

  // Each row pairs an id with the form it must take in the path. Characters outside ASCII are
  // encoded byte by byte from UTF-8, so the two Chinese characters become six escapes.
  void idsGoOutAsOneSegment_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("segment");
    QTest::newRow("slash") << "a/b" << QByteArray("a%2Fb");
    // The percent sign is itself escaped, so the id is treated as plain text and not as something
    // already encoded.
    QTest::newRow("percent") << "50%" << QByteArray("50%25");
    QTest::newRow("space") << "x y" << QByteArray("x%20y");
    QTest::newRow("chinese") << "视频" << QByteArray("%E8%A7%86%E9%A2%91");
    // Dots within a longer id are kept as they are; only an id that is nothing but "." or ".." is
    // refused, as the next test shows.
    QTest::newRow("dots inside") << "a..b" << QByteArray("a..b");
  }
  void idsGoOutAsOneSegment() {
    QFETCH(QString, id);
    QFETCH(QByteArray, segment);
    LoopbackFixture f;
    App app(f);
    // The same id serves as workspace, job and stage, so one request checks three places in the
    // path. For "a/b" each of them must read a%2Fb, and the slashes between segments stay plain.
    app.signIn(id);
    QVERIFY(await(app.saas().reviewVideoTaskStage(id, id, "approved", "ok")));
    const QByteArray ws = "/api/saas/workspaces/" + segment;
    QCOMPARE(f.requests().back().target, ws + "/video-tasks/" + segment + "/stages/" + segment + "/review");
    QVERIFY(await(app.saas().updateBrand(id, "n", "p", "po", "a")));
    QCOMPARE(f.requests().back().target, ws + "/brands/" + segment);
  }

  // Such ids would reach another route; nothing goes out.
  void idsThatCannotBeASegmentFailFirst() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    // The workspace is valid here, so the failure can only come from the id. With "..", the path
    // .../video-tasks/.. would resolve to its parent, and an empty id would leave the segment out.
    for (const QString id : {"", ".", ".."}) {
      const auto e = errorOf(app.saas().getVideoTask(id));
      QVERIFY2(e && e->kind == SaaSError::Kind::BadId, qPrintable(id));
      // The error names the parameter at fault, so a caller passing several ids can tell which one
      // was refused.
      QVERIFY2(e->text().contains("jobId"), qPrintable(e->text()));
    }
    QVERIFY(f.requests().empty());
  }

  // The default time-out is short here; a model-backed call waits longer.
  void aModelCallOutlivesTheDefaultTimeout() {
    using namespace std::chrono_literals;
    // Built without App, because this test sets both limits itself: 300 ms for ordinary calls and
    // 5000 ms for model-backed ones. The client is declared before the service that uses it and so
    // outlives it.
    LoopbackFixture f;
    services::ApiService api({}, services::ApiOptions{f.baseUrl(), 300ms});
    services::AuthState state;
    state.token = "t";
    state.workspace = models::WorkspaceSummary{"w1", "W", "pro"};
    services::SaaSService saas(api, [state] { return state; }, services::SaaSOptions{5000ms});
    ScriptedReply held;
    held.body = R"({"data":{"id":"a1"}})";
    // One second lies between the two limits: too long for 300 ms, well within 5000 ms. Changing
    // any of the three times must keep that order.
    held.delay = 1000ms;
    f.reply(held);

    const auto plain = errorOf(saas.listBrands());
    QVERIFY(plain && plain->kind == SaaSError::Kind::Request);
    // Either kind of time-out is accepted, since the test is about giving up early and not about
    // the phase in which it happens.
    QVERIFY2(plain->request.kind == services::ApiError::Kind::ConnectTimeout ||
                 plain->request.kind == services::ApiError::Kind::ReceiveTimeout,
             qPrintable(plain->text()));
    auto generated = await(saas.generateContentAsset("b", "p", "article", "d"));
    // error() may be read only on a failure, hence the condition inside the message.
    QVERIFY2(generated, generated ? "" : qPrintable(generated.error().text()));
    QCOMPARE(generated->id, QString("a1"));
    auto reply = await(saas.generateLeadReply("l1", "g"));
    QVERIFY2(reply, reply ? "" : qPrintable(reply.error().text()));
    // A caller of the client may ask for the same.
    std::optional<services::ApiCall::Outcome> direct;
    // The longer limit is given for this one request; the client's own default remains 300 ms. The
    // same delayed reply answers it.
    api.get("/slow", {}, {.timeout = 5000ms}).then([&](const auto& o) { direct = o; });
    QVERIFY(testing::spinUntil([&] { return direct.has_value(); }));
    QVERIFY(*direct);
  }

  void socialOpsBodiesAndLooseLists() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    auto& s = app.saas();
    // Four entries, two of them no objects. Those two are dropped and the call succeeds with a
    // size of 2.
    f.reply(200, "OK", R"({"data":[{"id":"t1"},3,"x",{"id":"t2"}]})");
    // The parameters keep the order in which they are given, and the comma inside a value goes out
    // as %2C.
    auto trends = await(s.listTrends({{"platforms", "douyin,kuaishou"}, {"limit", "18"}}));
    QVERIFY(trends);
    QCOMPARE(trends->size(), size_t(2));
    QCOMPARE(f.requests().back().target,
             QByteArray("/api/saas/workspaces/w1/trends?platforms=douyin%2Ckuaishou&limit=18"));
    f.reply(200, "OK", R"({"data":{}})");
    QVERIFY(await(s.getModelRoutes("copywriting")));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/model-routes?task_type=copywriting"));

    QVERIFY(await(s.refreshTrends({{"douyin", "xiaohongshu"}, 18, "all"})));
    QCOMPARE(lastBody(f), QByteArray(R"({"platforms":["douyin","xiaohongshu"],"limit":18,"category":"all"})"));
    // Only the trend, topic and date are set; the rest of the expected body shows the defaults.
    // The topic goes out as plain UTF-8, not as escapes, and 16:00 at plus eight hours becomes
    // 08:00 UTC.
    services::VideoFactoryRequest video;
    video.trendId = "t1";
    video.topic = "热点";
    video.scheduledAt = QDateTime(QDate(2026, 1, 2), QTime(16, 0), QTimeZone(8 * 3600));
    QVERIFY(await(s.generateVideoFactory(video)));
    QCOMPARE(lastBody(f), QByteArray(R"({"trend_id":"t1","brand_id":"","account_id":"","topic":"热点",)"
                                     R"("platform":"douyin","aspect_ratio":"9:16","duration_seconds":45,)"
                                     R"("language":"zh-CN","voice":"natural_female",)"
                                     R"("material_mode":"licensed_or_generated","generation_mode":"storyboard_only",)"
                                     R"("batch_count":1,"scheduled_at":"2026-01-02T08:00:00.000Z"})"));
    // Members left unset do not appear in this body at all, so the request mentions only the two
    // statuses being changed.
    services::PublishJobUpdate approve;
    approve.reviewStatus = "approved";
    approve.publishStatus = "ready";
    QVERIFY(await(s.updatePublishJob("j1", approve)));
    QCOMPARE(f.requests().back().method, QByteArray("PATCH"));
    QCOMPARE(lastBody(f), QByteArray(R"({"review_status":"approved","publish_status":"ready"})"));
    QVERIFY(await(s.submitPublishJob("j1")));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/workspaces/w1/publish-jobs/j1/submit"));
    // A submit has nothing to say, yet it sends an empty JSON object and not an empty body.
    QCOMPARE(lastBody(f), QByteArray("{}"));
    // The numbers are given by position: views, likes, comments, saves, shares, leads. Reordering
    // the members would silently change their meaning here.
    QVERIFY(await(s.recordPublishMetrics("j1", {120, 5, 2, 1, 1, 3})));
    QCOMPARE(lastBody(f),
             QByteArray(R"({"views":120,"likes":5,"comments":2,"saves":1,"shares":1,"leads":3})"));
    // Dropping bad rows has a limit: when "data" is no list at all, a call of this group still
    // fails with Type.
    f.reply(200, "OK", R"({"data":"nope"})");
    QCOMPARE(errorOf(s.listVideoTasks()).value_or(SaaSError{}).kind, SaaSError::Kind::Type);
  }

  void currentSessionKeepsTheAppTokenUnlessTheReplyHasOne() {
    LoopbackFixture f;
    App app(f);
    app.signIn();
    // The reply has no token, so the signed-in "tok-1" is kept, while the workspace is taken from
    // the reply: w7, not the w1 of the sign-in.
    f.reply(200, "OK", R"({"data":{"user":{"id":"u1"},"workspace":{"id":"w7","name":"W"}}})");
    auto me = await(app.saas().getCurrentSession());
    QVERIFY(me);
    QCOMPARE(me->token, QString("tok-1"));
    QCOMPARE(me->workspace.id, QString("w7"));
    QCOMPARE(f.requests().back().target, QByteArray("/api/saas/auth/me"));
    f.reply(200, "OK", R"({"data":{"token":"tok-new","user":{"id":"u1"}}})");
    QCOMPARE(await(app.saas().getCurrentSession())->token, QString("tok-new"));
  }

  // Walks the fallbacks in order: return the session as given, complete it from the server's
  // workspace list, and return it as given again when the server is of no help.
  void ensureWorkspaceSessionFallsBackStepByStep() {
    LoopbackFixture f;
    App app(f);
    // A session that already has a token and a workspace comes back unchanged.
    const models::AuthSessionSummary withWorkspace{"t", {"u1", "U", "u@x"}, {"w1", "W", "pro"}};
    QCOMPARE(*await(app.saas().ensureWorkspaceSession(withWorkspace)), withWorkspace);
    // A token of spaces counts as none, so there is nothing to ask the server with. The session is
    // returned as it is, spaces included.
    const models::AuthSessionSummary blankToken{"  ", {"u1", "U", "u@x"}, {}};
    QCOMPARE(*await(app.saas().ensureWorkspaceSession(blankToken)), blankToken);
    QVERIFY(f.requests().empty());

    // /auth/me fails, the list has workspaces: the first one.
    const models::AuthSessionSummary bare{" tok-9 ", {"u1", "U", "u@x"}, {}};
    // One reply serves both requests. Its data is a list, which the session request cannot use but
    // the workspace list can.
    f.reply(200, "OK", R"({"data":[{"id":"w5","name":"Five"},{"id":"w6"}]})");
    auto listed = await(app.saas().ensureWorkspaceSession(bare));
    QVERIFY(listed);
    // The padding around the token is removed in the completed session, and the user is carried
    // over from the given one.
    QCOMPARE(listed->token, QString("tok-9"));
    QCOMPARE(listed->workspace.id, QString("w5"));
    QCOMPARE(listed->user, bare.user);
    QCOMPARE(f.requests().size(), size_t(2));
    // Nobody is signed in on this App, so the header shows that the token of the passed session
    // was used, already trimmed.
    QCOMPARE(f.requests().at(0).header("Authorization").value_or(""), QByteArray("Bearer tok-9"));
    QCOMPARE(f.requests().at(1).target, QByteArray("/api/saas/workspaces"));
    QCOMPARE(app.auth().state().token, QString());  // the sign-in state is not touched

    // Both fail: the given session.
    f.reply(500, "Internal Server Error", R"({"error":"x"})");
    // On failure the caller gets the original back, with the spaces around its token still there.
    QCOMPARE(*await(app.saas().ensureWorkspaceSession(bare)), bare);
  }
};

// The macro supplies main with the application object that Qt's event loop and network classes
// need.
QTEST_MAIN(SaaSServiceTest)
#include "saas_service_test.moc"
