// The billing and model gateway pages without the server: what a binding
// says (a paused but complete one, none at all), the delivery domains and
// the usage bar, a provider change, and the pages against a scripted
// server (every next step scrolls to the cloud card while the binding is
// missing, a member without the right gets the notice, a save sends the
// key once and clears it, a failed save keeps what was typed).
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/core/json.h"
#include "app/providers/app_providers.h"
#include "app/screens/billing_logic.h"
#include "app/screens/billing_screen.h"
#include "app/testing/workbench_harness.h"
#include "app/testing/wait.h"
#include "app/widgets/app_style.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using namespace orbilune::app::screens;
using core::Json;
using L = BillingLogic;

namespace {

// Checks the billing and gateway rules first as plain functions over JSON literals, then through
// the two real screens with scripted replies. In the screen tests a page loads its data through
// the harness's providers, the test waits until that load has ended, works the widgets, and then
// reads back labels, visited routes or the recorded requests. The harness's binding and patchReply
// decide what the server says, and they are read when a request arrives. The binding must
// therefore be set before the page is shown, while patchReply may change between two saves.
Json j(const char* text) { return Json::parse(text); }

// The reply function captures this, so the harness has to stay at the address where it was built
// for as long as the server may answer.
struct Harness : testing::WorkbenchHarness {
  // By default the user may manage the gateway but no key is stored. That opens the editable form
  // on the gateway page and leaves the binding incomplete on the billing page. The text is pasted
  // into a reply, so a replacement must be a valid JSON value too.
  QByteArray binding = R"({"provider":"orbilune","has_api_key":false,"can_manage_model_gateway":true,"missing_fields":["api_key"]})";
  QByteArray patchReply;  // empty: echo a managed binding

  Harness() {
    // The order of the checks matters: the two target endings are tried first, then the method,
    // and whatever is left gets the binding. A PATCH to a target ending in "/billing" would be
    // answered with the subscription.
    server.replyWith([this](const testing::RawRequest& r) -> testing::ScriptedReply {
      // The usage is above the limit, so the page has to cut 45/30 = 1.5 down to a full bar. The
      // plan is in lower case here and is expected in capitals on the page.
      if (r.target.endsWith("/billing"))
        return {.body = R"({"data":{"subscription":{"plan":"growth"},"usage":{"content_plan":45},"limits":{"content_plan":30}}})"};
      if (r.target.endsWith("/dashboard")) return {.body = R"({"data":{"brands":1}})"};
      if (r.method == "PATCH") {
        // Filling patchReply turns every save into a 403 with that body; clearing it makes the
        // next save succeed.
        if (!patchReply.isEmpty()) return {.status = 403, .reason = "Forbidden", .body = patchReply};
        // The reply is fixed and names no model, so the save test can tell whether the form was
        // refilled from it.
        return {.body = R"({"data":{"provider":"openai","key_status":"managed","has_api_key":true,"can_manage_model_gateway":true}})"};
      }
      return {.body = "{\"data\":" + binding + "}"};
    });
    // Without margins the page gets the whole 1200 by 900 window. The scroll test depends on the
    // content being taller than that, or the bar could never leave 0.
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1200, 900);
  }
};

}  // namespace

// The first five tests need no server. The last three build a harness of their own, so neither
// requests nor visited routes carry over from one test to the next.
class BillingTest : public QObject {
  Q_OBJECT
 private slots:
  // A pause and completeness are judged apart: "disabled" changes the status texts and the colour,
  // but hasModelBinding and the delivery text still follow the filled fields. The blanks around
  // the address do not make it count as missing.
  void aPausedButCompleteBindingStillCounts() {
    const Json b = j(R"({"status":"disabled","provider":"openai","base_url":" relay.example ","default_model":"m","has_api_key":true})");
    QVERIFY(L::hasModelBinding(b));
    QCOMPARE(L::readinessLabel(b), QString("已暂停"));
    QCOMPARE(L::bindingStatusLabel(b), QString("已暂停"));
    // The pause comes first in the list, before whatever else may be missing.
    QCOMPARE(L::issues(b).first(), QString("模型入口已暂停"));
    QCOMPARE(L::checkColor(b), core::AppColors::errorRed);
    QCOMPARE(L::deliveryValueLabel(b), QString("模型入口已可交付"));
  }

