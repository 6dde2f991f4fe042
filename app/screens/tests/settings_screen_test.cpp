// The settings page over a scripted loopback server: the order of the
// cards, the page-local appearance choices, the storage confirmation, the
// persona section's load, edit, save and reset, the sandbox section's
// paths, dialog, copies and opening, and the update check against a feed
// of the test's own.
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/platform/desktop_shell.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/providers/settings_provider.h"
#include "app/screens/settings_screen.h"
#include "app/testing/files.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_outline_button.h"

using namespace orbilune::app;
using screens::SettingsScreen;
using screens::SoulSection;

namespace {

// The strengths key is null and values is an empty list on purpose: both must load as no tags, and
// a save must send both back as [].
const QByteArray kPersona =
    R"({"data":{"name":"小舟","style":"稳","speech":"简洁","background":"b","traits":["细心"],"values":[],)"
    R"("strengths":null,"weaknesses":["慢"]},"isCustom":false})";

using RecordingShell = testing::RecordingDesktopShell;

// Types text as key presses (QTest's key clicks take Latin-1 only).
void typeText(QWidget* into, const QString& text) {
  // Key code 0 carries no key of its own, so the editor goes by the event's text. sendEvent
  // delivers before it returns and takes no ownership, which is why the event can live on the
  // stack and the caller can check the editor at once.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QCoreApplication::sendEvent(into, &press);
}

// The fixture closes when the function returns, after its port number has been copied out. A
// client using that number then finds no listener, which is how the tests get a failed connection
// rather than an HTTP error.
quint16 closedPort() {
  testing::LoopbackFixture gone;
  return gone.port();
}

// What a test needs to show a page or one section: server, providers, window and a record of snack
// bars and navigation. Members are destroyed in reverse order, so the window and the widgets it
// owns go before the providers they read from, and the providers before the server. The raw snacks
// and layout pointers belong to the window.
struct Harness {
  testing::LoopbackFixture server;
  core::AppProviders providers;
  QWidget window;
  widgets::SnackBarHost* snacks = new widgets::SnackBarHost(&window);
  QVBoxLayout* layout = new QVBoxLayout(&window);
  QStringList went;
  // Each snack bar as shown: text and kind.
  QList<std::pair<QString, widgets::SnackKind>> bars;
  QStringList actions;  // each bar's action label, "" for none
  QList<bool> stays;    // shown until dismissed
  // Makes the shown handler click a bar's action, where it has one, instead of dismissing the bar.
  // Set it before the bar appears.
  bool clickActions = false;
  platform::DesktopShell* shell = nullptr;
  SettingsScreen* page = nullptr;

  // An empty baseUrl means the harness's own server; a test passes another address to reach a port
  // with no listener. The overrides are installed here, before a test builds its page or section.
  explicit Harness(QString baseUrl = {}) {
    widgets::applyTheme(core::AppTheme::dark());
    if (baseUrl.isEmpty()) baseUrl = server.baseUrl();
    // The address is captured by value because the factory can run after this constructor has
    // returned and its parameter is gone.
    providers.overrideWith(providers::apiOptionsProvider, [baseUrl](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{baseUrl, std::chrono::milliseconds(5000)});
    });
    // Reads the kind, action label and close button from the view first, since clicking or
    // dismissing can end it. One entry goes into bars, actions and stays for each bar, so the same
    // index in all three describes the same bar. Without a current view the entries are neutral,
    // "" and false.
    QObject::connect(snacks, &widgets::SnackBarHost::shown, &window, [this](const QString& text) {
      widgets::SnackBarView* view = snacks->current();
      bars.append({text, view ? view->kind() : widgets::SnackKind::neutral});
      auto* action = view ? view->findChild<QPushButton*>("snackBarAction") : nullptr;
      actions.append(action ? action->text() : QString());
      stays.append(view && view->findChild<QWidget*>("snackBarClose"));
      // Leaves before dismissCurrent, so what happens to the bar after a click is up to the action
      // itself.
      if (action && clickActions) return action->click();
      snacks->dismissCurrent();
    });
    providers.overrideWith(providers::desktopShellProvider, [this](core::ProviderRef&) {
      auto s = std::make_unique<RecordingShell>();
      shell = s.get();
      return s;
    });
    window.resize(1100, 900);
    // The default answer for tests that script none. A reply stays in force until the next call to
    // reply, so one can serve several requests in a row, such as a reset and the load after it.
    server.reply(200, "OK", kPersona);
  }
  // Reading the provider runs the factory above if it has not run yet. The static cast holds only
  // because that override builds a RecordingShell.
  RecordingShell& opened() { return *static_cast<RecordingShell*>(&providers.read(providers::desktopShellProvider)); }

  // One section alone in the window.
  template <class T, class... A>
  T* openAlone(A&&... args) {
    // The section gets the providers first, then the caller's own arguments. page stays null on
    // this path, so a later find must be given the section to search in.
    auto* section = new T(providers, std::forward<A>(args)...);
    layout->addWidget(section);
    window.show();
    // A failed wait ends the run through qFatal, because QVERIFY returns without a value and this
    // function has to return a pointer.
    if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not shown");
    return section;
  }

