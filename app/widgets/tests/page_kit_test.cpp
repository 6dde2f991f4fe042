// The page kit: a list page's four states driven by its loader, the form
// dialog's busy state, the columns that follow the width, the "loaded"
// signal, snack bars from a dialog, and the Zo controls' keyboard and
// accessibility.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <deque>

#include "app/core/app_theme.h"
#include "app/testing/wait.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/app_style.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/form_dialog.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_outline_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::widgets;
using orbilune::app::testing::settle;

namespace {

using Err = QString;


using Loader = core::ListLoader<QString, Err>;

// What a person sees of the page: the state and, when loaded, the rows.
struct Seen {
  core::ListPhase phase;
  // Written only by the callback of a good load, so after a failure it still holds the rows of the
  // last list that arrived.
  QStringList rows;
};

}  // namespace

// QTest runs the private slots in the order they are declared and pairs a slot named X_data with
// the test X. The widgets are local to each test; what the tests share is the theme applied in
// initTestCase().
class PageKitTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test. The theme goes to the application as a whole, so widgets
  // built later in any test already have it.
  void initTestCase() { applyTheme(core::AppTheme::dark()); }

  // The test plays the server. Each load adds a completer at the back of calls, and a step answers
  // the newest load through calls.back(), so the script decides when a load ends and how. The
  // steps form one run: each starts from the state the one before it left, so none can be moved or
  // run alone.
  void listPageShowsEachStateAndKeepsTheLastGoodList() {
    // Declared before the loader and the page's callbacks, so it outlives them. A deque leaves its
    // older elements in place when another is added at the end.
    std::deque<core::Completer<std::vector<QString>, Err>> calls;
    QWidget screen;
    auto* rows = new QLabel;
    // The first function starts a load by handing out the pending half of a new completer. The
    // second turns an error into the text a person reads; here the error already is that text.
    Loader loader([&] { return calls.emplace_back().pending(); }, [](const Err& e) { return e; });
    auto* page = new ListPage(rows, EmptyListText{.title = QStringLiteral("还没有品牌"),
                                                  .message = QStringLiteral("先创建一个"),
                                                  .actionLabel = QStringLiteral("新建品牌"),
                                                  .onAction = [] {}},
                              &screen);
    QStringList shown;
    // The callback refers to shown, rows and calls' results by the time a load ends well; a failed
    // load does not pass through it. No step starts the first load by hand: the first row has an
    // empty act and still expects the loading phase, so building and binding must have begun it.
    bindListPage<QString, Err>(page, &loader, [&](const std::vector<QString>& items) {
      shown = QStringList(items.begin(), items.end());
      rows->setText(shown.join(','));
    }, &screen);
    // Both spies are in place before any load is answered, so neither signal can slip past them.
    QSignalSpy loaded(PageLoad::of(&screen), &PageLoad::loaded);
    QSignalSpy failed(page, &ListPage::reloadFailed);
    auto seen = [&] { return Seen{page->phase(), shown}; };

    struct Step {
      const char* what;
      std::function<void()> act;
      core::ListPhase phase;
      QStringList rows;
      // Kept apart from the phase, because a reload leaves the phase at empty or loaded and can be
      // seen only here.
      bool refreshing;
    };
    // The two failures end differently. The first finds no earlier list and moves the page to
    // error; the last finds A and B on screen and leaves phase and rows alone. An empty answer is
    // a good load too: the pull after it keeps the empty phase and only sets refreshing.
    const Step steps[] = {
        {"first load runs", [] {}, core::ListPhase::loading, {}, false},
        {"first load fails", [&] { calls.back().complete(std::unexpected(Err("连接失败"))); },
         core::ListPhase::error, {}, false},
        {"retry runs", [&] { page->retryButton()->press(); }, core::ListPhase::loading, {}, false},
        {"retry brings nothing", [&] { calls.back().complete(std::vector<QString>{}); }, core::ListPhase::empty, {},
         false},
        {"a pull reloads", [&] { page->refreshArea()->refresh(); }, core::ListPhase::empty, {}, true},
        {"two rows arrive", [&] { calls.back().complete(std::vector<QString>{"A", "B"}); },
         core::ListPhase::loaded, {"A", "B"}, false},
        {"a reload keeps them", [&] { page->refreshArea()->refresh(); }, core::ListPhase::loaded, {"A", "B"}, true},
        {"the reload fails", [&] { calls.back().complete(std::unexpected(Err("超时"))); }, core::ListPhase::loaded,
         {"A", "B"}, false},
    };
    // Each step is followed by settle(), so what the act set going has run before the page is
    // read. A failing QVERIFY2 returns from the test, with the step's name as its message, so no
    // later step runs on a wrong state.
    for (const Step& step : steps) {
      step.act();
      settle();
      QVERIFY2(seen().phase == step.phase, step.what);
      QVERIFY2(seen().rows == step.rows, step.what);
      QVERIFY2(page->refreshArea()->isRefreshing() == step.refreshing, step.what);
    }
    // The first failure showed on the page; the failed reload is reported
    // once; "loaded" was raised once, when the first load ended.
    QCOMPARE(failed.count(), 1);
    // First emission, first argument: the text of the failed reload, not that of the first
    // failure.
    QCOMPARE(failed.at(0).at(0).toString(), QString("超时"));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(PageLoad::of(&screen)->isLoaded());
    // The page is in the loaded phase by now, so the button of the empty state exists even while
    // that state is not the one shown.
    QVERIFY(page->emptyActionButton());
  }

  // The submit callback only counts, so the dialog stays busy until the test itself calls fail()
  // or succeed(). Both answers are tried on the same dialog: fail() leaves it open for another
  // attempt, succeed() closes it as accepted.
  void formDialogBusyRefusesBothButtonsUntilTheOwnerAnswers() {
    QWidget owner;
    FormDialog dialog(QStringLiteral("新建品牌"), QStringLiteral("保存"), &owner);
    int submits = 0;
    dialog.setOnSubmit([&] { ++submits; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.maximumWidth() <= 720);

    dialog.submitButton()->press();
    QCOMPARE(submits, 1);
    // Read straight after press() with no turn of the event loop between, so the busy state must
    // begin inside the press.
    QVERIFY(dialog.isBusy());
    QVERIFY(!dialog.cancelButton()->isEnabled());
    QVERIFY(dialog.submitButton()->isLoading());
    // The label is blanked while the button loads and has to come back as it was after fail(),
    // which is checked below.
    QVERIFY(dialog.submitButton()->label().isEmpty());
    // Busy: neither a second submit, "取消", Escape nor closing ends it.
    dialog.submitButton()->press();
    dialog.cancelButton()->click();
    // A plain QDialog answers both Escape and close() with a rejection that hides it, so the busy
    // dialog has to hold back two separate paths. isVisible() below would be false if either got
    // through.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QCOMPARE(submits, 1);
    QVERIFY(dialog.isVisible());

    dialog.fail(QStringLiteral("名称已存在"));
    QVERIFY(!dialog.isBusy());
    QCOMPARE(dialog.errorText(), QString("名称已存在"));
    QCOMPARE(dialog.submitButton()->label(), QString("保存"));
    QVERIFY(dialog.isVisible());

    // A new attempt clears the old message at once, before the owner answers, so a past error does
    // not stand beside a running submit.
    dialog.submitButton()->press();
    QVERIFY(dialog.errorText().isEmpty());
    dialog.succeed();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // A second dialog, since the first has already ended as accepted. This one was never
    // submitted, so its cancel button works and gives a rejection.
    FormDialog cancelled(QStringLiteral("新建品牌"), QStringLiteral("保存"), &owner);
    cancelled.show();
    cancelled.cancelButton()->click();
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
  }

  // The widths sit on both sides of each breakpoint, so an off-by-one in the comparison shows: 719
  // still gives one column and 720 already gives two.
  void columnsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("narrow") << 500 << 1;
    QTest::newRow("one under 720") << 719 << 1;
    QTest::newRow("at 720") << 720 << 2;
    QTest::newRow("one under 1180") << 1179 << 2;
    QTest::newRow("at 1180") << 1180 << 3;
  }
  void columnsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QWidget box;
    // Each pair is the least width and the number of columns from there on; below 720 the layout
    // falls back to one column. The two tens are the gaps between cells, across and down.
    auto* layout = new ColumnsLayout({{1180, 3}, {720, 2}}, &box, 10, 10);
    // Without margins the cells share the full width of the box, and the sums below need no margin
    // term.
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> cells;
    for (int i = 0; i < 4; ++i) {
      cells << new QWidget;
      // A height of 30 and a gap of 10 put the rows 40 px apart, the step used below.
      cells.back()->setFixedHeight(30);
      layout->addWidget(cells.back());
    }
    // 0 is no possible column count, so it stands for "not told". That is allowed when the layout
    // stays at one column, which is why 0 is read as 1 below.
    int told = 0;
    layout->setOnColumnsChanged([&](int n) { told = n; });
    box.resize(width, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(layout->columns(), columns);
    QCOMPARE(told == 0 ? 1 : told, columns);
    // Equal cells, row by row.
    const int cell = (width - 10 * (columns - 1)) / columns;
    QCOMPARE(cells[0]->width(), cell);
    // The cell whose index equals the column count is the first of the second row, hence y 40. The
    // remainder and the second branch cover a four-column case, where the index wraps to cell 0 at
    // y 0; the data goes up to three.
    QCOMPARE(cells[columns % 4]->y(), columns < 4 ? 40 : 0);
    // Rows are rounded up, and the last one has no gap below it. Three columns: (4 + 2) / 3 is 2
    // rows, 2 * 40 - 10 = 70. One column: 4 rows, 150.
    QCOMPARE(layout->heightForWidth(width), ((4 + columns - 1) / columns) * 40 - 10);
  }

  // One page is marked before whenLoaded() is called and the other after, and both callbacks add
  // to the same counter. The counter must read 0, then 1 for the early page, then 2 for the late
  // one.
  void whenLoadedRunsOnceForAPageThatLoadedBeforeAndAfter() {
    QWidget early, late, context;
    PageLoad::markLoaded(&early);
    int ran = 0;
    whenLoaded(&early, &context, [&] { ++ran; });
    whenLoaded(&late, &context, [&] { ++ran; });
    QCOMPARE(ran, 0);  // never inside the call
    settle();
    QCOMPARE(ran, 1);
    PageLoad::markLoaded(&late);
    // The second mark must add nothing: the count below ends at 2, not 3.
    PageLoad::markLoaded(&late);
    settle();
    QCOMPARE(ran, 2);
  }

  void snackBarsFromADialogAndTheirOptions() {
    QWidget window;
    window.resize(800, 600);
    auto* host = new SnackBarHost(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    // The label lives in the dialog, a window of its own, so the search for a host has to go on
    // past the dialog to the window it belongs to.
    auto* field = new QLabel(&dialog);
    QCOMPARE(SnackBarHost::of(field), host);
    QCOMPARE(SnackBarHost::of(&window), host);
    // Null is a regular answer for a widget with no host around it, so callers of of() must expect
    // it.
    QWidget lone;
    QCOMPARE(SnackBarHost::of(&lone), nullptr);

    std::vector<std::pair<QAccessible::Event, QString>> announced;
    // The name is taken at the moment of the event, because the first bar is replaced before the
    // list is read. An event without an interface is kept with an empty name.
    setAccessibilityObserver([&](QAccessibleEvent& event) {
      QAccessibleInterface* iface = event.accessibleInterface();
      announced.emplace_back(event.type(), iface ? iface->text(QAccessible::Name) : QString());
    });
    showSnackBar(field, QStringLiteral("第一条"));
    host->show(SnackBar{.text = QStringLiteral("第二条")});
    // Opt-in: this one takes the place of the one on screen, the queue stays.
    host->show(SnackBar{.text = QStringLiteral("替换"), .background = QColor("#123456"), .replaceCurrent = true});
    QVERIFY(host->current());
    QCOMPARE(host->current()->text(), QString("替换"));
    QCOMPARE(host->current()->background(), QColor("#123456"));
    QCOMPARE(host->queued(), 1);
    // Announced: an alert named by its text.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(host->current());
    QCOMPARE(bar->role(), QAccessible::AlertMessage);
    QCOMPARE(bar->text(QAccessible::Name), QString("替换"));
    setAccessibilityObserver(nullptr);
    QStringList alerts;
    // The observer also gets events of other types, so only the alerts are compared.
    for (const auto& [type, name] : announced) {
      if (type == QAccessible::Alert) alerts << name;
    }
    // The second text is missing on purpose: it still waits in the queue, and a bar is announced
    // when it comes on screen, not when it is queued.
    QCOMPARE(alerts, (QStringList{"第一条", "替换"}));
  }

  // The actions add 1, 10 and 100 to one total, so its digits tell which control fired and how
  // often: 111 means once each.
  void zoControlsAreReachedAndPressedWithoutTheMouse() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    int pressed = 0;
    auto* button = new ZoButton(QStringLiteral("保存"));
    button->setOnPressed([&] { ++pressed; });
    auto* outline = new ZoOutlineButton(QStringLiteral("重试"), QStringLiteral("refresh"));
    outline->setOnPressed([&] { pressed += 10; });
    auto* icon = new ZoIconBtn(QStringLiteral("settings"), QStringLiteral("设置"));
    icon->setOnPressed([&] { pressed += 100; });
    auto* idle = new ZoButton(QStringLiteral("提交"));  // no action
    // The casts give the braced list one element type; the loop cannot deduce it from three
    // different pointer types.
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(outline), static_cast<QWidget*>(icon),
                       static_cast<QWidget*>(idle)}) {
      column->addWidget(w);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Row {
      QWidget* control;
      QString name;
      bool available;
    };
    const Row rows[] = {{button, "保存", true}, {outline, "重试", true}, {icon, "设置", true}, {idle, "提交", false}};
    for (const Row& row : rows) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row.control);
      QVERIFY(a);
      QCOMPARE(a->role(), QAccessible::Button);
      QCOMPARE(a->text(QAccessible::Name), row.name);
      // Holds for the idle button too: without an action it is reported as disabled, yet it can be
      // focused and is a stop for Tab.
      QVERIFY(a->state().focusable);
      QCOMPARE(bool(a->state().disabled), !row.available);
      QVERIFY(a->actionInterface());
      QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
      QVERIFY(row.control->focusPolicy() & Qt::TabFocus);
    }

    // Tab moves along them; Space and Enter press; the press action too.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(pressed, 1);
    // Sent to whichever widget has the focus, as a real key would be. The focus must then be on
    // the control added next to the column.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), outline);
    QTest::keyClick(outline, Qt::Key_Return);
    QCOMPARE(pressed, 11);
    // The press goes through the accessibility interface while the focus is still on the outline
    // button, so the icon button needs neither focus nor a key.
    QAccessible::queryAccessibleInterface(icon)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCOMPARE(pressed, 111);
    // The key is sent straight to the idle button, so it is the lack of an action, not a lack of
    // focus, that leaves the total at 111.
    QTest::keyClick(idle, Qt::Key_Space);
    QCOMPARE(pressed, 111);

    // A painted control of a screen's own: a switch with its state.
    QWidget sw;
    bool on = false;
    // A bare QWidget has no role, name or state to offer; they come from these functions. checked
    // reads the live variable, so the same interface reports the new state after the toggle with
    // no copy to keep in step.
    makeAccessible(&sw, ControlAccess{.role = QAccessible::CheckBox,
                                      .press = [&] { on = !on; },
                                      .name = [] { return QStringLiteral("开机自启"); },
                                      .checked = [&] { return on; }});
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&sw);
    QCOMPARE(a->role(), QAccessible::CheckBox);
    QVERIFY(a->state().checkable && !a->state().checked);
    // The toggle action ends in the press function given above, which flips the variable.
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(a->state().checked);
    QCOMPARE(accessibleNameOf(&sw), QString("开机自启"));
  }
};

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PageKitTest)
#include "page_kit_test.moc"
