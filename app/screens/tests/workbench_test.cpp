// The brand and content plan pages without the server: the date form, the
// editors' checks and card lines, the list body's decision, overlapping
// loads, and the editors against a scripted server (presets, a refused
// draft sends nothing, a failed save keeps the input, editing locks brand
// and source).
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/format_date.h"
#include "app/models/json_read.h"
#include "app/providers/app_providers.h"
#include "app/screens/brands_screen.h"
#include "app/screens/content_plans_screen.h"
#include "app/screens/workbench_logic.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/scoped_time_zone.h"
#include "app/testing/wait.h"
#include "app/testing/workbench_harness.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;
using core::ListPhase;

namespace {

// One complete brand as the server sends it, with a UTC time. The plans controller gets it as the
// answer to both of its lists.
const QByteArray kBrand =
    R"({"id":"b1","name":"轻氧","platform":"douyin","positioning":"白领咖啡","audience":"上班族","updated_at":"2024-03-05T01:07:00Z"})";

// Wraps items in the server's "data" envelope; several are joined by commas in the argument, and
// no text at all gives an empty list.
QByteArray list(const QByteArray& items) { return "{\"data\":[" + items + "]}"; }

using Harness = testing::WorkbenchHarness;

}  // namespace

// Keeps no state between tests. Those that need a server build their own Harness, so scripted
// replies, snack bars and visited routes start empty each time; the others call plain functions.
class WorkbenchTest : public QObject {
  Q_OBJECT
 private slots:
  void formatDateWritesTheFieldsAsHeld_data() {
    QTest::addColumn<QString>("server");  // a server text, or "" for a value made here
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("none");
    QTest::addColumn<QString>("shown");
    QTest::newRow("local time") << "" << QDateTime(QDate(2024, 3, 5), QTime(9, 7)) << false << "2024-03-05 09:07";
    QTest::newRow("none") << "" << QDateTime() << true << "未设置";
    // The year is written as 999 and not 0999, while month, day, hour and minute keep their
    // leading zeros.
    QTest::newRow("year 999 unpadded") << "" << QDateTime(QDate(999, 1, 2), QTime(3, 4)) << false << "999-01-02 03:04";
    QTest::newRow("Z stays UTC") << "2024-03-05T01:07:00Z" << QDateTime() << false << "2024-03-05 01:07";
    // 09:07 at eight hours ahead is 01:07 UTC, so the offset is applied once and then dropped.
    QTest::newRow("offset read in UTC") << "2024-03-05T09:07:00+08:00" << QDateTime() << false << "2024-03-05 01:07";
  }
  void formatDateWritesTheFieldsAsHeld() {
    QFETCH(QString, server);
    QFETCH(QDateTime, value);
    QFETCH(bool, none);
    QFETCH(QString, shown);
    // A zone far from UTC, so a conversion to local time would show.
    testing::ScopedTimeZone tz("Asia/Shanghai");
    // The rows come in three kinds: a server text to parse, a value made here, and no date at all,
    // which stays nullopt.
    std::optional<QDateTime> date;
    if (!server.isEmpty()) {
      date = models::parseIso8601(server.toStdString());
      QVERIFY(date);
    } else if (!none) {
      date = value;
    }
    QCOMPARE(core::formatDate(date), shown);
  }

