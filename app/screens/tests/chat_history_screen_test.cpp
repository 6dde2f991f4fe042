// The chat history screen behind its route, over a ChatLogService of its
// own in a temporary folder: what opening shows, the search, the project
// choice, copy, export, back, and ids that would lead out of chat_logs.
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/navigation/router.h"
#include "app/screens/chat_history_screen.h"
#include "app/testing/fifo_rescue.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_marks.h"

using namespace orbilune::app;
using screens::ChatHistoryScreen;
using screens::SearchResultItem;
using services::ChatLogService;

namespace {

using orbilune::app::testing::readBytes;
using orbilune::app::testing::tree;
using orbilune::app::testing::writeBytes;

// Works the real chat history page inside a real router and window, over log files in a temporary
// folder. The harness writes the files in its constructor, and a test may add or remove some
// before open() builds the router at a location, shows the window and thereby starts the first
// load. From then on a test clicks or types, waits with settle() until loads and searches have
// ended, and reads the widgets by their object names. Those names are the contract between the
// page and these tests.
const QByteArray kDay7 =
    "[09:05:03] [协调者]: hi\n[09:06:00] [Bot]: an error here, error twice\n[09:07:00] [我]: ERROR again\n";
// The newline closes these 30 bytes, so the blanks padded behind them form a line of their own and
// leave the search hit unchanged.
const QByteArray kDay6Line = "[10:00:00] [Bot]: older Error\n";

// A window with snack bars and a router that serves only the history.
struct Harness {
  // Members are built from top to bottom and destroyed in reverse: the paths below need this
  // folder first, and the router, window and log service are gone before it is removed.
  QTemporaryDir root;
  // The application folder sits one level down, so an id that climbs two levels from chat_logs
  // still ends inside the temporary folder.
  QString appDir = root.path() + "/app";
  QString logDir = appDir + "/chat_logs";
  ChatLogService logs;
  QWidget window;
  // The window is the parent and deletes it.
  widgets::SnackBarHost* snacks = new widgets::SnackBarHost(&window);
  // Null until open() has run; screen() and the helpers built on it must not be called earlier.
  std::unique_ptr<navigation::Router> router;

  Harness() {
    widgets::applyTheme(core::AppTheme::dark());
    window.resize(1200, 800);
    logs.init(appDir);
    // p1: 7 March, and 6 March padded to 1536 bytes; p2: one day.
    writeBytes(logDir + "/p1_2025-03-07.txt", kDay7);
    writeBytes(logDir + "/p1_2025-03-06.txt", kDay6Line + QByteArray(1536 - kDay6Line.size(), ' '));
    writeBytes(logDir + "/p2_2025-01-02.txt", "[08:00:00] [Bot]: p2 text\n");
    // q: a file whose name gives no day, listed first.
    writeBytes(logDir + "/q_notes.txt", "hello\n");
    writeBytes(logDir + "/q_2025-03-07.txt", "hello\n");
  }

  // Call it once per harness, since the window can hold one layout. A QVERIFY that fails in here
  // leaves this helper alone, and the test goes on after the call.
  void open(const QString& location) {
    navigation::RouterConfig config;
    config.initialLocation = location;
    // The callback uses the router, which is created further down. That works because it is not
    // run until the page navigates.
    config.routes.push_back(screens::chatHistoryRoute([this](const QString& to) { router->go(to); },
                                                      {.logs = &logs, .appDir = appDir}));
    // A location outside the one route shows its own text on a named page, so a wrong turn can be
    // seen.
    config.errorPage = [](const core::RouteState& s) {
      auto* page = new QLabel(s.location);
      page->setObjectName("errorPage");
      return page;
    };
    router = std::make_unique<navigation::Router>(config);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->widget());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The search field's focus needs an active window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
  }

