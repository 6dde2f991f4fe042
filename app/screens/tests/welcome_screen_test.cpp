// The sign-in page with a stand-in server and an in-memory credential
// store: what goes out, the sign-in record, the refusals, the remember box
// and the two layouts; the backdrop's cached and partial repaints against
// its plain painting, and the motion pausing while nothing shows it.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/core/json.h"
#include "app/core/providers.h"
#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/screens/welcome_backdrop.h"
#include "app/screens/welcome_screen.h"
#include "app/testing/fifo_rescue.h"
#include "app/testing/wait.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using core::Json;

namespace {

// Content-Length is the byte count of the body, so the client can tell where the reply ends while
// the connection stays open. Any status but 200 gets the reason "Error".
QByteArray jsonReply(int status, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
         "\r\nContent-Type: application/json\r\nX-Orbilune-Version: 1.0.1\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// /health, the sign-in and the two calls that complete a session, with
// fixed answers; keeps the bodies of the sign-ins.
class FakeApi : public QTcpServer {
 public:
  // The replies are plain members, read when a request arrives, so a test may replace them at any
  // time before it signs in.
  QByteArray login = jsonReply(
      200, R"({"data":{"token":"t1","user":{"id":"u1","email":"a@b.c"},"workspace":{"id":"w1","name":"W","plan":"pro"}}})");
  // Both follow-up calls fail unless a test says otherwise; the plain sign-in test therefore shows
  // that the login reply alone is enough to enter.
  QByteArray me = jsonReply(500, "{}");
  QByteArray workspaces = jsonReply(500, "{}");
  QList<Json> logins;

  FakeApi() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* c = nextPendingConnection()) {
        connect(c, &QTcpSocket::readyRead, c, [this, c] {
          // A request may arrive in pieces, so the bytes are gathered per socket and looked at
          // again on each arrival, until the headers and the whole body are there.
          QByteArray& req = buffer_[c];
          req += c->readAll();
          const qsizetype end = req.indexOf("\r\n\r\n");
          if (end < 0) return;
          // Stays 0 for a request without the header, such as a GET, which is then complete at the
          // blank line.
          qsizetype length = 0;
          for (const QByteArray& line : req.left(end).split('\n')) {
            // The name with its colon is 15 characters. Splitting at the line feed leaves a
            // carriage return behind, which trimmed() takes off before the number is read.
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          }
          // The 4 is the blank line's "\r\n\r\n". With the headers ending at 100 and a length of
          // 30, nothing is answered before 134 bytes are in.
          if (req.size() < end + 4 + length) return;
          const QByteArray body = req.mid(end + 4, length);
          // The space after the path makes the match exact: "/health2" or a query string would
          // fall through to the 404.
          if (req.startsWith("GET /health ")) {
            c->write(jsonReply(200, R"({"status":"ok"})"));
          } else if (req.startsWith("POST /api/saas/auth/login ")) {
            logins << Json::parse(body.toStdString());
            c->write(login);
          } else if (req.startsWith("GET /api/saas/auth/me ")) {
            c->write(me);
          } else if (req.startsWith("GET /api/saas/workspaces ")) {
            c->write(workspaces);
          } else {
            c->write(jsonReply(404, "{}"));
          }
          // Clears the way for the next request on the same connection. It has to come last, since
          // req refers into this hash and is gone afterwards.
          buffer_.remove(c);
        });
      }
    });
  }

 private:
  QHash<QTcpSocket*, QByteArray> buffer_;
};

// Makes the folder first, as the record may be written before the app has created its data folder.
// Closing f on return puts the text on disk.
void writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Three outcomes the tests tell apart: null when there is no file to open, a discarded value when
// the text is not JSON, and otherwise the parsed record. The last argument of parse turns its
// exceptions off.
Json readRecord() {
  QFile f(screens::loginRecordPath());
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Gives the names in the order Json holds them, and the tests compare that order too. Null, a
// discarded value or an array gives an empty list, which the record tests read as "no file".
QStringList keys(const Json& j) {
  QStringList out;
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) out << QString::fromStdString(k);
  }
  return out;
}

QImage blankFrame(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so both sides of a comparison need a known ground to
  // start from.
  image.fill(Qt::black);
  return image;
}