  void noBindingAtAll() {
    const Json b = Json::object();
    QCOMPARE(L::issues(b), (QStringList{"缺少 Base URL", "缺少默认模型", "缺少 API Key"}));
    // Even an empty object passes one check, so the count is 1 and not 0 while three issues are
    // listed.
    QCOMPARE(L::readyCount(b), 1);
    QCOMPARE(L::checkLabel(b), QString("待补 3 项"));
    QCOMPARE(L::providerLabel(b), QString("未配置"));
    QCOMPARE(L::keyStatusLabel(b), QString("待配置"));
    QCOMPARE(L::gatewayStatusLabel(b), QString("待配置"));
    QCOMPARE(L::nextAction(b, Json::object()).label, QString("补齐模型中台"));
    // An empty target means there is no route to go to; the billing page answers such a step by
    // scrolling to its cloud card.
    QVERIFY(L::nextAction(b, Json::object()).target.isEmpty());
    // A provider without a known label is shown by its raw id, and a label sent in the binding is
    // shown as it came.
    QCOMPARE(L::providerLabel(j(R"({"provider":"deepseek"})")), QString("deepseek"));
    QCOMPARE(L::providerLabel(j(R"({"provider":"orbilune","provider_label":"OrbiLune Model Gateway"})")),
             QString("OrbiLune Model Gateway"));
  }