  // In each row the message must name the first gap in form order, even when later fields are
  // blank as well.
  void editorsNameTheFirstMissingField_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<QString>("message");
    // Brand: name, platform, positioning, audience.
    QTest::newRow("brand all blank") << QStringList{"", "", "", ""} << false << "请先填写品牌名";
    QTest::newRow("brand platform spaces") << QStringList{"A", "  ", "", ""} << false << "请先填写主平台";
    QTest::newRow("brand positioning spaces") << QStringList{"品牌A", "xiaohongshu", "   ", ""} << false
                                              << "请先填写品牌定位";
    // A tab counts as blank, just as spaces do.
    QTest::newRow("brand audience") << QStringList{"A", "p", "x", "\t"} << false << "请先填写目标受众";
    QTest::newRow("brand complete") << QStringList{"A", "p", "x", "y"} << false << "";
    // Plan: title, platform, type, goal; source and status may be empty.
    QTest::newRow("plan all blank") << QStringList{"", "", "", "", "", ""} << true << "请先填写选题标题";
    QTest::newRow("plan platform") << QStringList{"T", " ", "", "", "", ""} << true << "请先填写平台";
    QTest::newRow("plan type") << QStringList{"T", "douyin", "", "", "", ""} << true << "请先填写内容类型";
    // Source and status are empty here too, yet the goal is what gets named.
    QTest::newRow("plan goal") << QStringList{"T", "douyin", "post", "", "", "  "} << true << "请先填写目标";
    QTest::newRow("plan no source or status") << QStringList{"T", "douyin", "post", "", "", "G"} << true << "";
  }
  void editorsNameTheFirstMissingField() {
    QFETCH(QStringList, fields);
    QFETCH(bool, plan);
    QFETCH(QString, message);
    // The plan rows end with the goal, but the draft takes it before its last member, hence
    // fields[5] ahead of fields[4]. With "T", "douyin", "post", "", "", "G" the goal is "G". The
    // brand id is fixed, as these rows do not test it.
    const std::optional<QString> got =
        plan ? validatePlanDraft({"b1", fields[0], fields[1], fields[2], fields[3], fields[5], fields[4]})
             : validateBrandDraft({fields[0], fields[1], fields[2], fields[3]});
    // No message and an empty one are treated alike, so a row for a complete draft can expect "".
    QCOMPARE(got.value_or(QString()), message);
  }

  void cardLinesNameTheBrandAndFillTheGaps() {
    models::ContentPlanItem plan;
    // Matches no brand in the list, as after a brand was deleted; the card has to say so and not
    // leave the line blank.
    plan.brandId = "gone";
    plan.platform = "douyin";
    plan.contentType = "post";
    models::BrandItem other;
    other.id = "b1";
    other.name = "轻氧";
    QCOMPARE(planCardLines(plan, {other}),
             (QStringList{"品牌：未匹配品牌", "平台：douyin · 类型：post", "目标：未填写", "排期：未设置"}));
    plan.brandId = "b1";
    plan.goal = "曝光";
    // The fourth line, the schedule, has not changed since the first check, so it is left out.
    QCOMPARE(planCardLines(plan, {other}).mid(0, 3),
             (QStringList{"品牌：轻氧", "平台：douyin · 类型：post", "目标：曝光"}));
    models::BrandItem bare;
    QCOMPARE(brandCardLines(bare), (QStringList{"定位：未填写", "受众：未填写", "更新时间：未设置"}));
  }

  // The rows differ in as few flags as possible, so that each shows which flag outweighs which.
  void listBodyDecidesLoadingThenErrorThenEmptyThenList_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("everLoaded");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("reloading");
    QTest::newRow("first load") << true << false << true << false << int(ListPhase::loading) << false;
    QTest::newRow("first load failed") << false << true << true << false << int(ListPhase::error) << false;
    // The failure before is cleared, and since nothing was ever loaded there is no list to keep on
    // show.
    QTest::newRow("retry after a failure") << true << false << true << false << int(ListPhase::loading) << false;
    QTest::newRow("empty") << false << false << true << true << int(ListPhase::empty) << false;
    QTest::newRow("list") << false << false << false << true << int(ListPhase::loaded) << false;
    // The same loading flag as in the first row, but a list is there: it stays, and reloading
    // tells the page to mark it as being refreshed.
    QTest::newRow("reload keeps the list") << true << false << false << true << int(ListPhase::loaded) << true;
    // The list is still held, yet the error takes its place.
    QTest::newRow("a failed reload shows the error") << false << true << false << true << int(ListPhase::error)
                                                     << false;
  }
  void listBodyDecidesLoadingThenErrorThenEmptyThenList() {
    QFETCH(bool, loading);
    QFETCH(bool, failed);
    QFETCH(bool, empty);
    QFETCH(bool, everLoaded);
    QFETCH(int, phase);
    QFETCH(bool, reloading);
    const ListBody body = listBody(loading, failed, empty, everLoaded);
    QCOMPARE(int(body.phase), phase);
    QCOMPARE(body.reloading, reloading);
  }

  void theNewestLoadDecidesWhateverAnswersLast() {
    Harness h;
    BrandsController brands(h.providers.read(providers::saasServiceProvider));
    // The first load's answer is held back; the second's comes at once.
    h.server.reply({.body = list(R"({"id":"old","name":"旧"})"), .delay = 600ms});
    brands.load();
    // The first request must have reached the server before the next reply is scripted; otherwise
    // the held-back answer could go to the second load.
    QVERIFY(testing::spinUntil([&] { return h.server.requests().size() == 1; }, 5s));
    h.server.reply(200, "OK", list(R"({"id":"new","name":"新"})"));
    brands.load();
    // Loading ends with the second answer although the first is still on its way.
    QVERIFY(testing::spinUntil([&] { return !brands.state().loading; }, 5s));
    QCOMPARE(brands.state().brands.at(0).id, QString("new"));
    // The older answer arrives later and changes nothing.
    QTest::qWait(900);
    // The first answer was held for 600 ms and the wait was 900, so by now it has come in. Were it
    // taken, the brand would be "old" again.
    QCOMPARE(brands.state().brands.size(), size_t(1));
    QCOMPARE(brands.state().brands.at(0).id, QString("new"));
    QVERIFY(!brands.state().loading);

    // Plans: a failure of one of the two keeps both lists.
    ContentPlansController plans(h.providers.read(providers::saasServiceProvider));
    // This one reply serves both requests of the load, brands and plans.
    h.server.reply(200, "OK", list(kBrand));
    plans.load();
    QVERIFY(testing::spinUntil([&] { return plans.state().settled; }, 5s));
    QCOMPARE(plans.state().brands.size(), size_t(1));
    h.server.reply(500, "Internal Server Error", R"({"error":"boom"})");
    plans.load();
    // Waits on loading this time, since settled was true before this load began and would end the
    // wait at once.
    QVERIFY(testing::spinUntil([&] { return !plans.state().loading; }, 5s));
    QVERIFY(plans.state().failed);
    QVERIFY(plans.state().error.contains("500"));
    // The brand from the load before is kept in the state, while body() decides that the page
    // shows the error in its place.
    QCOMPARE(plans.state().brands.size(), size_t(1));
    QCOMPARE(int(plans.state().body().phase), int(ListPhase::error));
  }

  void brandEditorPresetsChecksAndFailedSave() {
    Harness h;
    h.server.reply(200, "OK", list(""));
    auto* page = h.show(new BrandsScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    QCOMPARE(page->listPage()->phase(), ListPhase::empty);
    // With no brand there is nothing to go on to, so the next step is not offered.
    QVERIFY(!page->nextStepButton()->isActive());

    BrandEditorDialog* dialog = page->openBrandDialog();
    QCOMPARE(dialog->platformField()->text(), QString("xiaohongshu"));
    // A chip replaces the whole text.
    dialog->platformField()->lineEdit()->setText("xiao");
    // A cursor in the middle tells replacing from inserting: an insertion at 2 would give
    // "xibilibiliao".
    dialog->platformField()->lineEdit()->setCursorPosition(2);
    for (auto* chip : dialog->findChildren<QPushButton*>("presetChip")) {
      if (chip->text() == "B 站") chip->click();
    }
    QCOMPARE(dialog->platformField()->text(), QString("bilibili"));
    // The cursor goes to the end of the new text, and "bilibili" has 8 characters, so typing goes
    // on from there.
    QCOMPARE(dialog->platformField()->lineEdit()->cursorPosition(), 8);

    // Name given, positioning only spaces: refused on the dialog, nothing sent.
    const int posts = h.requests("POST");
    dialog->nameField()->setText("品牌A");
    dialog->positioningField()->setText("   ");
    // The audience is empty as well, but the positioning comes earlier in the form and is the one
    // named.
    dialog->submitButton()->press();
    QCOMPARE(dialog->errorText(), QString("请先填写品牌定位"));
    QVERIFY(!dialog->isBusy());
    // Lets a request that slipped out reach the server before the POSTs are counted.
    testing::settle();
    QCOMPARE(h.requests("POST"), posts);

    // A refused save keeps the input and the dialog, says why in a snack bar.
    dialog->positioningField()->setText("白领咖啡");
    dialog->audienceField()->setText("上班族");
    // Scripted before the press, since the save is sent at once.
    h.server.reply(400, "Bad Request", R"({"error":"name is required"})");
    dialog->submitButton()->press();
    // Read straight after the press, without the event loop running: the dialog must lock before
    // the answer, or a second press could save twice.
    QVERIFY(dialog->isBusy());
    QVERIFY(testing::spinUntil([&] { return !dialog->isBusy(); }, 5s));
    // Exactly one more than before, so the refusal is not followed by a retry.
    QCOMPARE(h.requests("POST"), posts + 1);
    QCOMPARE(h.bars.size(), 1);
    QVERIFY(h.bars[0].contains("400"));
    QVERIFY(dialog->isVisible());
    // The dialog's own error line is kept for its field checks; the server's refusal went to the
    // snack bar.
    QVERIFY(dialog->errorText().isEmpty());
    QCOMPARE(dialog->nameField()->text(), QString("品牌A"));
  }

  void planEditorStartsFromTheNewestBrandAndLocksBrandAndSourceWhenEditing() {
    Harness h;
    // No brands yet: the editor is refused.
    h.server.reply(200, "OK", list(""));
    auto* page = h.show(new ContentPlansScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    // The lists loaded well but there is no brand, so the empty page points to the brand step
    // instead of offering a plan.
    QCOMPARE(page->listPage()->emptyTitle(), QString("先完成品牌建档"));
    QVERIFY(!page->openPlanDialog());
    QCOMPARE(h.bars, QStringList{"请先创建品牌"});
    page->listPage()->emptyActionButton()->press();
    QCOMPARE(h.went, QStringList{"/brands"});

    // Every answer is the one brand (plans included: an item of each kind).
    const QByteArray both = R"({"id":"b1","name":"轻氧","platform":"douyin","brand_id":"b1","title":"春季","goal":"G","source":"trend","status":"planned","content_type":"post"})";
    // The item has the fields of a brand and of a plan, so the same reply can fill both lists, and
    // the plan's brand_id matches the brand's own id.
    h.server.reply(200, "OK", list(both));
    page->controller().load();
    QVERIFY(testing::spinUntil([&] { return !page->controller().state().loading; }, 5s));

    ContentPlanEditorDialog* fresh = page->openPlanDialog();
    QVERIFY(fresh);
    QCOMPARE(fresh->selectedBrandId(), QString("b1"));
    QCOMPARE(fresh->brandField()->comboBox()->currentText(), QString("轻氧"));
    const QStringList starts{fresh->platformField()->text(), fresh->typeField()->text(), fresh->sourceField()->text(),
                             fresh->statusField()->text()};
    // Douyin is the brand's platform. Manual and idea are the editor's own starts: the loaded plan
    // has "trend" and "planned", so nothing has leaked from it into a new one.
    QCOMPARE(starts, (QStringList{"douyin", "post", "manual", "idea"}));
    QVERIFY(fresh->brandField()->isEnabled());
    // The first editor is closed before the second opens, so the checks below concern a single
    // dialog.
    fresh->cancelButton()->click();

    ContentPlanEditorDialog* edit = page->openPlanDialog(page->controller().state().plans.at(0));
    QVERIFY(!edit->brandField()->isEnabled());
    QVERIFY(!edit->sourceField()->editor()->isEnabled());
    // The chips also set the source, so locking the text field by itself would leave a way to
    // change it.
    QVERIFY(!edit->sourceChips()->isEnabled());
    // Locked fields still show the plan's own values: "trend" and not the "manual" of a new plan.
    QCOMPARE(edit->sourceField()->text(), QString("trend"));
    QCOMPARE(edit->brandField()->value(), QString("b1"));
  }
};

// The pages are widgets, so the main() made here creates a QApplication before any test runs.
QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