// The backdrop as the widget paints it: its picture with the scan line over it.
QImage shownPicture(const screens::welcome::BackdropLayers& layers) {
  // The conversion gives the 32-bit layout that largestDifference reads. Painting on this image
  // leaves the layers' own picture alone, because QImage detaches its data on the first write.
  QImage image = layers.picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  layers.paintScanOver(p, image.rect());
  return image;
}

// The largest difference of any colour channel between two images.
int largestDifference(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      most = std::max({most, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                       std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
    }
  }
  return most;
}

// Counts the turns of a timer at the motion's own rate: ticks that would
// have come while the page was hidden.
int waitTicks(int count) {
  int fired = 0;
  QTimer probe;
  probe.setInterval(screens::WelcomeScreen::kAmbientTickMs);
  QObject::connect(&probe, &QTimer::timeout, [&] { ++fired; });
  probe.start();
  testing::spinUntil([&] { return fired >= count; }, 5s);
  return fired;
}

}  // namespace

// Each test runs between init(), which starts a fresh server, and cleanup(). Within a test the
// order is: set the server's replies and the record, makeProviders(), fill store_ if needed, then
// screen(), because the page reads the record and the password while it opens.
class WelcomeScreenTest : public QObject {
  Q_OBJECT

  QTemporaryDir data_;
  // Stays empty and is handed over as the app folder, so the backend service finds no program
  // there to launch.
  QTemporaryDir programs_;
  std::unique_ptr<FakeApi> api_;
  // The page keeps a reference to these, so a test's page has to be gone before cleanup() resets
  // them; being a local of the test, it is.
  std::unique_ptr<core::AppProviders> providers_;
  // Borrowed: the provider owns the store. The pointer is set in makeProviders() and is dangling
  // once providers_ is reset.
  platform::InMemoryCredentialStore* store_ = nullptr;
  // The routes the page asked for, in order. An entry here is how the tests know that a sign-in
  // went through.
  QStringList went_;