  void domainsAndUsage() {
    // The ready flag alone is enough here: no address, model or key has to be present beside it.
    const Json bound = j(R"({"gateway_ready":true})");
    const Json three = j(R"({"brands":1,"content_plans":2,"content_assets":1.5,"lead_readiness":{"delivery_ready":true},
                            "playbook_readiness":{"delivery_ready":true},"connector":{"ready":false}})");
    QCOMPARE(L::deliveryReadyCount(bound, three), 3);
    QCOMPARE(L::deliveryReadinessLabel(3), QString("接近可交付"));
    QCOMPARE(L::deliveryReadinessLabel(2), QString("交付项待补齐"));
    QCOMPARE(L::deliveryReadinessLabel(4), QString("已具备交付条件"));
    // The next step leads to what is still open: the connector is the part marked as not ready, so
    // its route is expected.
    QCOMPARE(L::nextAction(bound, three).target, QString("/connector"));
    Json four = three;
    // This connector has no ready flag. Its directory, index file, recent exports and usable
    // latest file count as ready together, which lifts the total from 3 to 4 and moves the next
    // step on to the report.
    four["connector"] = j(R"({"export_directory":"/x","index_file_exists":true,"recent_exports":2,"latest_file_has_minimum_body":true})");
    QCOMPARE(L::deliveryReadyCount(bound, four), 4);
    QCOMPARE(L::nextAction(bound, four).target, QString("/delivery-report"));
    // The fraction is kept between 0 and 1: 45/30 = 1.5 becomes 1, 15/30 stays 0.5, a limit of 0
    // gives 0 instead of a division, and -3 of 10 gives 0.
    QCOMPARE(L::usageFraction(45, 30), 1.0);
    QCOMPARE(L::usageFraction(15, 30), 0.5);
    QCOMPARE(L::usageFraction(5, 0), 0.0);
    QCOMPARE(L::usageFraction(-3, 10), 0.0);
  }

  void providerChangesFollowTheDefaultsOnly_data() {
    // The values of a row are matched to the columns by position, so a new column has to be added
    // at the same place in every row.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("wantBase");
    QTest::addColumn<QString>("wantModel");
    // Both values are the old provider's defaults, so both are replaced by the new one's.
    QTest::newRow("openai default to claude") << "openai" << "https://api.openai.com/v1" << "claude" << "claude"
                                              << "https://api.anthropic.com" << "claude-opus-4-7";
    // This address is not the old provider's default and therefore survives the change; the model
    // already is the one the new provider would get.
    QTest::newRow("own address stays") << "openai" << "https://relay.example/v1" << "claude-opus-4-7" << "claude"
                                       << "https://relay.example/v1" << "claude-opus-4-7";
    QTest::newRow("own model stays") << "openai" << "" << "my-model" << "claude" << "https://api.anthropic.com" << "my-model";
    // Leaving a provider drops its default address, and custom has none to put there, but the
    // model stays although it belonged to the old provider.
    QTest::newRow("custom keeps the model") << "claude" << "https://api.anthropic.com" << "claude-sonnet-4-6" << "custom"
                                            << "" << "claude-sonnet-4-6";
    QTest::newRow("empty model takes the first") << "custom" << "" << "" << "orbilune" << "https://gateway.orbilune.com"
                                                 << "claude-3-5-sonnet";
    // Choosing the current provider again is not skipped: it fills the empty fields with the
    // defaults.
    QTest::newRow("same chip re-applies") << "openai" << "" << "" << "openai" << "https://api.openai.com/v1" << "claude";
    // An unknown provider has no defaults, so the old default address is emptied and the model is
    // left alone.
    QTest::newRow("unknown provider") << "openai" << "https://api.openai.com/v1" << "claude" << "deepseek" << "" << "claude";
  }
  void providerChangesFollowTheDefaultsOnly() {
    QFETCH(QString, from);
    QFETCH(QString, baseUrl);
    QFETCH(QString, model);
    QFETCH(QString, to);
    QFETCH(QString, wantBase);
    QFETCH(QString, wantModel);
    GatewayForm f;
    f.provider = from;
    f.baseUrl = baseUrl;
    f.defaultModel = model;
    const GatewayForm got = GatewayLogic::onProviderChanged(f, to);
    QCOMPARE(got.provider, to);
    QCOMPARE(got.baseUrl, wantBase);
    QCOMPARE(got.defaultModel, wantModel);
  }

  void checkRowsShowWhetherAKeyIsThereNeverTheKey() {
    GatewayForm f;
    f.provider = "deepseek";
    f.status = "disabled";
    // The rows are read by position, with the key at 3 and the status at 4. A typed key of three
    // blanks fails its check although the text reads as filled in, so ok and value have to be
    // compared separately.
    auto rows = GatewayLogic::checkRows(f, "   ", Json::object());
    QCOMPARE(rows[0].value, QString("deepseek"));
    QCOMPARE(rows[1].value, QString("未填写"));
    QVERIFY(!rows[3].ok);
    QCOMPARE(rows[3].value, QString("已填写"));
    QCOMPARE(rows[4].value, QString("已停用"));
    // With nothing typed, a key managed in the cloud is enough to pass.
    rows = GatewayLogic::checkRows(f, "", j(R"({"key_status":"managed"})"));
    QVERIFY(rows[3].ok);
    QCOMPARE(rows[3].value, QString("云端已托管"));
    QCOMPARE(GatewayLogic::keyFieldLabel(j(R"({"key_status":"managed"})")), QString("API Key（已保存，留空保留原值）"));
    // A binding that names no provider opens the form on the default one.
    QCOMPARE(GatewayLogic::hydrateForm(j(R"({"base_url":"u"})")).provider, QString("orbilune"));
  }

  void everyNextStepScrollsToTheCloudCardWhileTheBindingIsMissing() {
    Harness h;
    auto* page = h.show(new BillingScreen(h.providers, h.go()));
    // The card does not exist until the page has its data, so a non-null pointer marks the end of
    // the load.
    QVERIFY(testing::spinUntil([&] { return page->cloudCard() != nullptr; }, 5s));
    QVERIFY(page->findChild<QLabel*>() != nullptr);
    const auto next = page->actions("补齐模型中台");
    // Two buttons carry the same next step; the first is the one clicked below.
    QCOMPARE(next.size(), 2);
    QCOMPARE(page->scrollArea()->verticalScrollBar()->value(), 0);
    // The click needs a finished layout: while the scroll range is still 0 there is nowhere to
    // scroll to.
    testing::settle();
    next.first()->click();
    // The position is waited for, since scrolling may take time. On failure the message tells a
    // page too short to scroll (max 0) from a click that did nothing.
    QVERIFY2(testing::spinUntil([&] { return page->scrollArea()->verticalScrollBar()->value() > 0; }, 5s),
             qPrintable(QString("max %1 card %2 visible %3").arg(page->scrollArea()->verticalScrollBar()->maximum())
                            .arg(page->cloudCard()->y()).arg(page->scrollArea()->isVisible())));
    // The step must stay on the page and call no route.
    QVERIFY(h.went.isEmpty());
    // 45 of 30 fills the bar.
    bool full = false;
    for (QProgressBar* bar : page->findChildren<QProgressBar*>()) full |= bar->value() == bar->maximum();
    QVERIFY(full);
    bool headline = false;
    for (QLabel* l : page->findChildren<QLabel*>()) headline |= l->text() == "GROWTH";
    QVERIFY(headline);
    QVERIFY(page->findChild<widgets::ZoButton*>("fillGateway"));
  }

  void aMemberWithoutTheRightGetsTheNotice() {
    Harness h;
    // This has to be set before the page is shown, because the first load already asks for it.
    h.binding = R"({"can_manage_model_gateway":false})";
    auto* page = h.show(new ModelGatewayScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    // Page 2 of the stack is the notice; the editable form in the next test is page 3.
    QCOMPARE(page->stack()->currentIndex(), 2);
    QCOMPARE(page->noPermissionText(), QString("无权限访问"));
    page->backToBillingButton()->press();
    QCOMPARE(h.went, QStringList{"/billing"});
  }

  void aSaveSendsTheKeyOnceAndClearsIt() {
    Harness h;
    auto* page = h.show(new ModelGatewayScreen(h.providers, h.go()));
    QVERIFY(testing::spinUntil([&] { return page->controller().state().settled; }, 5s));
    QCOMPARE(page->stack()->currentIndex(), 3);
    QVERIFY(page->providerChip("orbilune")->isChecked());
    QCOMPARE(page->keyField()->lineEdit()->echoMode(), QLineEdit::Password);
    page->chooseProvider("openai");
    QCOMPARE(page->baseUrlField()->text(), QString("https://api.openai.com/v1"));
    // The blanks are part of the test: the request must carry the trimmed name while the field
    // keeps what was typed.
    page->modelField()->setText(" gpt-x ");
    page->keyField()->setText("sk-secret-1");
    // A refusal keeps everything typed, the key included.
    h.patchReply = R"({"message":"model gateway admin access required"})";
    page->saveButton()->press();
    QVERIFY(testing::spinUntil([&] { return !page->saveErrorText().isEmpty(); }, 5s));
    // The error text must not repeat the key.
    QVERIFY(!page->saveErrorText().contains("sk-secret-1"));
    QCOMPARE(page->keyField()->text(), QString("sk-secret-1"));
    h.patchReply.clear();
    page->saveButton()->press();
    // A second press while the first save is still running must not send again.
    page->saveButton()->press();
    QVERIFY(testing::spinUntil([&] { return h.bars.contains("模型网关配置已保存"); }, 5s));
    int patches = 0;
    Json body;
    for (const auto& r : h.server.requests()) {
      if (r.method != "PATCH") continue;
      ++patches;
      // Each PATCH overwrites the last, so the body checked below is that of the accepted save.
      body = Json::parse(r.body.toStdString());
    }
    // One refused save and one accepted one; a third would mean the double press got through.
    QCOMPARE(patches, 2);
    QVERIFY(body["api_key"] == "sk-secret-1");
    QVERIFY(body["default_model"] == "gpt-x");
    QVERIFY(body["provider"] == "openai");
    QVERIFY(page->keyField()->text().isEmpty());
    // After the save the label says that a key is stored and that an empty field keeps it.
    QCOMPARE(page->keyField()->lineEdit()->accessibleName(), QString("API Key（已保存，留空保留原值）"));
    // The form is not refilled from the reply.
    QCOMPARE(page->modelField()->text(), QString(" gpt-x "));
  }
};

// Widgets need a full application object, which this main creates. The class is declared in a
// source file, so its moc output is included below.
QTEST_MAIN(BillingTest)
#include "billing_test.moc"