  void open() {
    // A second call replaces the page with a new one, which lets a test see what does not outlive
    // a page. Pointers into the old page dangle from here on and must be looked up again.
    if (page) {
      layout->removeWidget(page);
      delete page;
    }
    page = new SettingsScreen(providers, [this](const QString& to) { went << to; });
    layout->addWidget(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  SoulSection* soul() const { return page->findChild<SoulSection*>(); }
  bool loaded() const {
    // Waits for the load to end, not for it to succeed: a failed load also gives true, so a test
    // that cares checks error() too.
    return testing::spinUntil([this] { return !soul()->loading(); });
  }
  template <class T>
  T* find(const QString& name, QWidget* in = nullptr) const {
    // Searches the page unless a parent is given. A missing widget stops the run with its name, so
    // callers can use the result without a null check; hidden widgets are found as well.
    T* w = (in ? in : page)->findChild<T*>(name);
    if (!w) qFatal("no %s on the page", qPrintable(name));
    return w;
  }
  screens::SoulTagSection* tags(int i) const { return find<screens::SoulTagSection>(QString("soulTags%1").arg(i)); }
  QStringList chips(int i) const {
    // Returns the tag texts in the order of the child frames. A frame whose live property is not
    // true is left out, so a chip on its way out does not count while its widget still exists.
    QStringList out;
    for (QFrame* chip : tags(i)->findChildren<QFrame*>("tagChip"))
      if (chip->property("live").toBool()) out << chip->findChild<QLabel*>("tagText")->text();
    return out;
  }
  // The click is delivered before this returns, without waiting for the network, so a test can
  // check the state between a press and its reply on the next line.
  void press(widgets::ZoControl* control) const { QTest::mouseClick(control, Qt::LeftButton); }
  // Null while no such dialog exists. A dialog that is merely hidden would still be found, so a
  // null result after closing means it was deleted.
  QDialog* dialog() const { return soul()->findChild<QDialog*>("resetSoulDialog"); }
  bool snackShown(const QString& text) const {
    // Matches the whole text against every bar recorded so far. The list is not cleared between
    // steps, so an earlier bar with the same text satisfies the wait at once.
    return testing::spinUntil([&] {
      for (const auto& b : bars)
        if (b.first == text) return true;
      return false;
    });
  }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a window build their own Harness, so no page, scripted
// reply or recorded bar passes from one to the next.
class SettingsScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void settingsProviderHoldsChinese() {
    core::AppProviders providers;
    QCOMPARE(providers.read(providers::settingsProvider).state().languageCode(), QString("zh"));
  }

  void thePageShowsItsCardsInOrder() {
    Harness h;
    h.open();
    QCOMPARE(h.find<QLabel>("settingsTitle")->text(), QString("系统设置"));
    QStringList cards;
    QLayout* body = h.find<QWidget>("settingsBody")->layout();
    // itemAt(i)->widget() is null for spacers and nested layouts, which are skipped. The list
    // therefore holds the cards in layout order, and a card added, dropped or moved fails the
    // comparison.
    for (int i = 0; i < body->count(); ++i)
      if (QWidget* w = body->itemAt(i)->widget()) cards << w->objectName();
    QCOMPARE(cards, (QStringList{"cloudModelNotice", "soulCard", "themeSection", "storageSection", "sandboxSection",
                                 "updateSection", "aboutSection"}));
    QStringList about;
    for (QLabel* l : h.find<QWidget>("aboutSection")->findChildren<QLabel*>("infoValue")) about << l->text();
    QCOMPARE(about, (QStringList{"1.0.1", "stable"}));
    // The page does not navigate by itself: it hands the route to the callback given in open(),
    // which records it in went.
    h.press(h.find<widgets::ZoOutlineButton>("cloudStatusButton"));
    QCOMPARE(h.went, QStringList{"/billing"});
  }

  void appearanceChoicesLastOnlyAsLongAsThePage() {
    Harness h;
    // Taken after the harness has applied the dark theme, so the later comparison shows that
    // picking the light option leaves the application's palette alone.
    const QPalette before = qApp->palette();
    h.open();
    auto* box = h.find<QComboBox>("dropdown");
    QCOMPARE(box->currentText(), QString("深色"));
    QStringList options;
    for (int i = 0; i < box->count(); ++i) options << box->itemText(i);
    QCOMPARE(options, (QStringList{"深色", "浅色", "跟随系统"}));
    // setCurrentIndex changes the box but does not emit activated, which Qt reserves for a user's
    // choice. The signal is emitted by hand to stand for that choice.
    box->setCurrentIndex(1);
    emit box->activated(1);
    auto* theme = h.find<screens::ThemeSection>("themeSection");
    QCOMPARE(theme->theme(), QString("浅色"));
    QTest::mouseClick(h.find<QWidget>("switch", theme), Qt::LeftButton);
    QCOMPARE(theme->animationsEnabled(), false);
    // Lets queued work run first, so a palette change made a little later would be caught too.
    testing::settle();
    QCOMPARE(qApp->palette(), before);

    // This deletes the first page, so theme has to be looked up again before it is used. The new
    // page is back at its defaults for both choices.
    h.open();
    theme = h.find<screens::ThemeSection>("themeSection");
    QCOMPARE(theme->theme(), QString("深色"));
    QCOMPARE(h.find<QComboBox>("dropdown")->currentText(), QString("深色"));
    QCOMPARE(theme->animationsEnabled(), true);
  }

  void theStorageFiguresAreMeasuredAndClearingEmptiesTheCache() {
    QTemporaryDir dir;
    const QString cache = dir.filePath("cache");
    const QString database = dir.filePath("chat_history.db");
    // The two cache files lie at different depths, 3 KB and 2 KB, so the expected 5 KB needs a
    // recursive sum. The database is 1536 KB, which shows as 1.5 MB.
    testing::writeBytes(cache + "/qtnetwork/data/entry", QByteArray(3 * 1024, 'c'));
    testing::writeBytes(cache + "/thumb.png", QByteArray(2 * 1024, 'p'));
    testing::writeBytes(database, QByteArray(1536 * 1024, 'd'));
    Harness h;
    // Must come before open(), so that the section measures the temporary files from the start.
    h.providers.overrideWith(providers::storageUsageOptionsProvider, [cache, database](core::ProviderRef&) {
      return std::make_unique<services::StorageUsageOptions>(services::StorageUsageOptions{cache, database});
    });
    h.open();
    QWidget* storage = h.find<QWidget>("storageSection");
    // Reads the labels anew on each call, so the same lambda serves the first measurement and the
    // one after clearing.
    auto figures = [storage] {
      QStringList shown;
      for (QLabel* l : storage->findChildren<QLabel*>("infoValue")) shown << l->text();
      return shown;
    };
    // The figures are waited for rather than read at once, as they need not be there when the page
    // opens.
    QVERIFY(testing::spinUntil([&] { return figures() == QStringList{"5 KB", "1.5 MB"}; }));
    auto* clear = h.find<widgets::ZoButton>("itemButton", storage);
    h.press(clear);
    // Only the bar is waited for. The figures are then compared without another wait, so they must
    // be up to date by the time it is seen.
    QVERIFY(testing::spinUntil([&] { return h.bars.size() == 1; }));
    QCOMPARE(h.bars[0].first, QString("缓存已清除"));
    QCOMPARE(h.bars[0].second, widgets::SnackKind::success);
    QCOMPARE(figures(), (QStringList{"0 B", "1.5 MB"}));
    // The folder stays, empty; the database is not the cache's.
    QVERIFY(QDir(cache).exists());
    QCOMPARE(testing::tree(cache), QStringList{});
    QCOMPARE(QFileInfo(database).size(), 1536 * 1024);
  }

  // ok says whether the reply could be read at all, persona whether it carried a data object. A
  // reply can be readable and still hold no persona, as in the "no data" row.
  void readingAPersonaReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("persona");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("traits");
    QTest::addColumn<bool>("custom");
    QTest::newRow("full") << kPersona << true << true << "小舟" << QStringList{"细心"} << false;
    // isCustom counts only as a JSON true; the text "true" reads as false.
    QTest::newRow("custom only when true")
        << QByteArray(R"({"data":{"name":"a"},"isCustom":"true"})") << true << true << "a" << QStringList{} << false;
    QTest::newRow("custom") << QByteArray(R"({"data":{},"isCustom":true})") << true << true << "" << QStringList{}
                            << true;
    // A number where a text belongs is taken as its text, so 12 becomes "12". Lists are stricter:
    // the last row fails the whole reply over a single number among its entries.
    QTest::newRow("scalar as text") << QByteArray(R"({"data":{"name":12}})") << true << true << "12" << QStringList{}
                                    << false;
    QTest::newRow("no data") << QByteArray(R"({"isCustom":true})") << true << false << "" << QStringList{} << true;
    // From here on a wrong shape gives no result at all, whether it is the body, data, a list or
    // one entry of a list.
    QTest::newRow("body a list") << QByteArray("[]") << false << false << "" << QStringList{} << false;
    QTest::newRow("data a list") << QByteArray(R"({"data":[]})") << false << false << "" << QStringList{} << false;
    QTest::newRow("list a text") << QByteArray(R"({"data":{"traits":"x"}})") << false << false << "" << QStringList{}
                                 << false;
    QTest::newRow("entry not text") << QByteArray(R"({"data":{"values":["a",1]}})") << false << false << ""
                                    << QStringList{} << false;
  }
  void readingAPersonaReply() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(bool, persona);
    QFETCH(QString, name);
    QFETCH(QStringList, traits);
    QFETCH(bool, custom);
    const auto r = screens::readSoulReply(core::Json::parse(body.toStdString()));
    QCOMPARE(r.has_value(), ok);
    // An unreadable reply has no fields to look at, so the rest of the row is not compared.
    if (!ok) return;
    QCOMPARE(r->texts.has_value(), persona);
    QCOMPARE(r->isCustom, custom);
    if (!persona) return;
    // Index 0 is the name among the texts and the traits among the lists.
    QCOMPARE((*r->texts)[0], name);
    QCOMPARE(r->lists[0], traits);
  }