  // Null when the current page is another one, which is how the back test sees that the history
  // has been left.
  ChatHistoryScreen* screen() const { return qobject_cast<ChatHistoryScreen*>(router->currentPage()); }
  template <class T>
  T* find(const QString& name) const {
    T* w = screen() ? screen()->findChild<T*>(name) : nullptr;
    // A missing widget ends the whole run with its name, so callers can use the pointer without a
    // check. Hidden widgets are found too.
    if (!w) qFatal("no %s on the screen", qPrintable(name));
    return w;
  }
  // Without a history page this is false, so waiting on a wrong route times out instead of
  // passing.
  bool idle() const { return screen() && !screen()->loading() && !screen()->searching(); }
  bool settle() const { return testing::spinUntil([this] { return idle(); }); }

  // Which of a stack's pages shows: the object name of a named widget in it.
  QString shown(const QString& stack) const {
    // The page's own name comes first, then that of the first named widget inside it. A page with
    // no name at all is reported as "spinner", so a new unnamed page would be taken for the
    // progress state.
    QWidget* page = find<QStackedWidget>(stack)->currentWidget();
    if (!page->objectName().isEmpty()) return page->objectName();
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if (!w->objectName().isEmpty()) return w->objectName();
    }
    return "spinner";
  }
  QStringList rows(const QString& list, int role) const {
    QStringList out;
    auto* model = find<QListView>(list)->model();
    // All roles are read as text, so a selected row gives "true" and the others "false".
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data(role).toString();
    return out;
  }
  void tap(const QString& button) {
    auto* b = find<widgets::ZoIconBtn>(button);
    // The button is found even when hidden, so its visibility is checked before the click.
    QVERIFY2(b->isVisible(), qPrintable(button));
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void tapRow(const QString& list, int row) {
    auto* view = find<QListView>(list);
    // An item view takes its mouse events on the viewport, and visualRect is measured there as
    // well.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
  }
  void search(const QString& query) {
    auto* field = find<QLineEdit>("searchField");
    field->setText(query);
    // Setting the text does not start a search; the Return key does.
    QTest::keyClick(field, Qt::Key_Return);
  }
  QString snackText() const { return snacks->current() ? snacks->current()->text() : QString(); }
};

QStringList comboTexts(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

}  // namespace