  // The overrides are in place before anything is read, so no service is built from the real
  // options. The server must be listening already, as its port is taken here.
  void makeProviders(bool secureStore = true, bool serverUp = true) {
    providers_ = std::make_unique<core::AppProviders>();
    const quint16 port = api_->serverPort();
    const QString dir = programs_.path();
    // The port, flag and folder are captured by value because the callback runs later, when the
    // provider is first read.
    providers_->overrideWith(providers::backendRuntimeOptionsProvider, [port, serverUp, dir](core::ProviderRef&) {
      auto o = std::make_unique<services::BackendRuntimeOptions>();
      o->host = QStringLiteral("127.0.0.1");
      // Down: a port nothing listens on and no program to start.
      o->port = serverUp ? port : 1;
      o->appDir = dir;
      // Short times and a single attempt let the server-down tests reach their verdict quickly.
      o->probeTimeout = 500ms;
      o->pause = 20ms;
      o->attempts = 1;
      return o;
    });
    providers_->overrideWith(providers::apiOptionsProvider, [port](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(port)});
    });
    providers_->overrideWith(providers::credentialStoreProvider, [this, secureStore](core::ProviderRef&) {
      auto s = std::make_unique<platform::InMemoryCredentialStore>(secureStore);
      store_ = s.get();
      return s;
    });
    // Reading the provider creates the store now, which sets store_ before a test writes a
    // password into it.
    providers_->read(providers::credentialStoreProvider);
    services::BackendRuntimeService& backend = providers_->read(providers::backendRuntimeProvider);
    backend.initialize();
    // The start runs in the event loop. Waiting for the attempt to end means the page opens on a
    // settled state, up or down, instead of one that changes under the test.
    QVERIFY(testing::spinUntil([&] { return backend.state().hasAttempted && !backend.state().isStarting; }, 5s));
  }

  // The default width gives the side-by-side layout. The wait's result is not checked here, so
  // tests that depend on the record assert recordLoaded() themselves.
  std::unique_ptr<screens::WelcomeScreen> screen(int width = 1200) {
    auto s = std::make_unique<screens::WelcomeScreen>(*providers_, [this](const QString& to) { went_ << to; });
    // Frozen before the first show, so no motion tick comes between the steps of a test.
    s->freezeAnimations();
    s->resize(width, 800);
    s->show();
    testing::spinUntil([&] { return s->recordLoaded(); }, 2s);
    return s;
  }

  static QLineEdit* field(QWidget& s, const char* name) { return s.findChild<QLineEdit*>(QString::fromLatin1(name)); }
  static QCheckBox* box(QWidget& s) { return s.findChild<QCheckBox*>(QStringLiteral("rememberBox")); }
  // isVisibleTo asks whether the label would show with the page, whatever the window's own state,
  // so a hidden label's leftover text counts as no error.
  static QString shownError(QWidget& s) {
    auto* l = s.findChild<QLabel*>(QStringLiteral("errorText"));
    return l->isVisibleTo(&s) ? l->text() : QString();
  }
  // Submits with Return in the password field, a way in that does not pass through the button.
  void typeAndEnter(QWidget& s, const QString& account, const QString& password) {
    field(s, "emailField")->setText(account);
    field(s, "passwordField")->setText(password);
    QTest::keyClick(field(s, "passwordField"), Qt::Key_Return);
  }

 private slots:
  void initTestCase() {
    QVERIFY(data_.isValid());
    // The app's data folder, inside the test's own directory.
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
  }
  void init() {
    // The data folder lives as long as the whole run, so a record left by the test before has to
    // go.
    QFile::remove(screens::loginRecordPath());
    went_.clear();
    api_ = std::make_unique<FakeApi>();
    // Port 0 lets the system pick a free one, so parallel runs do not collide.
    QVERIFY(api_->listen(QHostAddress::LocalHost, 0));
  }
  void cleanup() {
    // The services go before the server they talk to, so none is left with a connection to a
    // deleted object.
    providers_.reset();
    api_.reset();
  }

  void signInSendsTheTrimmedAccountAndKeepsThePasswordOutOfTheFile() {
    makeProviders();
    auto s = screen();
    // Both have spaces around them: the account is expected trimmed, the password untouched, since
    // a space can be part of a password.
    typeAndEnter(*s, " a@b.c ", " pw ");
    // What follows is read without further waiting, so this also requires the record and the store
    // to be written by the time the page moves on.
    QVERIFY(testing::spinUntil([&] { return !went_.isEmpty(); }, 5s));
    QCOMPARE(went_, QStringList{"/social-ops"});
    QCOMPARE(api_->logins.size(), 1);
    QCOMPARE(QString::fromStdString(api_->logins[0].dump()), QString(R"({"email":"a@b.c","password":" pw "})"));
    const Json record = readRecord();
    // The exact list of keys is the check that no password went into the file.
    QCOMPARE(keys(record), (QStringList{"remember", "email", "saved_at"}));
    QVERIFY(record["email"] == "a@b.c");
    // A time with fractional seconds and no zone: "2024-03-05T09:07:00.123" fits, the same text
    // with a "Z" after it does not.
    QVERIFY(QString::fromStdString(record["saved_at"].get<std::string>())
                .contains(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+$)")));
    QCOMPARE(store_->account, std::optional<QString>("a@b.c"));
    QCOMPARE(store_->password, std::optional<QString>(" pw "));
    const services::AuthState& auth = providers_->read(providers::authProvider).state();
    // Token and workspace come from the login reply, as /me and /workspaces both answered 500.
    QCOMPARE(auth.token, QString("t1"));
    QCOMPARE(auth.workspace->id, QString("w1"));
    QVERIFY(!s->submitting());
  }

  void withoutASecureStoreOnlyTheAccountIsKept() {
    makeProviders(/*secureStore=*/false);
    auto s = screen();
    typeAndEnter(*s, "a@b.c", "pw");
    QVERIFY(testing::spinUntil([&] { return !went_.isEmpty(); }, 5s));
    // The same keys as with a secure store: lacking one does not send the password to the file
    // instead.
    QCOMPARE(keys(readRecord()), (QStringList{"remember", "email", "saved_at"}));
    QVERIFY(!store_->password);
  }

  void anAccountWithoutWorkspaceEntersUnderThePlaceholder() {
    // The workspace has an empty id and the list set next is empty too, so neither source offers
    // one to enter.
    api_->login = jsonReply(200, R"({"data":{"token":"t2","user":{"id":"u2"},"workspace":{"id":""}}})");
    api_->workspaces = jsonReply(200, R"({"data":[]})");
    makeProviders();
    auto s = screen();
    typeAndEnter(*s, "a@b.c", "pw");
    QVERIFY(testing::spinUntil([&] { return !went_.isEmpty(); }, 5s));
    const services::AuthState& auth = providers_->read(providers::authProvider).state();
    QCOMPARE(auth.workspace, (models::WorkspaceSummary{"local-no-subscription", "未订阅账号", "free"}));
    QCOMPARE(went_, QStringList{"/social-ops"});
  }

  void refusalsSendNothing() {
    makeProviders();
    auto s = screen();
    // Two spaces trim to nothing, so this counts as a missing account although the field is not
    // empty.
    typeAndEnter(*s, "  ", "pw");
    QCOMPARE(shownError(*s), QStringLiteral("请输入官网账号和密码。"));
    typeAndEnter(*s, "a@b.c", "");
    QCOMPARE(shownError(*s), QStringLiteral("请输入官网账号和密码。"));
    // Gives a request sent in spite of the message time to reach the server; without it the empty
    // list would prove little.
    testing::settle();
    QVERIFY(api_->logins.isEmpty());
    QVERIFY(went_.isEmpty());
    // The mask is "•" whatever the style's own choice.
    QLineEdit* password = field(*s, "passwordField");
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
  }

  void aServerThatIsNotUpDisablesTheButtonAndOffersARetry() {
    makeProviders(true, /*serverUp=*/false);
    auto s = screen();
    auto* notice = s->findChild<QWidget*>(QStringLiteral("backendNotice"));
    QVERIFY(notice->isVisibleTo(s.get()));
    QCOMPARE(s->findChild<QLabel*>(QStringLiteral("backendNoticeText"))->text(), QStringLiteral("本地服务正在启动。"));
    auto* retry = s->findChild<QPushButton*>(QStringLiteral("retryBackend"));
    QCOMPARE(retry->text(), QStringLiteral("重试"));
    QTest::mouseClick(s->findChild<QWidget*>(QStringLiteral("loginButton")), Qt::LeftButton);
    // Return gets round the disabled button, so the page has to check the server's state itself.
    typeAndEnter(*s, "a@b.c", "pw");
    QCOMPARE(shownError(*s), QStringLiteral("本地服务尚未启动，请稍后重试。"));
    // The retry restarts the server's start and nothing else.
    retry->click();
    QCOMPARE(retry->text(), QStringLiteral("重试中"));
    QVERIFY(!retry->isEnabled());
    // The second attempt fails like the first, as the port is unchanged, so the button comes back
    // with its first label.
    QVERIFY(testing::spinUntil([&] { return retry->isEnabled(); }, 5s));
    QCOMPARE(retry->text(), QStringLiteral("重试"));
    testing::settle();
    QVERIFY(api_->logins.isEmpty());
    QVERIFY(went_.isEmpty());
  }

  // The rows fix the order of the checks as well as the texts: the quota message comes before 401,
  // and 401 before 503.
  void friendlyErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString quota = "账号已验证，但当前没有可用模型额度。仍可进入本地端配置 token。";
    QTest::newRow("402") << "HTTP 402 Payment Required" << quota;
    // Has 401 in it, yet the word at the start decides.
    QTest::newRow("Payment first") << "Payment 401" << quota;
    QTest::newRow("401") << "HTTP 401 Unauthorized" << "官网账号或密码不正确。";
    QTest::newRow("401 before 503") << "HTTP 401 503" << "官网账号或密码不正确。";
    QTest::newRow("503") << "HTTP 503 Service Unavailable"
                         << "官网认证服务尚未配置，请检查本地 config.yaml 的 official_auth。";
    // A text that fits no case is shown unchanged.
    QTest::newRow("other") << "HTTP 502 Bad Gateway" << "HTTP 502 Bad Gateway";
  }
  void friendlyErrors() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(screens::friendlySignInError(text), shown);
  }

  // Each row gives the file and the store before the page opens, then the form, the file's keys
  // and the store after it.
  void theRecordFillsTheForm_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("secureStore");
    QTest::addColumn<QString>("storedPassword");  // in the store before
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("keysAfter");   // empty: no file
    QTest::addColumn<QString>("storeAfter");
    const QStringList standard{"remember", "email", "saved_at"};
    QTest::newRow("account and stored password")
        << QByteArray(R"({"remember":true,"email":"a@b.c","saved_at":"x"})") << true << "s3cret" << "a@b.c"
        << "s3cret" << true << QStringList{"remember", "email", "saved_at"} << "s3cret";
    // The old file has no saved_at and the new one has, so the file was rewritten, with the
    // password gone to the store.
    QTest::newRow("legacy password moves to the store")
        << QByteArray(R"({"remember":true,"email":"a@b.c","password":"old"})") << true << "" << "a@b.c" << "old"
        << true << standard << "old";
    // The form still gets the password this once. Afterwards neither the file nor the store holds
    // it, so the next start asks for it again.
    QTest::newRow("legacy password without a store is dropped")
        << QByteArray(R"({"remember":true,"email":"a@b.c","password":"old"})") << false << "" << "a@b.c" << "old"
        << true << standard << "";
    // The password is taken out although nothing is filled in. No saved_at is added, as this is a
    // clean-up and not a new save.
    QTest::newRow("legacy password when not remembering is stripped")
        << QByteArray(R"({"remember":false,"email":"a@b.c","password":"old"})") << true << "" << "" << "" << false
        << QStringList{"remember", "email"} << "";
    // Without the key the box keeps its default tick, but the account is not filled in and the
    // file stays as it was.
    QTest::newRow("no remember key") << QByteArray(R"({"email":"a@b.c"})") << true << "" << "" << "" << true
                                     << QStringList{"email"} << "";
    QTest::newRow("not JSON") << QByteArray("{remember") << true << "" << "" << "" << true << QStringList{"?"} << "";
    // The text is valid and says to remember, so size alone rules it out: the form stays empty,
    // and "pad" among the keys shows that the file was not rewritten.
    QTest::newRow("larger than any record is no record")
        << QByteArray(R"({"remember":true,"email":"a@b.c","pad":")" + QByteArray(70000, 'x') + R"("})") << true << ""
        << "" << "" << true << QStringList{"remember", "email", "pad"} << "";
  }
  void theRecordFillsTheForm() {
    QFETCH(QByteArray, record);
    QFETCH(bool, secureStore);
    QFETCH(QString, storedPassword);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, ticked);
    QFETCH(QStringList, keysAfter);
    QFETCH(QString, storeAfter);
    writeFile(screens::loginRecordPath(), record);
    makeProviders(secureStore);
    // The store exists from makeProviders() on, and the page looks for the password as it opens,
    // so the entry is written between the two.
    if (!storedPassword.isEmpty()) store_->write("a@b.c", storedPassword);
    auto s = screen();
    QVERIFY(s->recordLoaded());
    QCOMPARE(field(*s, "emailField")->text(), email);
    QCOMPARE(field(*s, "passwordField")->text(), password);
    QCOMPARE(box(*s)->isChecked(), ticked);
    const Json after = readRecord();
    // "?" stands for a file that is there but is not JSON, to keep it apart from the empty list of
    // a missing one.
    QCOMPARE(after.is_discarded() ? QStringList{"?"} : keys(after), keysAfter);
    QCOMPARE(store_->password.value_or(QString()), storeAfter);
  }

  // The record is read as the page is built: a FIFO there must not hold
  // the UI thread in its open.
  void aFifoAsTheRecord_LeavesThePageShown() {
    QDir().mkpath(QFileInfo(screens::loginRecordPath()).absolutePath());
    // Opening a FIFO to read normally blocks until something opens it to write, and nothing here
    // does. The folder is made first because a FIFO cannot be created without it.
    testing::FifoRescue fifo(screens::loginRecordPath());
    QVERIFY(fifo.made());
    makeProviders();
    auto s = screen();
    QVERIFY2(!fifo.rescued(), "the page waited in the record's open");
    QVERIFY(QTest::qWaitForWindowExposed(s.get()));
    QVERIFY(s->recordLoaded());
    // The form is that of a first start: no account, and the box ticked.
    QCOMPARE(field(*s, "emailField")->text(), QString());
    QVERIFY(box(*s)->isChecked());
    s.reset();
    QFile::remove(screens::loginRecordPath());
  }

  void untickingDeletesTheRecordAndTheEntry() {
    writeFile(screens::loginRecordPath(), R"({"remember":true,"email":"a@b.c"})");
    makeProviders();
    store_->write("a@b.c", "pw");
    auto s = screen();
    // Shows that the entry was there and was read, so its absence further down is the work of the
    // untick.
    QCOMPARE(field(*s, "passwordField")->text(), QString("pw"));
    QTest::mouseClick(box(*s), Qt::LeftButton);
    QVERIFY(!s->rememberLogin());
    testing::settle();
    QVERIFY(!QFile::exists(screens::loginRecordPath()));
    QVERIFY(!store_->password);
    // A tap on the row ticks it again, and writes nothing yet.
    auto* row = s->findChild<QWidget*>(QStringLiteral("rememberRow"));
    // The click goes to the row itself, near its right edge at mid-height, and not to the box.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
    QVERIFY(s->rememberLogin());
    QVERIFY(box(*s)->isChecked());
    testing::settle();
    QVERIFY(!QFile::exists(screens::loginRecordPath()));

    // Signing in with the box unticked deletes any record.
    writeFile(screens::loginRecordPath(), R"({"remember":true,"email":"a@b.c"})");
    // This untick deletes the record by itself, so the file is written once more below; what is
    // then left to delete it is the sign-in.
    QTest::mouseClick(box(*s), Qt::LeftButton);
    writeFile(screens::loginRecordPath(), R"({"remember":true,"email":"a@b.c"})");
    typeAndEnter(*s, "a@b.c", "pw");
    QVERIFY(testing::spinUntil([&] { return !went_.isEmpty(); }, 5s));
    QVERIFY(!QFile::exists(screens::loginRecordPath()));
  }

  // Rounding aside (a gradient drawn into a layer and copied, the grid
  // blended by hand), the layers give the plain painting's pixels, also
  // after a size change.
  void theLayersPaintWhatThePlainSceneDoes_data() {
    QTest::addColumn<qreal>("v");
    for (const qreal v : {0.0, 0.13, 0.5, 0.77, 0.999}) QTest::addRow("v=%.3f", v) << v;
  }
  void theLayersPaintWhatThePlainSceneDoes() {
    QFETCH(qreal, v);
    // One object serves both sizes, so the second pass also shows that layers built for 1200x800
    // are replaced and not reused.
    screens::welcome::BackdropLayers layers;
    for (const QSize size : {QSize(1200, 800), QSize(899, 640)}) {
      const screens::welcome::AmbientFrame f = screens::welcome::ambientFrame(size, v);
      QImage plain = blankFrame(size);
      {
        // The inner block ends the painter before the image is read.
        QPainter p(&plain);
        screens::welcome::paintScene(p, f);
      }
      // show() sets the frame and bringUpToDate() paints it, so the picture is read after both.
      layers.show(f);
      layers.bringUpToDate(QRect(QPoint(0, 0), size));
      QVERIFY2(largestDifference(plain, shownPicture(layers)) <= 2,
               qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
  }

  // Bringing the picture up to date only where the screen changed, step
  // after step through a cycle (some steps seen only in part, as under the
  // card), gives the picture of layers shown the last step at once.
  void repaintingTheChangedRegionsKeepsTheFullPicture() {
    const QSize size(1000, 700);
    const QRect all(QPoint(0, 0), size);
    // Left out of each repaint in the loop, so it falls further behind with each step while the
    // rest is current.
    const QRect hidden(600, 150, 300, 400);
    screens::welcome::BackdropLayers layers;
    layers.show(screens::welcome::ambientFrame(size, 0.2));
    layers.bringUpToDate(all);
    int moved = 0;
    // 0.2 to 0.5: a dozen grid shifts, every other part moving, and the
    // scan line from the top half to the bottom one.
    for (int step = 1; step <= 120; ++step) {
      // Each phase is computed from the step number, so rounding does not add up over the 120
      // steps.
      const QRegion changed = layers.show(screens::welcome::ambientFrame(size, 0.2 + step * 0.0025));
      if (!changed.isEmpty()) ++moved;
      layers.bringUpToDate(changed - hidden);
    }
    // Each step has to report a change; a region that came back empty would otherwise go unnoticed
    // when a later step repainted the same place.
    QCOMPARE(moved, 120);
    // Asking for the hidden part alone must be enough, so the layers have to remember what was
    // left stale there.
    layers.bringUpToDate(hidden);
    screens::welcome::BackdropLayers fresh;
    // Takes the very frame the stepped layers hold, so no rounding of the phase can separate the
    // two and a difference of 0 can be asked for.
    fresh.show(layers.frame());
    fresh.bringUpToDate(all);
    QCOMPARE(largestDifference(shownPicture(layers), shownPicture(fresh)), 0);
  }

  // The page repaints only what moved, and not what the card covers: after
  // many small steps the window holds what a page shown at once at the last
  // step shows, to the pixel.
  void theRepaintedPartsAddUpToTheWholePage_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("side by side") << 1200;
    QTest::newRow("stacked") << 899;
  }
  void theRepaintedPartsAddUpToTheWholePage() {
    QFETCH(int, width);
    makeProviders();
    // A steady caret, so the two windows differ in nothing else.
    QApplication::setCursorFlashTime(0);
    // Reads the pixels the window really holds. QWidget::grab() would render the page anew and so
    // hide a part that a partial repaint had missed.
    auto shot = [](QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); };
    constexpr qreal kLast = 0.37;
    QImage stepped;
    {
      // The block closes this window before the second opens, so they cannot cover each other.
      auto s = screen(width);
      QVERIFY(QTest::qWaitForWindowExposed(s.get()));
      // A cycle is 320 ticks: these steps cross grid shifts, blur and glow
      // steps, and the scan line and orbs moving under the card.
      for (qreal v = 0.30; v < kLast; v += 1.0 / 320) {
        // From 0.30 in steps of 1/320 this runs 23 times, the last at 0.36875; settling each time
        // gives each step its own repaint instead of merging them into one.
        s->freezeAnimations(v);
        testing::settle();
      }
      s->freezeAnimations(kLast);
      testing::settle();
      stepped = shot(*s);
    }
    auto s = screen(width);
    s->freezeAnimations(kLast);
    QVERIFY(QTest::qWaitForWindowExposed(s.get()));
    testing::settle();
    const QImage whole = shot(*s);
    // Checked first, since the comparison below walks the first image's size.
    QCOMPARE(stepped.size(), whole.size());
    QCOMPARE(largestDifference(stepped, whole), 0);
  }

  void theMotionPausesWhileTheWindowIsHiddenOrMinimised() {
    makeProviders();
    // Built by hand because screen() freezes the motion, which is what is under test here.
    auto s = std::make_unique<screens::WelcomeScreen>(*providers_, [](const QString&) {});
    s->resize(1000, 700);
    s->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.get()));
    // Counts from the present frame number, so frames drawn before a pause cannot pass for new
    // ones.
    auto advances = [&] {
      const int from = s->ambientFrames();
      return testing::spinUntil([&] { return s->ambientFrames() >= from + 3; }, 5s);
    };
    // The flag alone would not show that frames have ceased, so the count is compared again after
    // five ticks at the motion's own rate.
    auto standsStill = [&] {
      const int from = s->ambientFrames();
      QVERIFY(!s->ambientRunning());
      QCOMPARE(waitTicks(5), 5);
      QCOMPARE(s->ambientFrames(), from);
    };
    QVERIFY2(advances(), "frames while shown");

    s->hide();
    standsStill();
    s->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.get()));
    QVERIFY2(advances(), "frames once shown again");

    s->setWindowState(Qt::WindowMinimized);
    // Minimising is up to the window system and may come later, so the test waits for it before it
    // expects the motion to stop.
    QVERIFY(testing::spinUntil([&] { return s->windowHandle()->visibility() == QWindow::Minimized; }, 2s));
    standsStill();
    s->setWindowState(Qt::WindowNoState);
    QVERIFY2(advances(), "frames once restored");

    // The window is in view this time, so the freeze alone has to stop the ticks.
    s->freezeAnimations();
    standsStill();
  }

  void sideBySideFrom900() {
    makeProviders();
    auto s = screen(900);
    auto* intro = s->findChild<QWidget*>(QStringLiteral("loginIntro"));
    auto* card = s->findChild<QWidget*>(QStringLiteral("loginCard"));
    // Places a widget in page coordinates; the card and the introduction need not share a parent,
    // so their own positions cannot be compared.
    auto at = [&](QWidget* w) { return QRect(w->mapTo(s.get(), QPoint(0, 0)), w->size()); };
    testing::settle();
    QVERIFY(s->sideBySide());
    QVERIFY2(at(card).left() > at(intro).right(), "card beside the introduction");
    QCOMPARE(card->width(), 430);
    QVERIFY2(at(card).right() < s->width() - 20, "the whole card inside the page");
    // One pixel below the limit, so the two halves of the test fix the switch at exactly 900.
    s->resize(899, 800);
    testing::settle();
    QVERIFY(!s->sideBySide());
    QVERIFY2(at(card).top() > at(intro).bottom(), "card under the introduction");
    // Stacked, the card gives up its fixed 430 and widens with the page.
    QVERIFY(card->width() > 430);
    QVERIFY2(at(card).right() < s->width() - 10, "the whole card inside the page");
  }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(WelcomeScreenTest)
#include "welcome_screen_test.moc"