  void aLoadShowsThePersona() {
    Harness h;
    h.open();
    QVERIFY(h.loaded());
    // The load is the first request the opened page makes, hence front().
    QCOMPARE(h.server.requests().front().method, QByteArray("GET"));
    QCOMPARE(h.server.requests().front().target, QByteArray("/coordinator/soul"));
    QCOMPARE(h.find<QLineEdit>("soulFieldEditor", h.find<QWidget>("soulField0"))->text(), QString("小舟"));
    QCOMPARE(h.chips(0), QStringList{"细心"});
    // List 2 is strengths, null in the reply; it shows as an empty list and does not fail the
    // load.
    QCOMPARE(h.chips(2), QStringList{});
    QCOMPARE(h.chips(3), QStringList{"慢"});
    // find stops the run on a missing widget, so these two checks mean present but hidden.
    QVERIFY(!h.find<QLabel>("customBadge")->isVisible());
    QVERIFY(!h.find<QWidget>("soulReset")->isVisible());
  }

  void aReplyWithoutDataKeepsTheSpinner() {
    Harness h;
    h.server.reply(200, "OK", R"({"isCustom":true})");
    h.open();
    // Once the request has arrived, the reply still needs time to be handled. The expected result
    // is that nothing changes, which leaves no condition to wait on, so a settle and a fixed pause
    // follow.
    QVERIFY(testing::spinUntil([&] { return !h.server.requests().empty(); }));
    testing::settle(20);
    QTest::qWait(100);
    QVERIFY(h.soul()->loading());
    QVERIFY(h.find<QWidget>("soulLoading")->isVisible());
  }

  void aFailedLoadOffersARetry() {
    // The base address points at a port with no listener, so every load on this page fails.
    Harness h(QString("http://127.0.0.1:%1").arg(closedPort()));
    h.open();
    QVERIFY(h.loaded());
    QVERIFY(h.soul()->error().has_value());
    auto* text = h.find<QLabel>("soulError");
    QVERIFY(text->isVisible());
    QVERIFY(text->text().startsWith("加载失败: "));
    // The message can contain text from outside the program; as plain text, any markup in it is
    // shown literally.
    QCOMPARE(text->textFormat(), Qt::PlainText);
    auto* retry = h.find<widgets::ZoButton>("soulRetry");
    QCOMPARE(retry->label(), QString("重试"));
    h.press(retry);
    // One update: the spinner again, the error gone, before any reply.
    QVERIFY(h.soul()->loading());
    QVERIFY(!h.soul()->error().has_value());
    // The port is still closed, so the retry fails as well, and the error must come back after
    // having been cleared.
    QVERIFY(h.loaded());
    QVERIFY(h.soul()->error().has_value());
  }

