// ApiService and AuthNotifier against a loopback fixture that keeps the raw
// request bytes.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/app_providers.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using services::ApiCall;
using services::ApiError;
using testing::LoopbackFixture;
using testing::ScriptedReply;

namespace {

// Waits for the call's outcome.
ApiCall::Outcome await(const ApiCall& call) {
  std::optional<ApiCall::Outcome> got;
  call.then([&](const ApiCall::Outcome& o) { got = o; });
  if (!testing::spinUntil([&] { return got.has_value(); })) {
    // An expired wait comes back as a failed outcome, so the caller has an error to read instead
    // of an empty optional.
    ApiError e;
    e.detail = "the test waited 10 s for the call";
    return std::unexpected(e);
  }
  return *got;
}

// The shared signed-in state: token, then user as id, name and email, then workspace as id, name
// and plan. Later checks compare against these literals.
models::AuthSessionSummary session() {
  return {"tok-1", {"u1", "User", "u@example.com"}, {"w1", "Workspace", "pro"}};
}

// A container whose client talks to the fixture.
struct App {
  // The override is installed before api() or auth() can read a provider, so the client is built
  // with the fixture's address. Tests declare the fixture ahead of the App, which also makes the
  // App go first at the end of the test.
  explicit App(const LoopbackFixture& f, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    providers.overrideWith(providers::apiOptionsProvider, [url = f.baseUrl(), timeout](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url, timeout});
    });
  }
  services::ApiService& api() { return providers.read(providers::apiServiceProvider); }
  services::AuthNotifier& auth() { return providers.read(providers::authProvider); }
  core::AppProviders providers;
};

}  // namespace

class ApiServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // An empty token differs from no token: setAuthToken("") still sends the header with nothing
  // after the scheme, while clearAuthToken() drops it. No reply is scripted, so the fixture's
  // default answer is a success.
  void emptyTokenSendsBearerWithTrailingSpace() {
    LoopbackFixture f;
    App app(f);
    app.api().setAuthToken("");
    QVERIFY(await(app.api().get("/x")));
    // On the raw bytes: a header parser might trim the space away.
    QVERIFY2(f.requests().at(0).bytes.contains("\r\nAuthorization: Bearer \r\n"), f.requests().at(0).bytes);

    app.api().setAuthToken("abc");
    QVERIFY(await(app.api().get("/x")));
    QCOMPARE(f.requests().at(1).header("Authorization"), std::optional<QByteArray>("Bearer abc"));

    app.api().clearAuthToken();
    QVERIFY(await(app.api().get("/x")));
    // Lowercased first, since header names are case-insensitive and another spelling would go
    // unnoticed.
    QVERIFY(!f.requests().at(2).bytes.toLower().contains("authorization"));
  }

  // The same two fields are sent in both orders. Each body has to match byte for byte, so Json
  // must keep insertion order and a null member must be sent rather than dropped.
  void jsonBodyKeepsNullsAndKeyOrder() {
    LoopbackFixture f;
    App app(f);
    core::Json body = core::Json::object();
    body["b"] = 1;
    body["a"] = nullptr;
    QVERIFY(await(app.api().post("/p", core::Json::parse(R"({"a":null,"b":1})"))));
    QVERIFY(await(app.api().post("/p", body)));
    const auto& r = f.requests();
    QCOMPARE(r.at(0).method, QByteArray("POST"));
    QCOMPARE(r.at(0).body, QByteArray(R"({"a":null,"b":1})"));
    QCOMPARE(r.at(1).body, QByteArray(R"({"b":1,"a":null})"));
    QCOMPARE(r.at(0).header("Content-Type"), std::optional<QByteArray>("application/json; charset=utf-8"));
    QCOMPARE(r.at(0).header("Accept"), std::optional<QByteArray>("application/json; charset=utf-8"));
    QVERIFY(!r.at(0).hasHeader("Origin"));  // the server refuses foreign origins; the app sends none
  }

  void methodsPathsAndQuery() {
    LoopbackFixture f;
    App app(f);
    QVERIFY(await(app.api().get("/api/x", {{"q", "a b&c+d"}, {"n", "1"}})));
    QVERIFY(await(app.api().put("/api/x", core::Json::parse(R"({"k":"v"})"))));
    QVERIFY(await(app.api().patch("/api/x", core::Json::parse(R"({"k":"w"})"))));
    QVERIFY(await(app.api().del("/api/x/1")));
    const auto& r = f.requests();
    // A space becomes %20 and not +, and the & and + inside a value are escaped so they cannot
    // split or change the pair: "a b&c+d" goes out as a%20b%26c%2Bd. Parameters keep the order
    // given, q before n.
    QCOMPARE(r.at(0).target, QByteArray("/api/x?q=a%20b%26c%2Bd&n=1"));
    QCOMPARE(r.at(1).method, QByteArray("PUT"));
    QCOMPARE(r.at(1).body, QByteArray(R"({"k":"v"})"));
    QCOMPARE(r.at(2).method, QByteArray("PATCH"));
    QCOMPARE(r.at(2).body, QByteArray(R"({"k":"w"})"));
    QCOMPARE(r.at(3).method, QByteArray("DELETE"));
    QCOMPARE(r.at(3).target, QByteArray("/api/x/1"));
    QVERIFY(r.at(3).body.isEmpty());
  }

  void repliesDecodeAsJsonWithKeyOrder() {
    LoopbackFixture f;
    App app(f);
    f.reply(201, "Created", R"({"data":{"z":1,"a":null}})");
    auto r = await(app.api().post("/p", core::Json::object()));
    QVERIFY(r);  // 201 is a success like 200
    QCOMPARE(r->status, 201);
    // Compared as text, because comparing parsed values would not show that z still comes before
    // a.
    QCOMPARE(QByteArray::fromStdString(r->data.dump()), QByteArray(R"({"data":{"z":1,"a":null}})"));

    // An empty body with 204 is a success whose data is JSON null, not a body that failed to
    // parse.
    f.reply(204, "No Content", "");
    r = await(app.api().del("/p"));
    QVERIFY(r);
    QVERIFY(r->data.is_null());
  }

  void unauthorizedClearsTheStateThenFails() {
    LoopbackFixture f;
    App app(f);
    app.auth().setSession(session());
    // Attached after setSession(), so it counts just the changes the replies cause.
    QSignalSpy changed(&app.auth(), &core::Notifier::changed);
    f.reply(401, "Unauthorized", R"({"error":"authentication required"})");
    bool clearedFirst = false;
    std::optional<ApiCall::Outcome> got;
    app.api().get("/api/saas/auth/me").then([&](const ApiCall::Outcome& o) {
      // Read inside the callback: a check after the wait could not tell whether the state was
      // cleared before or after the caller was told.
      clearedFirst = app.auth().state().token.isEmpty();
      got = o;
    });
    QVERIFY(testing::spinUntil([&] { return got.has_value(); }));
    QVERIFY(clearedFirst);  // the state is cleared before the caller hears
    QVERIFY(!*got);
    QCOMPARE(got->error().status, 401);
    QCOMPARE(got->error().kind, ApiError::Kind::BadReply);
    QVERIFY2(got->error().text().contains("401"), qPrintable(got->error().text()));
    QVERIFY(got->error().text().contains("Unauthorized"));
    QCOMPARE(QByteArray::fromStdString(got->error().body.dump()), QByteArray(R"({"error":"authentication required"})"));
    QCOMPARE(app.auth().state(), services::AuthState{});
    // Token, user and workspace are dropped in one change, so listeners are woken once and not
    // once per field.
    QCOMPARE(changed.count(), 1);

    // The header went with the state.
    f.reply(200, "OK", "{}");
    QVERIFY(await(app.api().get("/x")));
    QVERIFY(!f.requests().back().bytes.toLower().contains("authorization"));

    // Signed out already (a wrong password): the state stays and nobody is
    // woken, so a sign-in screen keeps its message.
    f.reply(401, "Unauthorized", R"({"error":"invalid credentials"})");
    QVERIFY(!await(app.api().post("/api/saas/auth/login", core::Json::object())));
    // The count is still the 1 from the first 401, because clearing an empty state changes
    // nothing.
    QCOMPARE(changed.count(), 1);
  }

  void otherFailuresLeaveTheState_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("400") << 400 << QByteArray("Bad Request");
    QTest::newRow("402") << 402 << QByteArray("Payment Required");
    QTest::newRow("403") << 403 << QByteArray("Forbidden");
    QTest::newRow("404") << 404 << QByteArray("Not Found");
    QTest::newRow("409") << 409 << QByteArray("Conflict");
    QTest::newRow("500") << 500 << QByteArray("Internal Server Error");
    QTest::newRow("503") << 503 << QByteArray("Service Unavailable");
  }

  // Each row has to fail the call and keep the sign-in. That includes 403, which refuses the
  // request but says nothing against the token.
  void otherFailuresLeaveTheState() {
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    LoopbackFixture f;
    App app(f);
    app.auth().setSession(session());
    f.reply(status, reason, R"({"error":"nope"})");
    auto r = await(app.api().get("/x"));
    QVERIFY(!r);
    QCOMPARE(r.error().status, status);
    QVERIFY(r.error().text().contains(QString::number(status)));
    QVERIFY(r.error().text().contains(QString::fromLatin1(reason)));
    QCOMPARE(app.auth().state().token, QString("tok-1"));
    QVERIFY(app.auth().state().hasWorkspace());
    // The scripted reply was set once and still answers this second request, which is made to see
    // that the token is still being sent.
    QVERIFY(await(app.api().get("/y")).error().status == status);
    QCOMPARE(f.requests().back().header("Authorization"), std::optional<QByteArray>("Bearer tok-1"));
  }

  void textNamesStatusAndReasonEvenWithoutAPhrase() {
    LoopbackFixture f;
    App app(f);
    // The empty phrase leaves only the number on the wire, so "Payment Required" in the text has
    // to come from the client's side.
    f.reply(402, "", R"({"error":"quota"})");
    auto r = await(app.api().get("/x"));
    QVERIFY(!r);
    QCOMPARE(r.error().text(), QString("bad reply: HTTP 402 Payment Required"));
  }

  void successWhoseJsonDoesNotParseFails() {
    LoopbackFixture f;
    App app(f);
    // The content type claims JSON, so the body has to parse, and "<html>" does not. The error
    // keeps the raw text and the status 200; its kind is what tells this from a refused request.
    f.reply({ScriptedReply::Mode::Answer, 200, "OK", "<html>", "application/json; charset=utf-8"});
    auto r = await(app.api().get("/x"));
    QVERIFY(!r);
    QCOMPARE(r.error().kind, ApiError::Kind::UnreadableBody);
    QCOMPARE(r.error().status, 200);
    QVERIFY(r.error().body == core::Json("<html>"));
    QVERIFY(r.error().text().contains("200"));

    // A body that does not claim to be JSON comes as its text.
    f.reply({ScriptedReply::Mode::Answer, 200, "OK", "plain words", "text/plain; charset=utf-8"});
    r = await(app.api().get("/x"));
    QVERIFY(r);
    QVERIFY(r->data == core::Json("plain words"));
  }

  void timeoutsTellConnectFromReceive() {
    LoopbackFixture f;
    // 300 ms in place of the 30 s default lets both stalls end well inside the 10 s that await()
    // allows.
    App app(f, std::chrono::milliseconds(300));
    // The kind depends on how far the reply got. With nothing sent back the call counts as a
    // connect timeout and has no reply; once the headers have arrived, the same stall is a receive
    // timeout.
    f.reply({ScriptedReply::Mode::Silent});
    auto r = await(app.api().get("/x"));
    QVERIFY(!r);
    QCOMPARE(r.error().kind, ApiError::Kind::ConnectTimeout);
    QVERIFY(!r.error().hasReply());

    f.reply({ScriptedReply::Mode::HeadersOnly});
    r = await(app.api().get("/x"));
    QVERIFY(!r);
    QCOMPARE(r.error().kind, ApiError::Kind::ReceiveTimeout);
  }

  void uploadSendsOneFilePartNamedFile() {
    LoopbackFixture f;
    App app(f);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("notes 1.txt");
    {
      // The inner block closes the file, so its bytes are flushed before the upload reads them.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The length is given because the data holds a NUL: 5 + 1 + 5 = 11 bytes, where a plain C
      // string would end after "hello".
      file.write("hello\x00world", 11);
    }
    QVERIFY(await(app.api().uploadFile("/api/upload", path)));
    const auto& req = f.requests().at(0);
    QCOMPARE(req.method, QByteArray("POST"));
    // The boundary is not fixed, so only the start of the header is compared.
    QVERIFY(req.header("Content-Type")->startsWith("multipart/form-data; boundary="));
    // The file name is the last part of the path, without the folder, and its space is kept as it
    // is.
    QVERIFY(req.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"notes 1.txt\""));
    QVERIFY(req.body.contains(QByteArray("hello\x00world", 11)));
  }

  void uploadOfAnUnreadableFileSendsNothing() {
    LoopbackFixture f;
    App app(f);
    app.auth().setSession(session());
    auto r = await(app.api().uploadFile("/api/upload", "/nonexistent/dir/file.bin"));
    QVERIFY(!r);
    QCOMPARE(r.error().kind, ApiError::Kind::FileError);
    QVERIFY(r.error().text().contains("/nonexistent/dir/file.bin"));
    // A request sent late would be missed if the fixture were looked at straight away.
    testing::settle();
    QVERIFY(f.requests().empty());
    // A failure on the local file is no answer from the server, so the sign-in stays.
    QCOMPARE(app.auth().state().token, QString("tok-1"));
  }

  void authNotifierOperations() {
    LoopbackFixture f;
    App app(f);
    auto& auth = app.auth();
    QSignalSpy changed(&auth, &core::Notifier::changed);
    QCOMPARE(auth.state(), services::AuthState{});

    auth.setSession(session());
    QCOMPARE(auth.state().token, QString("tok-1"));
    QCOMPARE(auth.state().user->email, QString("u@example.com"));
    QCOMPARE(auth.state().workspace->id, QString("w1"));
    QCOMPARE(changed.count(), 1);
    auth.setSession(session());  // the same session again
    // An equal state is no change, so nobody is notified.
    QCOMPARE(changed.count(), 1);

    // Unlike setSession(), this swaps one field, and the client's header follows it.
    auth.setToken("tok-2");  // keeps user and workspace
    QCOMPARE(auth.state().user->name, QString("User"));
    QCOMPARE(auth.state().workspace->plan, QString("pro"));
    QVERIFY(await(app.api().get("/x")));
    QCOMPARE(f.requests().back().header("Authorization"), std::optional<QByteArray>("Bearer tok-2"));

    // setWorkspace keeps the token and leaves the header alone.
    app.api().setAuthToken("direct");
    auth.setWorkspace({"w2", "Other", "starter"});
    QCOMPARE(auth.state().token, QString("tok-2"));
    QCOMPARE(auth.state().workspace->id, QString("w2"));
    QVERIFY(await(app.api().get("/x")));
    QCOMPARE(f.requests().back().header("Authorization"), std::optional<QByteArray>("Bearer direct"));

    // Only clearToken removes the workspace; copyWith cannot.
    const services::AuthState kept = auth.state().copyWith(std::nullopt, std::nullopt);
    QCOMPARE(kept, auth.state());
    // Taken here so that the checks below do not depend on how many changes came earlier.
    const int before = changed.count();
    auth.clearToken();
    QCOMPARE(auth.state(), services::AuthState{});
    QCOMPARE(changed.count(), before + 1);
    auth.clearToken();
    QCOMPARE(changed.count(), before + 1);

    // A workspace with an empty id is no sign-in.
    auth.setWorkspace({"", "x", "starter"});
    // hasWorkspace() looks at the id, so a workspace that is set but has no id does not count.
    QVERIFY(!auth.state().hasWorkspace());
  }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(ApiServiceTest)
#include "api_service_test.moc"