// Every test builds its own harness, and with it a new folder and window, so files written or
// removed in one test are not seen by another.
class ChatHistoryScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void opening_ShowsTheNewestDayOfTheProject() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.screen());
    // One progress state for all the loads, in both panes.
    QVERIFY(h.screen()->loading());
    // Neither progress page has a name, hence the fallback text of shown().
    QCOMPARE(h.shown("dayStack"), QString("spinner"));
    QCOMPARE(h.shown("textStack"), QString("spinner"));
    QVERIFY(h.settle());

    auto* box = h.find<QComboBox>("projectBox");
    QVERIFY(box->isVisible());
    QCOMPARE(comboTexts(box), (QStringList{"项目: p1", "项目: p2", "项目: q"}));
    QCOMPARE(box->currentText(), QString("项目: p1"));
    QCOMPARE(h.rows("dayList", screens::DayTextRole), (QStringList{"2025-03-07", "2025-03-06"}));
    // 1536 bytes / 1024 = 1.5.
    QCOMPARE(h.rows("dayList", screens::SizeTextRole)[1], QString("1.5 KB"));
    QCOMPARE(h.rows("dayList", screens::SelectedRole), (QStringList{"true", "false"}));
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 3, 7));
    QCOMPARE(h.find<QLabel>("dayTitle")->text(), QString("2025-03-07"));
    QCOMPARE(h.shown("textStack"), QString("logText"));
    auto* text = h.find<QTextEdit>("logText");
    QCOMPARE(text->toPlainText(), QString::fromUtf8(kDay7));
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->font().pixelSize(), 13);
    // Line height is stored per text block, so a block that missed the format would show up here.
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
      QCOMPARE(b.blockFormat().lineHeight(), 160.0);
      QCOMPARE(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
    QVERIFY(h.find<widgets::ZoIconBtn>("copy")->isVisible());
    QVERIFY(h.find<widgets::ZoIconBtn>("export")->isVisible());
    QVERIFY(!h.find<QWidget>("searchResults")->isVisible());
    const QList<std::pair<QString, QString>> tips = {{"back", "返回"},      {"openSearch", "搜索聊天记录"},
                                                     {"refresh", "刷新"},   {"closeSearch", "关闭搜索"},
                                                     {"copy", "复制全部"},  {"export", "导出到文件"}};
    for (const auto& [name, tip] : tips) QCOMPARE(h.find<widgets::ZoIconBtn>(name)->toolTip(), tip);

    // Tapping the older day shows it.
    h.tapRow("dayList", 1);
    QVERIFY(h.settle());
    QCOMPARE(h.find<QLabel>("dayTitle")->text(), QString("2025-03-06"));
    // The start is compared because the file goes on with padding blanks.
    QVERIFY(h.find<QTextEdit>("logText")->toPlainText().startsWith(QString::fromUtf8(kDay6Line)));
    QCOMPARE(h.rows("dayList", screens::SelectedRole), (QStringList{"false", "true"}));
  }

  void aProjectWithoutLogs_ShowsTheEmptyTextsAndTheOtherProjects() {
    Harness h;
    h.open("/chat-history/zz");
    QVERIFY(h.settle());
    QCOMPARE(h.shown("dayStack"), QString("noDays"));
    QCOMPARE(h.find<QLabel>("noDays")->text(), QString("暂无记录"));
    QCOMPARE(h.find<QLabel>("dayTitle")->text(), QString("选择日期查看聊天记录"));
    QCOMPARE(h.shown("textStack"), QString("noText"));
    QCOMPARE(h.find<widgets::ZoEmptyState>("noText")->title(), QString("暂无聊天记录"));
    QVERIFY(!h.find<widgets::ZoIconBtn>("copy")->isVisible());
    auto* box = h.find<QComboBox>("projectBox");
    QVERIFY(box->isVisible());
    QCOMPARE(box->count(), 3);
    // The id from the route is none of the three listed projects, so the box has no current entry,
    // yet it stays visible to let the user pick one.
    QCOMPARE(box->currentIndex(), -1);
  }

  void noLogsAtAll_HidesTheProjectChoice() {
    Harness h;
    // The folder goes before the page opens, so the first load already finds nothing.
    QDir(h.logDir).removeRecursively();
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    QVERIFY(!h.find<QComboBox>("projectBox")->isVisible());
    QCOMPARE(h.shown("dayStack"), QString("noDays"));
  }

  void search_FindsEveryCaseNewestDayFirstAndOpensTheHit() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    h.tap("openSearch");
    auto* field = h.find<QLineEdit>("searchField");
    QVERIFY(field->isVisible());
    QCOMPARE(field->placeholderText(), QString("输入关键词搜索..."));
    // The focus may arrive with a later event, so it is retried.
    QTRY_VERIFY(field->hasFocus());

    h.search("Error");
    QVERIFY(h.settle());
    // "error ... error" is one hit at its first place; ERROR matches too.
    const QList<SearchResultItem> want = {
        {QDate(2025, 3, 7), "[09:06:00] [Bot]: an error here, error twice", 21},
        {QDate(2025, 3, 7), "[09:07:00] [我]: ERROR again", 16},
        {QDate(2025, 3, 6), "[10:00:00] [Bot]: older Error", 24},
    };
    // Positions count characters, not bytes: "[09:07:00] [我]: " is 16 long although the Chinese
    // character takes three bytes in UTF-8. The two hits of 7 March keep the order of their lines.
    QCOMPARE(h.screen()->searchResults(), want);
    QVERIFY(h.find<QWidget>("searchResults")->isVisible());
    // The result panel is limited in height, so it leaves room for the log below.
    QVERIFY(h.find<QWidget>("searchResults")->height() <= 200);
    QCOMPARE(h.find<QLabel>("resultCount")->text(), QString("搜索结果: 3 条"));
    QCOMPARE(h.rows("hitList", screens::DayTextRole), (QStringList{"2025-03-07", "2025-03-07", "2025-03-06"}));
    // The mark covers what the field holds now, cut at the line's end.
    QCOMPARE(screens::SearchHitDelegate::split(want[0].line, want[0].position, 5).marked, QString("error"));
    QCOMPARE(screens::SearchHitDelegate::split("ab", 1, 5).marked, QString("b"));
    auto* hitModel = qobject_cast<screens::SearchHitModel*>(h.find<QListView>("hitList")->model());
    QCOMPARE(hitModel->markLength(), 5);
    h.find<QLineEdit>("searchField")->setText("Err");
    // The mark follows the field while typing, without a new search: "Error" gives 5, "Err" gives
    // 3.
    QCOMPARE(hitModel->markLength(), 3);

    // Tapping the older hit opens its day and closes the search.
    h.tapRow("hitList", 2);
    QVERIFY(h.settle());
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 3, 6));
    QCOMPARE(h.find<QLabel>("dayTitle")->text(), QString("2025-03-06"));
    QVERIFY(!h.screen()->searchOpen());
    QVERIFY(!h.find<QWidget>("searchResults")->isVisible());
    QVERIFY(h.find<widgets::ZoIconBtn>("openSearch")->isVisible());
    // Opening a hit also empties the field.
    QCOMPARE(field->text(), QString());
  }

  void search_BlankClosesKeepingTheTextAndNothingFoundStaysOpen() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    h.tap("openSearch");
    h.search("   ");
    // No wait is needed: a blank query reads no files and closes the search within the key press.
    QVERIFY(!h.screen()->searchOpen());
    QVERIFY(!h.find<QWidget>("searchResults")->isVisible());
    QVERIFY(!h.find<QLineEdit>("searchField")->isVisible());
    QCOMPARE(h.find<QLineEdit>("searchField")->text(), QString("   "));

    h.tap("openSearch");
    h.search("nowhere");
    QVERIFY(h.settle());
    QVERIFY(h.find<QWidget>("searchResults")->isVisible());
    QCOMPARE(h.shown("resultsStack"), QString("noHits"));
    QCOMPARE(h.find<QLabel>("noHits")->text(), QString("未找到匹配结果"));
    QCOMPARE(h.find<QLabel>("resultCount")->text(), QString("搜索结果: 0 条"));

    h.tap("closeSearch");
    QVERIFY(!h.screen()->searchOpen());
    // The close button empties the field, while the blank query above left its text in place.
    QCOMPARE(h.find<QLineEdit>("searchField")->text(), QString());
  }

  void aFileWithoutADay_SelectsNothingAndFailsTheSearch() {
    Harness h;
    h.open("/chat-history/q");
    QVERIFY(h.settle());
    QCOMPARE(h.rows("dayList", screens::DayTextRole), (QStringList{"", "2025-03-07"}));
    // The entry without a day is first in the list, so nothing is selected even though a dated one
    // follows.
    QVERIFY(!h.screen()->selectedDay());
    // Its row does nothing.
    h.tapRow("dayList", 0);
    QVERIFY(h.settle());
    QVERIFY(!h.screen()->selectedDay());
    QCOMPARE(h.shown("textStack"), QString("noText"));

    h.tap("openSearch");
    h.search("hello");
    QVERIFY(h.settle());
    QVERIFY(h.screen()->searchOpen());
    // Both files hold the word, but the one without a day makes the whole search fail. It stays
    // open with no hits.
    QCOMPARE(h.shown("resultsStack"), QString("noHits"));
  }

  void choosingAProject_LoadsItsDaysAndItsNewestText() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    auto* box = h.find<QComboBox>("projectBox");
    box->setCurrentIndex(1);
    // Changing the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it.
    emit box->activated(1);
    QCOMPARE(*h.screen()->selectedProject(), QString("p2"));
    // The new project is set at once, its day not until the list has loaded.
    QVERIFY(!h.screen()->selectedDay());
    QVERIFY(h.settle());
    QCOMPARE(h.rows("dayList", screens::DayTextRole), (QStringList{"2025-01-02"}));
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 1, 2));
    QCOMPARE(h.find<QTextEdit>("logText")->toPlainText(), QString("[08:00:00] [Bot]: p2 text\n"));
    QCOMPARE(box->currentText(), QString("项目: p2"));
  }

  void aQuickSecondChoice_WinsOverTheFirst() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    auto* box = h.find<QComboBox>("projectBox");
    emit box->activated(1);
    // Sent straight after the first, with no event loop between them, so the first choice's load
    // has not been answered yet.
    emit box->activated(0);
    QVERIFY(h.settle());
    QCOMPARE(*h.screen()->selectedProject(), QString("p1"));
    QCOMPARE(h.rows("dayList", screens::DayTextRole), (QStringList{"2025-03-07", "2025-03-06"}));
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 3, 7));
    QCOMPARE(h.screen()->logText(), QString::fromUtf8(kDay7));
  }

  void refresh_PicksUpNewLogs() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    writeBytes(h.logDir + "/p1_2025-03-08.txt", "new\n");
    writeBytes(h.logDir + "/p3_2025-03-08.txt", "new\n");
    h.tap("refresh");
    QVERIFY(h.settle());
    QCOMPARE(h.rows("dayList", screens::DayTextRole).size(), 3);
    // p1, p2 and q, and the new p3.
    QCOMPARE(h.find<QComboBox>("projectBox")->count(), 4);
    // The day shown stays until another is chosen.
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 3, 7));
  }

  // A day larger than the read cap shows its newest lines under a note;
  // the other days show whole, without it.
  void aLargeDay_ShowsItsNewestPartWithTheNote() {
    Harness h;
    const QByteArray newest = "[23:59:59] [我]: 最后一条\n";
    QByteArray big;
    while (big.size() <= ChatLogService::kReadCap) big += "[08:00:00] [Bot]: an old line of the day\n";
    // The old lines alone already exceed the cap, so the last line is seen only if the end of the
    // file is read.
    writeBytes(h.logDir + "/p1_2025-03-08.txt", big + newest);
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    QCOMPARE(*h.screen()->selectedDay(), QDate(2025, 3, 8));
    const QString shown = h.find<QTextEdit>("logText")->toPlainText();
    QVERIFY(shown.endsWith(QString::fromUtf8(newest)));
    // The cap counts bytes and this counts UTF-16 units, of which UTF-8 text never has more than
    // bytes.
    QVERIFY(shown.size() <= ChatLogService::kReadCap);
    auto* note = h.find<QLabel>("partialNote");
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QString("日志过大，仅显示最新的部分"));
    // The large day takes row 0, which moves 7 March to row 1.
    h.tapRow("dayList", 1);
    QVERIFY(h.settle());
    QCOMPARE(h.find<QTextEdit>("logText")->toPlainText(), QString::fromUtf8(kDay7));
    QVERIFY(!note->isVisible());
  }

  // A FIFO named as the newest day holds neither the page nor the log
  // worker: the page opens, shows the regular days and refreshes.
  void aFifoAsADay_LeavesThePageOpenAndAnswering() {
    Harness h;
    // Opening a FIFO for reading normally blocks until a writer comes, so a plain read of this day
    // would hold its thread.
    testing::FifoRescue fifo(h.logDir + "/p1_2025-03-08.txt");
    QVERIFY(fifo.made());
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    QCOMPARE(h.find<QTextEdit>("logText")->toPlainText(), QString::fromUtf8(kDay7));
    QVERIFY(!h.find<QLabel>("partialNote")->isVisible());
    writeBytes(h.logDir + "/p1_2025-03-09.txt", "later\n");
    h.tap("refresh");
    QVERIFY(h.settle());
    QCOMPARE(h.rows("dayList", screens::DayTextRole).front(), QString("2025-03-09"));
    // The refresh keeps the day on show, so the new one has to be tapped.
    h.tapRow("dayList", 0);
    QVERIFY(h.settle());
    QCOMPARE(h.find<QTextEdit>("logText")->toPlainText(), QString("later\n"));
    // The page could also have answered because the FIFO was released from outside; this rules
    // that out.
    QVERIFY2(!fifo.rescued(), "a read waited in the FIFO's open");
  }

  void copy_PutsTheWholeTextOnTheClipboard() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    h.tap("copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(kDay7));
    QCOMPARE(h.snackText(), QString("已复制到剪贴板"));
  }

  void export_WritesTheDayBesideTheLogsAndReplacesIt() {
    Harness h;
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    const QString path = QDir::toNativeSeparators(h.appDir + "/chat_logs/exports/p1_2025-03-07.txt");
    // The old content must be gone afterwards: the comparison below covers the whole file.
    writeBytes(path, "an earlier export");
    h.tap("export");
    // An export is not part of what settle() waits for, so the snack bar marks its end.
    QVERIFY(testing::spinUntil([&] { return !h.snackText().isEmpty(); }));
    QCOMPARE(h.snackText(), "已导出到: " + path);
    QCOMPARE(h.snacks->current()->kind(), widgets::SnackKind::neutral);
    QCOMPARE(readBytes(path), kDay7);
  }

  void export_FailureShowsTheRedBar() {
    Harness h;
    // A plain file in this place keeps the export folder from being created.
    writeBytes(h.appDir + "/chat_logs/exports", "a file where the folder goes");
    h.open("/chat-history/p1");
    QVERIFY(h.settle());
    h.tap("export");
    QVERIFY(testing::spinUntil([&] { return !h.snackText().isEmpty(); }));
    QVERIFY2(h.snackText().startsWith("导出失败: "), qPrintable(h.snackText()));
    QCOMPARE(h.snacks->current()->kind(), widgets::SnackKind::error);
  }

  void back_GoesToTheProjectsChat() {
    Harness h;
    h.open("/chat-history/p%201");
    QVERIFY(h.settle());
    QCOMPARE(*h.screen()->selectedProject(), QString("p 1"));
    h.tap("back");
    // The id was decoded to "p 1" on the way in and has to be encoded again in the new location.
    QCOMPARE(h.router->location(), QString("/chat/p%201"));
    QVERIFY(!h.screen());
  }

  void anIdThatLeadsOutOfTheLogs_TouchesNothing() {
    Harness h;
    // Where "../../x" would lead from chat_logs, and a file it would list.
    writeBytes(h.root.path() + "/x_2025-03-07.txt", "outside\n");
    // The listing is taken before the page opens, so that any file it adds or removes shows up at
    // the end.
    const QStringList before = tree(h.root.path());
    // The slashes are encoded, so the id stays one path segment and reaches the page as "../../x".
    h.open("/chat-history/..%2F..%2Fx");
    QVERIFY(h.settle());
    QCOMPARE(*h.screen()->selectedProject(), QString("../../x"));
    QCOMPARE(h.shown("dayStack"), QString("noDays"));
    QCOMPARE(h.shown("textStack"), QString("noText"));
    h.tap("openSearch");
    h.search("outside");
    QVERIFY(h.settle());
    // The file outside does hold this word, so a hit would mean it had been read.
    QVERIFY(h.screen()->searchResults().isEmpty());
    QCOMPARE(tree(h.root.path()), before);
  }

  void anEmptyId_IsTheDefaultProject() {
    Harness h;
    writeBytes(h.logDir + "/default_2025-03-07.txt", "d\n");
    core::RouteState empty;
    empty.params["projectId"] = "";
    // The page is built straight from the route and has no parent, so the pointer owns it.
    // Declared after the harness, it is destroyed before the log service it uses.
    std::unique_ptr<QWidget> page(
        screens::chatHistoryRoute([](const QString&) {}, {.logs = &h.logs, .appDir = h.appDir}).build(empty));
    auto* screen = qobject_cast<ChatHistoryScreen*>(page.get());
    QVERIFY(screen);
    QCOMPARE(*screen->selectedProject(), QString("default"));
    // The harness's settle() would go through the router, which does not exist here.
    QVERIFY(testing::spinUntil([&] { return !screen->loading(); }));
    QCOMPARE(screen->logText(), QString("d\n"));
  }
};

// The page, clipboard and focus need a full application with widgets.
QTEST_MAIN(ChatHistoryScreenTest)
#include "chat_history_screen_test.moc"