  void aWrongShapeFailsTheLoadAndKeepsEarlierValues() {
    Harness h;
    h.server.reply(200, "OK", R"({"data":{"name":"mine","traits":["a"]},"isCustom":true})");
    h.open();
    QVERIFY(h.loaded());
    // The reset succeeds; the load after it reads a list key that is no list.
    h.server.reply(200, "OK", R"({"data":{"traits":"x"}})");
    h.press(h.find<widgets::ZoOutlineButton>("soulReset"));
    h.dialog()->findChild<QPushButton*>("confirmReset")->click();
    // Waits for the error and not for loaded(), which could return at once, before the second load
    // has begun.
    QVERIFY(testing::spinUntil([&] { return h.soul()->error().has_value(); }));
    // The failed load changes nothing: name, traits and the custom flag are still those of the
    // first reply, although this one had no name or isCustom.
    QCOMPARE(h.soul()->texts()[0], QString("mine"));
    QCOMPARE(h.soul()->list(SoulSection::Traits), QStringList{"a"});
    QVERIFY(h.soul()->isCustom());
  }

  void tagsAreTrimmedBlanksIgnoredAndDuplicatesKept() {
    Harness h;
    h.open();
    QVERIFY(h.loaded());
    screens::SoulTagSection* traits = h.tags(0);
    // Trimmed, this equals the tag already loaded, so it checks the trimming and the keeping of
    // duplicates in one step.
    traits->input()->setText("  细心 ");
    h.press(h.find<widgets::ZoIconBtn>("addTag", traits));
    QCOMPARE(h.soul()->list(SoulSection::Traits), (QStringList{"细心", "细心"}));
    QCOMPARE(traits->input()->text(), QString());
    traits->input()->setText("   ");
    QTest::keyClick(traits->input(), Qt::Key_Return);
    // A blank entry is neither added nor cleared from the input, unlike an accepted one, which
    // empties it.
    QCOMPARE(traits->input()->text(), QString("   "));
    QCOMPARE(h.soul()->list(SoulSection::Traits).size(), 2);
    traits->input()->setText("x");
    QTest::keyClick(traits->input(), Qt::Key_Return);
    traits->input()->setText("细心");
    QTest::keyClick(traits->input(), Qt::Key_Return);
    QCOMPARE(h.chips(0), (QStringList{"细心", "细心", "x", "细心"}));
    // Removing the third chip (an equal of the first) removes that one.
    QList<QFrame*> live;
    for (QFrame* chip : traits->findChildren<QFrame*>("tagChip"))
      if (chip->property("live").toBool()) live << chip;
    // live[3] is the last of the four chips. Removal has to go by position: taking out the first
    // equal text would leave 细心, x, 细心 instead of 细心, 细心, x.
    h.press(live[3]->findChild<widgets::ZoIconBtn*>("removeTag"));
    QCOMPARE(h.soul()->list(SoulSection::Traits), (QStringList{"细心", "细心", "x"}));
    // The pointers were gathered before the first removal, so this also relies on the other chips
    // keeping their widgets when one goes. Removing index 1 from 细心, 细心, x leaves 细心, x.
    h.press(live[1]->findChild<widgets::ZoIconBtn*>("removeTag"));
    testing::settle();
    QCOMPARE(h.chips(0), (QStringList{"细心", "x"}));
    QCOMPARE(h.find<QLabel>("tagText", traits)->textFormat(), Qt::PlainText);
  }

  void aSaveSendsTheEightKeysInOrder() {
    Harness h;
    h.open();
    QVERIFY(h.loaded());
    auto* name = h.find<QLineEdit>("soulFieldEditor", h.find<QWidget>("soulField0"));
    // The text goes in as a key press rather than setText, so it takes the path of a user's edit.
    // It lands at the cursor, here after 小舟.
    name->setFocus();
    typeText(name, "号");
    QCOMPARE(h.soul()->texts()[0], QString("小舟号"));
    // The count so far is also the index of the next request, which is how the save is picked out
    // below.
    const size_t before = h.server.requests().size();
    h.server.reply(200, "OK", R"({"success":true})");
    auto* save = h.find<widgets::ZoButton>("soulSave");
    QCOMPARE(save->label(), QString("💾 保存灵魂人格"));
    h.press(save);
    // Checked straight after the press, before the reply can be processed, so this is the state
    // while the save is under way.
    QCOMPARE(save->label(), QString("保存中..."));
    QVERIFY(save->isLoading());
    QVERIFY(h.snackShown("✅ 协调者灵魂已保存"));
    QCOMPARE(h.bars.back().second, widgets::SnackKind::success);
    const testing::RawRequest& put = h.server.requests().at(before);
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(put.target, QByteArray("/coordinator/soul"));
    // The body is compared byte for byte, which fixes the key order and the compact form as well.
    // strengths was null when loaded and goes out as [].
    QCOMPARE(put.body, QByteArray(R"({"name":"小舟号","style":"稳","speech":"简洁","background":"b",)"
                                  R"("traits":["细心"],"values":[],"strengths":[],"weaknesses":["慢"]})"));
    // The saving state may end only after the bar has been shown, so it gets a wait of its own.
    QVERIFY(testing::spinUntil([&] { return !h.soul()->saving(); }));
    QCOMPARE(save->label(), QString("💾 保存灵魂人格"));
    // No reload: the typed text stays.
    testing::settle();
    // Exactly one request since before: the save is not followed by a GET. The badge checked next
    // therefore comes from the section itself, as the reply says nothing of isCustom.
    QCOMPARE(h.server.requests().size(), before + 1);
    QCOMPARE(name->text(), QString("小舟号"));
    QVERIFY(h.find<QLabel>("customBadge")->isVisible());
    auto* reset = h.find<widgets::ZoOutlineButton>("soulReset");
    QVERIFY(reset->isVisible());
    // The save button is twice as wide as the reset button; the 2 pixels allow for rounding when
    // the row is divided.
    QVERIFY(qAbs(save->width() - 2 * reset->width()) <= 2);
  }

  void aFailedSaveShowsItsReason() {
    Harness h;
    h.open();
    QVERIFY(h.loaded());
    h.server.reply(500, "Internal Server Error", R"({"error":"disk"})");
    h.press(h.find<widgets::ZoButton>("soulSave"));
    QVERIFY(testing::spinUntil([&] { return !h.bars.empty(); }));
    QVERIFY(h.bars.back().first.startsWith("保存失败: "));
    QVERIFY(h.bars.back().first.contains("500"));
    QCOMPARE(h.bars.back().second, widgets::SnackKind::error);
    // A refused save must not mark the persona as custom.
    QVERIFY(!h.soul()->isCustom());
    QVERIFY(testing::spinUntil([&] { return !h.soul()->saving(); }));
  }

