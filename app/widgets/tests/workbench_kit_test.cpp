// The workbench kit: masked and multi-line fields, whole-text replacement,
// the dropdown that shows no selection and reports only a person's choice,
// preset chips, the action card's shown actions, the page frame's primary
// button and F5, the card list's taps and keys, markup shown as written,
// and the glyphs the presets name.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/icons.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"

using namespace orbilune::app;
using namespace orbilune::app::widgets;

// The tests reach the Qt widgets inside the kit through accessors such as lineEdit() and
// comboBox(). Only the theme applied in initTestCase() is shared between them.
class WorkbenchKitTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { applyTheme(core::AppTheme::dark()); }

  void textFieldsAndWholeTextReplacement() {
    // Hiding the text wins over the three lines asked for: password echo exists only on QLineEdit,
    // so the field must be a single line.
    DialogTextField secret(QStringLiteral("密钥"), {.maxLines = 3, .obscure = true});
    QVERIFY(secret.lineEdit());
    QVERIFY(!secret.textEdit());
    QCOMPARE(secret.lineEdit()->echoMode(), QLineEdit::Password);
    // The echo mode covers what is painted; the hints tell an input method to treat the text as
    // hidden and not to use it for prediction.
    QVERIFY(secret.lineEdit()->inputMethodHints() & Qt::ImhHiddenText);
    QVERIFY(secret.lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText);
    // The hint is asked with the line edit itself as the widget, since a style may answer
    // differently for each one.
    QCOMPARE(secret.lineEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, secret.lineEdit()),
             0x2022);

    DialogTextField goal(QStringLiteral("目标 *"), {.maxLines = 3});
    QVERIFY(goal.textEdit());
    QCOMPARE(goal.textEdit()->accessibleName(), QString("目标 *"));
    // Otherwise Tab would type a tab character, and a keyboard user could not leave the field with
    // it.
    QVERIFY(goal.textEdit()->tabChangesFocus());
    goal.textEdit()->setPlainText("abcdef");
    QTextCursor mid = goal.textEdit()->textCursor();
    // Selects the "d" in the middle, so the replacement below has both a selection to drop and a
    // cursor to move.
    mid.setPosition(3);
    mid.setPosition(4, QTextCursor::KeepAnchor);
    goal.textEdit()->setTextCursor(mid);
    QSignalSpy changed(&goal, &DialogTextField::textChanged);
    goal.setText("xyz");
    goal.setText("xyz");  // the same preset twice: the same text
    QCOMPARE(goal.text(), QString("xyz"));
    // 3 is the length of "xyz": after a replacement the cursor stands at the end, with nothing
    // selected.
    QCOMPARE(goal.textEdit()->textCursor().position(), 3);
    QVERIFY(!goal.textEdit()->textCursor().hasSelection());
    // Only a lower limit, as replacing a text with the same one may or may not signal again.
    QVERIFY(changed.count() >= 1);

    QLineEdit line("abcdef");
    line.setCursorPosition(2);
    // The same rule for a bare QLineEdit: the cursor goes from 2 to 5, the end of the new text.
    setControllerText(&line, "12345");
    QCOMPARE(line.cursorPosition(), 5);
    QVERIFY(!line.hasSelectedText());
  }

  void dropdownShowsNoSelectionAndReportsOnlyChoices() {
    // The first string of each pair is the value that setValue(), value() and the callback deal
    // in, such as b1.
    DialogDropdown box(QStringLiteral("所属品牌"), {{"b1", "轻氧"}, {"b2", "晨光"}});
    QStringList told;
    box.setOnChanged([&](const QString& v) { told << v; });
    // Filling selects nothing; a value no item has shows no selection.
    QCOMPARE(box.comboBox()->currentIndex(), -1);
    box.setValue("b2");
    QCOMPARE(box.value(), QString("b2"));
    // An unknown value must clear the choice of b2 made just before. Were the old item kept, the
    // box would show a brand that is not the one set.
    box.setValue("gone");
    QCOMPARE(box.comboBox()->currentIndex(), -1);
    QVERIFY(box.value().isEmpty());
    // Two calls of setValue() have changed the box by now and neither may have reached the
    // callback.
    QVERIFY(told.isEmpty());
    // QComboBox sends activated for a person's choice and not for a change made in code, so
    // emitting it stands in for a click on the first item.
    emit box.comboBox()->activated(0);
    QCOMPARE(told, QStringList{"b1"});
  }

  void presetChipsReplaceTheFieldsText() {
    // Each option gives the chip's text, the text it writes into the field and the name of its
    // glyph, which may be empty.
    static constexpr PresetOption kOptions[] = {{u"小红书", u"xiaohongshu", "local_florist"}, {u"B 站", u"bilibili", ""}};
    DialogTextField field(QStringLiteral("主平台 *"));
    PresetChips* chips = presetChipsFor(&field, kOptions);
    // Text is already there before the click, so a chip that added to the field instead of
    // replacing it would be found out.
    field.setText("typed by hand");
    const auto buttons = chips->findChildren<QPushButton*>("presetChip");
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[1]->text(), QString("B 站"));
    buttons[1]->click();
    QCOMPARE(field.text(), QString("bilibili"));
    // Only the first option names a glyph, so only its icon is checked.
    QVERIFY(!buttons[0]->icon().isNull());
    // The chips go before the field does, since a click on one writes into that field.
    delete chips;
  }

  // An action is complete when it has both a label and a handler. The shown column lists indexes
  // into the three slots: with no handler in slot 1, slots 0 and 2 remain, in their order.
  void actionCardShowsOnlyCompleteActions_data() {
    QTest::addColumn<QList<bool>>("labels");
    QTest::addColumn<QList<bool>>("handlers");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("all three") << QList<bool>{true, true, true} << QList<bool>{true, true, true} << QList<int>{0, 1, 2};
    QTest::newRow("second without handler") << QList<bool>{true, true, true} << QList<bool>{true, false, true}
                                            << QList<int>{0, 2};
    QTest::newRow("handler without label") << QList<bool>{false, true, false} << QList<bool>{true, true, true}
                                           << QList<int>{1};
    QTest::newRow("none complete") << QList<bool>{true, false, false} << QList<bool>{false, true, false}
                                   << QList<int>{};
  }
  void actionCardShowsOnlyCompleteActions() {
    QFETCH(QList<bool>, labels);
    QFETCH(QList<bool>, handlers);
    QFETCH(QList<int>, shown);
    int pressed = -1;
    std::array<CardAction, 3> actions;
    // A slot left without a label or handler keeps that member at its default, which is how an
    // action counts as incomplete.
    for (int i = 0; i < 3; ++i) {
      if (labels[i]) actions[size_t(i)].label = QStringLiteral("动作%1").arg(i);
      // The index is captured by value, so each handler reports its own slot; a reference would
      // point to a loop variable that is gone by the time of the click.
      if (handlers[i]) actions[size_t(i)].onPressed = [&pressed, i] { pressed = i; };
    }
    const std::vector<int> got = shownCardActions(actions);
    QCOMPARE(QList<int>(got.begin(), got.end()), shown);
    ConnectorInfoCard card({.title = "<b>导出</b>", .body = "b", .icon = "folder_open", .color = Qt::green,
                            .statusLabel = "ok", .primary = actions[0], .secondary = actions[1],
                            .tertiary = actions[2]});
    QCOMPARE(int(card.actionButtons().size()), int(shown.size()));
    // With gaps, a button's place and its slot differ: for slots 0 and 2 the last button is the
    // second one and must report 2. With no buttons there is no last one to click.
    if (!shown.isEmpty()) {
      card.actionButtons().back()->click();
      QCOMPARE(pressed, shown.back());
    }
    // Server text is shown as written.
    QVERIFY(card.findChildren<QLabel*>().size() > 0);
    for (QLabel* label : card.findChildren<QLabel*>()) {
      // A label that carries a picture has no text whose format could matter.
      if (label->pixmap().isNull()) QCOMPARE(label->textFormat(), Qt::PlainText);
    }
  }

  void pageFramePrimaryButtonAndF5() {
    int refreshed = 0;
    auto* extra = new QPushButton("下一步");
    // No action is given for the primary button, only its label.
    EntityPageScaffold page({.title = "品牌工作台", .subtitle = "s", .actionLabel = "去创建品牌",
                             .onRefresh = [&] { ++refreshed; }, .body = new QWidget,
                             .headerActions = {extra}});
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Without an action the primary button shows disabled; it carries "+".
    QVERIFY(!page.primaryButton()->isActive());
    QCOMPARE(page.primaryButton()->label(), QString("去创建品牌"));
    QVERIFY(!page.primaryButton()->content().icon.isEmpty());
    // Header order: heading column, header actions, primary button.
    QVERIFY(extra->geometry().right() < page.primaryButton()->geometry().left());
    page.activateWindow();
    extra->setFocus();
    // The key goes to a button in the header, not to the page, so the page has to pick up F5 while
    // one of its children has the focus.
    QTest::keyClick(extra, Qt::Key_F5);
    QCOMPARE(refreshed, 1);
  }

  void cardListTapsCardsAndTheirButtons() {
    InfoCardList list;
    list.resize(800, 600);
    list.setCards({{.title = "<i>轻氧</i>", .badge = "douyin", .lines = {"定位：a", "受众：b"}, .color = Qt::blue,
                    .actions = {"编辑品牌"}},
                   {.title = "晨光", .badge = "bilibili", .lines = {}, .color = Qt::blue, .actions = {"编辑品牌"}}});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy tapped(&list, &InfoCardList::cardTapped);
    QSignalSpy pressed(&list, &InfoCardList::actionPressed);
    // The second card is used for the mouse so that the reported row is 1 and cannot be mistaken
    // for a default of 0.
    const QModelIndex second = list.model()->index(1, 0);
    const QRect item = list.visualRect(second);
    // The button's place is worked out from the card's rectangle and its data, since it is not
    // looked up as a child widget. at(0) is its only action.
    const QRect button = InfoCardDelegate::actionRects(item, list.cardModel()->cards()[1]).at(0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), 1);
    // A click on the button must not count as a tap on the card under it.
    QCOMPARE(tapped.count(), 0);
    // A point on the same card but outside its button, so this time only the tap may be counted.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, item.topLeft() + QPoint(40, 30));
    QCOMPARE(tapped.count(), 1);
    QCOMPARE(tapped.at(0).at(0).toInt(), 1);
    // A card with no lines is only its heading row: shorter than one with two.
    QVERIFY(item.height() < list.visualRect(list.model()->index(0, 0)).height());

    // Keyboard: Enter taps the current card, Right picks its button.
    list.setFocus();
    // Row 0 now, to tell the keyboard's reports from the mouse's. The spies count on from above,
    // so the new entries are the ones at index 1.
    list.setCurrentIndex(list.model()->index(0, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(tapped.count(), 2);
    QCOMPARE(tapped.at(1).at(0).toInt(), 0);
    QTest::keyClick(&list, Qt::Key_Right);
    // After Right the same card is still current, but the key now goes to its button: pressed
    // grows, with row 0 as its argument.
    QTest::keyClick(&list, Qt::Key_Space);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(pressed.at(1).at(0).toInt(), 0);
    // Read out as written, markup included.
    QVERIFY(list.model()->index(0, 0).data(Qt::AccessibleTextRole).toString().startsWith("<i>轻氧</i>"));
  }

  void kitLabelsShowMarkupAsWritten() {
    Badge badge("<b>x</b>", Qt::red);
    QCOMPARE(badge.accessibleName(), QString("<b>x</b>"));
    FormPanel panel("<b>t</b>", "<i>d</i>");
    SummaryHeroCard hero("<b>c</b>", "<b>h</b>", "<b>m</b>", Qt::green);
    for (QWidget* w : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&hero)}) {
      const auto labels = w->findChildren<QLabel*>();
      // With no labels the loop below would check nothing and still pass.
      QVERIFY(!labels.isEmpty());
      for (QLabel* label : labels) QCOMPARE(label->textFormat(), Qt::PlainText);
    }
  }

  // A panel made taller than its contents (beside a taller one in a row)
  // keeps its children packed under the heading, added ones included.
  void aStretchedPanelKeepsItsChildrenTogether() {
    FormPanel panel("标题", "说明");
    auto* first = new QLabel("一");
    auto* last = new QLabel("二");
    panel.addChild(first);
    panel.addChild(last);
    panel.resize(400, panel.sizeHint().height());
    panel.show();
    // The children have their places only after the layout has run, so y() is read after settle().
    testing::settle();
    // The distance between the two children is compared, not their positions, so where the heading
    // puts them does not matter.
    const int gap = last->y() - first->y();
    // A layout that shared out the 300 spare pixels would push the children apart and the gap
    // would grow.
    panel.resize(400, panel.sizeHint().height() + 300);
    testing::settle();
    QCOMPARE(last->y() - first->y(), gap);
    // More than 200 of the 300 added pixels must lie below the last child, so the children have
    // not moved down together either.
    QVERIFY(last->geometry().bottom() < panel.height() - 200);
  }

  void presetGlyphsAreInTheIconFont() {
    // Without the font the glyphs cannot be checked at all, so the test is skipped rather than
    // failed.
    if (!iconFontAvailable()) QSKIP("the icon font is not installed");
    const QFontMetrics metrics(iconFont(20));
    for (const char* name : {"local_florist", "music_note", "flash_on", "play_circle_outline", "ondemand_video",
                             "person_pin", "school", "storefront", "local_mall", "article", "movie", "live_tv",
                             "forum", "arrow_forward", "add", "content_copy"}) {
      const QChar glyph = iconGlyph(QString::fromLatin1(name));
      // Two separate failures: a name that iconGlyph() does not know gives a null character, while
      // a known name may still point to a glyph the installed font lacks. The name is the message
      // in both cases.
      QVERIFY2(!glyph.isNull(), name);
      QVERIFY2(metrics.inFont(glyph), name);
    }
  }
};

QTEST_MAIN(WorkbenchKitTest)
#include "workbench_kit_test.moc"