  void theResetAsksFirst() {
    Harness h;
    h.server.reply(200, "OK", R"({"data":{"name":"mine"},"isCustom":true})");
    h.open();
    QVERIFY(h.loaded());
    auto* reset = h.find<widgets::ZoOutlineButton>("soulReset");
    QVERIFY(reset->isVisible());
    const size_t before = h.server.requests().size();

    // Cancel, and Escape: nothing is sent.
    h.press(reset);
    // press() has returned with the dialog still up, so it is opened without a nested event loop.
    // With a blocking exec() the test would hang on the line before.
    QVERIFY(h.dialog());
    QCOMPARE(h.dialog()->windowTitle(), QString("重置灵魂人格"));
    // Guards the at(1) below, which would be out of range with fewer than two labels.
    QVERIFY(h.dialog()->findChildren<QLabel*>().size() >= 2);
    QCOMPARE(h.dialog()->findChildren<QLabel*>().at(1)->text(),
             QString("确定要重置为默认的灵魂人格吗？这将清除所有自定义设置。"));
    h.dialog()->findChild<QPushButton*>("cancelReset")->click();
    testing::settle();
    // The settle lets the deletion happen. The dialog must be gone and not just hidden, or the
    // next lookup by name could find the old one.
    QVERIFY(!h.dialog());
    h.press(reset);
    // reject() is what QDialog calls for the Escape key.
    h.dialog()->reject();
    testing::settle();
    // A request that should not come cannot be waited for, so a short fixed pause gives one the
    // chance to show up.
    QTest::qWait(50);
    QCOMPARE(h.server.requests().size(), before);

    // Reset: POST, then the load brings the default back.
    h.server.reply(200, "OK", R"({"data":{"name":"默认"},"isCustom":false})");
    h.press(reset);
    h.dialog()->findChild<QPushButton*>("confirmReset")->click();
    QVERIFY(h.snackShown("✅ 已重置为默认"));
    // The bar can appear before the reload has finished, so the flag is waited for separately
    // before the fields are read.
    QVERIFY(testing::spinUntil([&] { return !h.soul()->isCustom(); }));
    QCOMPARE(h.server.requests().at(before).method, QByteArray("POST"));
    QCOMPARE(h.server.requests().at(before).target, QByteArray("/coordinator/soul/reset"));
    QCOMPARE(h.server.requests().at(before + 1).target, QByteArray("/coordinator/soul"));
    QCOMPARE(h.find<QLineEdit>("soulFieldEditor", h.find<QWidget>("soulField0"))->text(), QString("默认"));
    QVERIFY(!h.find<QLabel>("customBadge")->isVisible());
    QVERIFY(!reset->isVisible());
  }

  void aFailedResetSaysSo() {
    Harness h;
    h.server.reply(200, "OK", R"({"data":{},"isCustom":true})");
    h.open();
    QVERIFY(h.loaded());
    // Replaces the reply used for the load, so only the reset fails and the custom flag from the
    // first reply has to survive.
    h.server.reply(500, "Internal Server Error", R"({"error":"x"})");
    h.press(h.find<widgets::ZoOutlineButton>("soulReset"));
    h.dialog()->findChild<QPushButton*>("confirmReset")->click();
    QVERIFY(testing::spinUntil([&] { return !h.bars.empty(); }));
    QVERIFY(h.bars.back().first.startsWith("重置失败: "));
    QCOMPARE(h.bars.back().second, widgets::SnackKind::error);
    QVERIFY(h.soul()->isCustom());
  }

  void aFieldFollowsOtherTextAndFramesItsFocus() {
    screens::SoulTextField field("名称", "hint", 1, [](const QString&) {});
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    auto* editor = field.findChild<QLineEdit*>("soulFieldEditor");
    field.setValue("a");
    QCOMPARE(editor->text(), QString("a"));
    // Typed text that the section hands back leaves the cursor alone.
    editor->setText("ab");
    editor->setCursorPosition(1);
    field.setValue("ab");
    QCOMPARE(editor->cursorPosition(), 1);
    field.setValue("other");
    QCOMPARE(editor->text(), QString("other"));

    QCOMPARE(field.frameWidth(), 1.0);
    // A widget gets keyboard focus only in an active window, so activation is waited for before
    // setFocus.
    field.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    editor->setFocus();
    QVERIFY(field.focused());
    QCOMPARE(field.focusAnimation().duration(), 150);
    // The frame grows from 1.0 to 1.5 over the 150 ms animation, so the end width is waited for,
    // with 2 seconds to spare for a slow machine. The colour is compared once the end is reached.
    QVERIFY(testing::spinUntil([&] { return field.frameWidth() == 1.5; }, std::chrono::seconds(2)));
    QCOMPARE(field.frameColor(), core::AppColors::accentViolet);
    editor->clearFocus();
    // The focus flag drops at once, while the width takes the animation to return to 1.0.
    QVERIFY(!field.focused());
    QVERIFY(testing::spinUntil([&] { return field.frameWidth() == 1.0; }, std::chrono::seconds(2)));
  }

  // ---- the sandbox section

  void anEmptySandboxLeavesOnlyChooseAndConnector() {
    Harness h;
    h.server.reply(200, "OK", R"({"workspace_dir":""})");
    // The section gets a callback of its own here; the harness's went is filled only by pages made
    // in open().
    QStringList went;
    auto* s = h.openAlone<screens::SandboxSection>([&](const QString& to) { went << to; });
    QVERIFY(testing::spinUntil([&] { return !s->loading(); }));
    QCOMPARE(h.find<QLabel>("sandboxDir", s)->text(), QString());
    for (int i : {0, 1, 3}) QCOMPARE(h.find<QLabel>(QString("evidence%1").arg(i), s)->text(), QString("未解析到路径"));
    QCOMPARE(h.find<QLabel>("sandboxReview", s)->text(),
             QString("保存后仍未解析到 sandbox.workspace_dir，请先补齐沙箱目录。"));
    QCOMPARE(h.find<QLabel>("sandboxReuse", s)->text(),
             "内容资产、线索导出与本地交付复核都会复用 sandbox.workspace_dir" + QString(QDir::separator()) +
                 "connector_exports" + QDir::separator() + "content_assets");
    // All nine actions are checked: without a directory only number 8, which leads to the
    // connector page, stays enabled. The choose button must work too, since it is the way out of
    // this state.
    for (int i = 0; i < 9; ++i) QCOMPARE(h.find<QWidget>(QString("sandboxAction%1").arg(i), s)->isEnabled(), i == 8);
    QVERIFY(h.find<widgets::ZoButton>("sandboxChoose", s)->isActive());
    h.press(h.find<widgets::ZoOutlineButton>("sandboxAction8", s));
    QCOMPARE(went, QStringList{"/connector"});
    // Copying nothing says nothing.
    h.press(h.find<widgets::ZoOutlineButton>("sandboxAction7", s));
    testing::settle();
    QVERIFY(h.bars.isEmpty());
  }

  void aServerThatIsGoneGivesTheFallbackRoot() {
    Harness h(QString("http://127.0.0.1:%1").arg(closedPort()));
    auto* s = h.openAlone<screens::SandboxSection>([](const QString&) {});
    QVERIFY(testing::spinUntil([&] { return !s->loading(); }));
    // A failed request puts the fallback root in place, unlike a reply with an empty
    // workspace_dir, which leaves the path empty.
    const QString root = platform::DesktopShell::fallbackSandboxRoot();
    QCOMPARE(s->workspaceDir(), root);
    QCOMPARE(h.find<QLabel>("sandboxDir", s)->text(), root);
    // Derived paths are shown with the platform's separators, while the root itself is shown as it
    // stands.
    QCOMPARE(h.find<QLabel>("evidence0", s)->text(),
             QDir::toNativeSeparators(root + "/connector_exports/content_assets"));
    for (int i = 0; i < 9; ++i) QVERIFY(h.find<QWidget>(QString("sandboxAction%1").arg(i), s)->isEnabled());
  }

  void theChecklistAndCopiesUseTheDerivedPaths() {
    Harness h;
    // "D" need not exist on disk: the copied paths are built from the text alone, without looking
    // at the file system.
    h.server.reply(200, "OK", R"({"workspace_dir":"D"})");
    auto* s = h.openAlone<screens::SandboxSection>([](const QString&) {});
    QVERIFY(testing::spinUntil([&] { return !s->loading(); }));
    // With / as the separator this is D/connector_exports/content_assets, and the index path adds
    // /exports_index.json to it.
    const QString e = QDir::toNativeSeparators("D/connector_exports/content_assets");
    QCOMPARE(s->connectorIndexPath(), e + QDir::separator() + "exports_index.json");
    h.press(h.find<widgets::ZoOutlineButton>("sandboxAction7", s));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringList(
                 {"OrbiLune 本地交付路径检查", "1. 沙箱根目录：D", "2. Connector 导出目录：" + e,
                  "3. Connector 索引文件：" + e + QDir::separator() + "exports_index.json",
                  "4. 交付报告索引：" + e + QDir::separator() + "delivery_reports_index.json",
                  "5. 内容资产、线索导出和交付复核共用同一个 sandbox.workspace_dir。",
                  "6. 到 Connector 页面检查：导出目录、exports_index.json、最近导出、字段完整性、正文/跟进内容质量。"})
                 .join('\n'));
    QVERIFY(h.snackShown("交付路径检查清单 已复制"));
    h.press(h.find<widgets::ZoOutlineButton>("sandboxAction6", s));
    QCOMPARE(QGuiApplication::clipboard()->text(), e + QDir::separator() + "delivery_reports_index.json");
    QVERIFY(h.snackShown("交付报告索引路径 已复制"));
  }

  void choosingADirectoryShowsItAndSavesIt() {
    Harness h;
    h.server.reply(200, "OK", R"({"workspace_dir":"/old"})");
    QStringList went;
    auto* s = h.openAlone<screens::SandboxSection>([&](const QString& to) { went << to; });
    QVERIFY(testing::spinUntil([&] { return !s->loading(); }));
    // findChild returns the first dialog of that name, so an earlier one has to be gone before the
    // next call; the event handling between the steps sees to that.
    auto choose = [&] {
      h.press(h.find<widgets::ZoButton>("sandboxChoose", s));
      auto* d = s->findChild<QDialog*>("sandboxDialog");
      if (!d) qFatal("no dialog");
      return d;
    };
    // Cancel sends nothing.
    const size_t before = h.server.requests().size();
    QDialog* dialog = choose();
    QCOMPARE(dialog->windowTitle(), QString("设置沙箱目录"));
    auto* field = dialog->findChild<QLineEdit*>("sandboxPathField");
    QCOMPARE(field->text(), QString("/old"));
    QCOMPARE(field->placeholderText(), "例如: " + platform::DesktopShell::fallbackSandboxRoot());
    dialog->findChild<QPushButton*>("sandboxCancel")->click();
    testing::settle();
    QCOMPARE(h.server.requests().size(), before);

    h.server.reply(200, "OK", R"({"success":true})");
    dialog = choose();
    // The trailing space is deliberate: it must appear in the label and in the request body, so
    // the path is not trimmed.
    dialog->findChild<QLineEdit*>("sandboxPathField")->setText("/new ");
    dialog->findChild<QPushButton*>("sandboxConfirm")->click();
    // Read before the reply can arrive, so the new path is shown as soon as it is confirmed and
    // not once the save succeeds.
    QCOMPARE(h.find<QLabel>("sandboxDir", s)->text(), QString("/new "));
    // The event loop has not run since the confirmation, so the bar is still to come and its
    // action will be clicked by the handler. That click is what puts /connector into went.
    h.clickActions = true;
    QVERIFY(
        h.snackShown("沙箱目录已保存。保存后请到 Connector 页面确认导出目录可打开、exports_index.json "
                     "可读，并至少完成一次内容资产或线索导出。"));
    QCOMPARE(h.bars.back().second, widgets::SnackKind::success);
    QCOMPARE(h.actions.back(), QString("去复核"));
    // This bar has a close button, which the harness records as staying until dismissed.
    QVERIFY(h.stays.back());
    QCOMPARE(went, QStringList{"/connector"});
    QCOMPARE(h.server.requests().at(before).method, QByteArray("PUT"));
    QCOMPARE(h.server.requests().at(before).target, QByteArray("/config/sandbox"));
    QCOMPARE(h.server.requests().at(before).body, QByteArray(R"({"workspace_dir":"/new "})"));

    // A refused save keeps the typed text.
    h.server.reply(400, "Bad Request", R"({"error":"workspace_dir is required"})");
    dialog = choose();
    dialog->findChild<QLineEdit*>("sandboxPathField")->setText("   ");
    dialog->findChild<QPushButton*>("sandboxConfirm")->click();
    // back() is valid here because the earlier save left a bar. That one is a success, so the wait
    // ends only when the new error arrives.
    QVERIFY(testing::spinUntil([&] { return h.bars.back().second == widgets::SnackKind::error; }));
    QVERIFY(h.bars.back().first.startsWith("保存失败: "));
    QVERIFY(h.bars.back().first.contains("400"));
    QCOMPARE(s->workspaceDir(), QString("   "));
    // A path of blanks is kept as typed but does not count as a directory, so the open action is
    // disabled.
    QVERIFY(!h.find<QWidget>("sandboxAction0", s)->isEnabled());

    // An empty result does nothing.
    const size_t sent = h.server.requests().size();
    dialog = choose();
    // An empty text is dropped before any request, whereas the three blanks above were sent and
    // left to the server to refuse.
    dialog->findChild<QLineEdit*>("sandboxPathField")->clear();
    dialog->findChild<QPushButton*>("sandboxConfirm")->click();
    testing::settle();
    QCOMPARE(h.server.requests().size(), sent);
    QCOMPARE(s->workspaceDir(), QString("   "));
  }

  void onlyExistingDirectoriesAndTheIndexAreOpened() {
    QTemporaryDir root;
    Harness h;
    // Built through Json so that characters such as backslashes in the temporary path are escaped
    // properly.
    h.server.reply(200, "OK", core::Json{{"workspace_dir", root.path().toStdString()}}.dump().c_str());
    auto* s = h.openAlone<screens::SandboxSection>([](const QString&) {});
    QVERIFY(testing::spinUntil([&] { return !s->loading(); }));
    RecordingShell& shell = h.opened();
    // Only the root exists so far. The export folder and the index file are derived but missing,
    // so pressing 1 and 2 must not reach the shell.
    for (int i : {0, 1, 2}) h.press(h.find<widgets::ZoOutlineButton>(QString("sandboxAction%1").arg(i), s));
    QCOMPARE(shell.paths, QStringList{root.path()});
    QVERIFY(QDir().mkpath(s->connectorExportPath()));
    QFile index(s->connectorIndexPath());
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    // The same buttons work once the folder and file exist, with no reload between, so existence
    // is checked at the time of the press. paths keeps growing, which is why the root is still its
    // first entry.
    for (int i : {1, 2}) h.press(h.find<widgets::ZoOutlineButton>(QString("sandboxAction%1").arg(i), s));
    QCOMPARE(shell.paths, (QStringList{root.path(), s->connectorExportPath(), s->connectorIndexPath()}));
  }

  // ---- the update check

  void versionsCompareByTheirNumbers_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("order");
    // order is the sign of the given version against the built-in 1.0.1. These all count as equal:
    // a missing part is zero, a leading v, a suffix and leading zeros do not matter.
    for (const char* same : {"1.0.1", "1.0.1.0", "1.0.1-beta", "v1.0.1", "1.0.1+7", "1.0.01"})
      QTest::newRow(same) << same << 0;
    QTest::newRow("1.0") << "1.0" << -1;
    // Compared as numbers, 10 is above 1; a comparison as text could not be relied on for parts of
    // different length.
    QTest::newRow("1.0.10") << "1.0.10" << 1;
    QTest::newRow("1.0.2") << "1.0.2" << 1;
    // A part too large to be read as a number must not make the version look newer; the result is
    // lower than 1.0.1.
    QTest::newRow("overflow") << "1.0.99999999999999999999999" << -1;
    QTest::newRow("letters") << "abc" << -1;
  }
  void versionsCompareByTheirNumbers() {
    QFETCH(QString, version);
    QFETCH(int, order);
    QCOMPARE(services::AppUpdateInfo::compareVersions(version), order);
  }

  void feedRecordsRead_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<bool>("mustUpdate");
    QTest::newRow("empty") << QByteArray("{}") << "-" << false << false;
    // 1572864 bytes divided by 1048576 is 1.5. The version 1.0.2 is above 1.0.1, so there is an
    // update, but without a minimum it is not required.
    QTest::newRow("1.5 MiB") << QByteArray(R"({"version":"1.0.2","size":1572864})") << "1.5 MB" << true << false;
    // 2.9 is cut to 2 bytes, which is not zero and so shows as 0.0 MB. The next row's real 0 shows
    // as a dash, like a missing size.
    QTest::newRow("cut") << QByteArray(R"({"size":2.9})") << "0.0 MB" << false << false;
    QTest::newRow("zero") << QByteArray(R"({"size":0})") << "-" << false << false;
    // The two flags are independent: a minimum above the current version demands an update even
    // when no newer version is named.
    QTest::newRow("minimum only") << QByteArray(R"({"minimum_version":"2.0.0"})") << "-" << false << true;
    QTest::newRow("must") << QByteArray(R"({"version":"1.0.2","minimum_version":"1.0.2"})") << "-" << true << true;
  }
  void feedRecordsRead() {
    QFETCH(QByteArray, record);
    QFETCH(QString, size);
    QFETCH(bool, hasUpdate);
    QFETCH(bool, mustUpdate);
    const auto info = services::AppUpdateInfo::fromJson(core::Json::parse(record.toStdString()));
    QVERIFY(info);
    QCOMPARE(info->currentVersion, QString("1.0.1"));
    QCOMPARE(info->formattedSize(), size);
    QCOMPARE(info->hasUpdate(), hasUpdate);
    QCOMPARE(info->mustUpdate(), mustUpdate);
    // A size given as text rejects the whole record, unlike the persona's texts, which accept a
    // number.
    QVERIFY(!services::AppUpdateInfo::fromJson(core::Json::parse(R"({"size":"12"})")));
  }

  void theCheckShowsWhatTheFeedSays() {
    Harness h;
    testing::LoopbackFixture feed;
    const QUrl url(feed.baseUrl() + "/orbilune/latest.json");
    // The section gets its feed through this provider, so the override must be in place before
    // openAlone. The feed has its own fixture, which keeps its requests apart from those of the
    // harness's server.
    h.providers.overrideWith(providers::updateServiceProvider,
                             [url](core::ProviderRef&) { return std::make_unique<services::UpdateService>(url); });
    auto* s = h.openAlone<screens::UpdateSection>();
    auto* status = h.find<QLabel>("updateStatus", s);
    QCOMPARE(status->text(), QString("点击检查官网版本"));
    QStringList pills;
    for (QLabel* l : s->findChildren<QLabel*>("versionPill")) pills << l->text();
    QCOMPARE(pills, (QStringList{"当前版本  1.0.1", "发布通道  stable"}));

    // This record is wrapped in data, while later replies give it bare; both forms must be read.
    // It has six notes, of which only the first four are shown.
    feed.reply(200, "OK",
               R"({"data":{"version":"1.0.2","minimum_version":"1.0.2","size":1572864,"url":"https://x/y",)"
               R"("release_notes":["a","b","c","d","e","f"]}})");
    auto* check = h.find<widgets::ZoButton>("updateCheck", s);
    h.press(check);
    QCOMPARE(check->label(), QString("检查中"));
    QVERIFY(check->isLoading());
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    QCOMPARE(feed.requests().back().target, QByteArray("/orbilune/latest.json"));
    // Asks caches on the way not to answer from a stored copy unchecked, so a new release is not
    // missed.
    QCOMPARE(feed.requests().back().header("Cache-Control"), std::optional<QByteArray>("no-cache"));
    QCOMPARE(status->text(), QString("发现 1.0.2"));
    QVERIFY(h.find<QWidget>("updatePanel", s)->isVisible());
    // The minimum 1.0.2 is above the current 1.0.1, so the wording is that of a required update.
    // Further down, the same version without a minimum gives the optional wording.
    QCOMPARE(h.find<QLabel>("updateHeadline", s)->text(), QString("需要升级到 1.0.2"));
    QCOMPARE(h.find<QLabel>("updateSize", s)->text(), QString("安装包大小 1.5 MB"));
    QStringList notes;
    for (QLabel* l : s->findChildren<QLabel*>("updateNote")) notes << l->text();
    QCOMPARE(notes, (QStringList{"· a", "· b", "· c", "· d"}));
    auto* download = h.find<widgets::ZoButton>("updateDownload", s);
    QVERIFY(download->isActive());
    h.press(download);
    QCOMPARE(h.opened().urls, QList<QUrl>{QUrl("https://x/y")});

    // A refusal keeps the earlier result beside its error.
    feed.reply(404, "Not Found", "{}");
    h.press(check);
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    QCOMPARE(s->error(), std::optional<QString>("更新服务返回 404"));
    QVERIFY(h.find<QLabel>("updateError", s)->isVisible());
    QCOMPARE(status->text(), QString("发现 1.0.2"));
    QVERIFY(h.find<QWidget>("updatePanel", s)->isVisible());

    feed.reply(200, "OK", R"({"version":"1.0.2"})");
    h.press(check);
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    // A successful check clears the error of the one before. The new record has no url, so the
    // download button is shown inactive.
    QVERIFY(!s->error());
    QCOMPARE(h.find<QLabel>("updateHeadline", s)->text(), QString("可升级到 1.0.2"));
    QVERIFY(!h.find<widgets::ZoButton>("updateDownload", s)->isActive());

    // A record without a version is no failure: it reads as up to date and hides the panel of the
    // earlier result.
    feed.reply(200, "OK", "{}");
    h.press(check);
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    QCOMPARE(status->text(), QString("当前已是最新版本"));
    QVERIFY(!h.find<QWidget>("updatePanel", s)->isVisible());

    feed.reply(200, "OK", "[1]");
    h.press(check);
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    QVERIFY(s->error());
    // The list came with status 200, so the error must be about its content and not use the
    // wording for a refused request.
    QVERIFY(!s->error()->contains("更新服务返回"));
  }

  void onlyWebAddressesAreOpened_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("file") << "file:///bin/sh" << false;
    QTest::newRow("no scheme") << "abc" << false;
    QTest::newRow("custom scheme") << "ms-settings:display" << false;
    QTest::newRow("no host") << "https:///x" << false;
    QTest::newRow("http") << "http://dl.example/a.exe" << true;
  }
  void onlyWebAddressesAreOpened() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    Harness h;
    testing::LoopbackFixture feed;
    const QUrl url(feed.baseUrl() + "/orbilune/latest.json");
    h.providers.overrideWith(providers::updateServiceProvider,
                             [url](core::ProviderRef&) { return std::make_unique<services::UpdateService>(url); });
    auto* s = h.openAlone<screens::UpdateSection>();
    // Version 9 is above 1.0.1 in its first part, so the check finds an update and the download
    // button can be pressed.
    feed.reply(200, "OK", core::Json{{"version", "9"}, {"url", address.toStdString()}}.dump().c_str());
    h.press(h.find<widgets::ZoButton>("updateCheck", s));
    QVERIFY(testing::spinUntil([&] { return !s->checking(); }));
    // The shell is told to report failure, so an accepted address ends in a bar as well. The text
    // then tells the cases apart: one was tried and could not be opened, the other never reached
    // the shell.
    h.opened().answer = false;
    h.press(h.find<widgets::ZoButton>("updateDownload", s));
    QVERIFY(testing::spinUntil([&] { return !h.bars.isEmpty(); }));
    QCOMPARE(h.bars.back().first, QString(opened ? "无法打开下载地址" : "下载地址无效"));
    QCOMPARE(h.opened().urls.size(), opened ? 1 : 0);
  }
};

// Supplies main with an application object and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"
