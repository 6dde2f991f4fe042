// The dashboard inside the running window against the real orbilune-server
// (no model key): a fresh workspace's welcome card and first set-up card,
// the delivery set-up that initializes the workspace and lands on the
// report, the archive update that rewrites the newest asset and lead, and a
// stopped server that shows the failure until "重试" loads again.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/dashboard_screen.h"
#include "app/screens/delivery_setup_dialog.h"
#include "app/services/local_config_service.h"
#include "app/tests/live_window_test.h"
#include "app/testing/wait.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_control.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

// Runs the dashboard in the live window and checks it against the server's rows. Controls are
// found by accessible name and pressed through the accessibility interface, so painted controls
// work like push buttons. The lookups accept a null root and find nothing there, which turns a
// missing card into a failed press instead of a crash. Each test calls open(), which returns after
// the load, and then follows a card to the model gateway, the set-up dialog or the error panel and
// reads the outcome from the route, bars_ and saas().
QWidget* controlNamed(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (auto* c : root->findChildren<QWidget*>()) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
    if (a && a->text(QAccessible::Name) == label && c->isVisibleTo(root)) return c;
  }
  return nullptr;
}

// Fails on a null widget, so a lookup can be passed in directly. The assertions leave this helper
// only; the test itself goes on.
void press(QWidget* w) {
  ASSERT_TRUE(w);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  ASSERT_TRUE(a && a->actionInterface());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Compares whole texts of labels and badges. Unlike controlNamed() it does not ask for visibility,
// so a hidden label counts as well.
bool hasText(QWidget* root, const QString& text) {
  if (!root) return false;
  for (auto* l : root->findChildren<QLabel*>()) {
    if (l->text() == text) return true;
  }
  for (auto* b : root->findChildren<widgets::Badge*>()) {
    if (b->label() == text) return true;
  }
  return false;
}

class LiveDashboard : public LiveWindowTest {
 protected:
  LiveDashboard() : LiveWindowTest(QStringLiteral("eve"), {1440, 1000}) {}

  screens::DashboardScreen* open() {
    window_->router().go("/dashboard");
    auto* page = qobject_cast<screens::DashboardScreen*>(window_->router().currentPage());
    // EXPECT with a return is used because ASSERT needs a function returning void. A timeout in
    // the waits below is recorded as a failure, but the page is still returned.
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    EXPECT_TRUE(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }, 20s)) << "never loaded";
    EXPECT_TRUE(testing::spinUntil([&] { return !page->controller().state().isLoading; }, 20s)) << "still loading";
    return page;
  }

  // Sets seven fields by key and leaves the rest of the dialog as it opened.
  static void fill(screens::RealBusinessDeliverySetupDialog* d, const QString& brand) {
    d->field("brandName")->setText(brand);
    d->field("positioning")->setText("社区餐饮连锁品牌");
    d->field("audience")->setText("附近写字楼白领");
    d->field("serviceOffer")->setText("团餐套餐 399 元起");
    d->field("contentGoal")->setText("推广周末团餐新品");
    d->field("leadNickname")->setText("王女士");
    d->field("leadContext")->setText("想给公司订周五团餐");
  }
};

TEST_F(LiveDashboard, AFreshWorkspaceGreetsAndOffersTheFirstSetUpAndTheModelGateway) {
  auto* page = open();
  ASSERT_TRUE(page);
  auto* welcome = page->findChild<QWidget*>("welcomeCard");
  ASSERT_TRUE(welcome);
  auto* headline = welcome->findChild<QLabel*>("welcomeHeadline");
  ASSERT_TRUE(headline);
  EXPECT_TRUE(headline->text().endsWith("，继续当前客户交付下一步")) << headline->text().toStdString();
  EXPECT_TRUE(hasText(welcome, "套餐 STARTER"));
  EXPECT_TRUE(page->findChild<QWidget*>("setupLaunchCard"));
  EXPECT_FALSE(page->findChild<QWidget*>("setupContinueCard"));
  auto* side = welcome->findChild<QWidget*>("welcomeSidePanel");
  // This also passes when the side panel is missing, since the lookup then gives null; the press
  // on the next line would catch that.
  EXPECT_FALSE(controlNamed(side, "建立交付档案"));
  press(controlNamed(side, "先补模型中台"));
  EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/billing"; }, 20s));
}

TEST_F(LiveDashboard, InitializingBuildsTheArchiveAndLandsOnTheReport) {
  auto* page = open();
  ASSERT_TRUE(page);
  press(controlNamed(page->findChild<QWidget*>("setupLaunchCard"), "初始化交付工作区"));
  QPointer<screens::RealBusinessDeliverySetupDialog> dialog = page->findChild<screens::RealBusinessDeliverySetupDialog*>();
  ASSERT_TRUE(dialog);
  fill(dialog, "星河餐饮");
  dialog->submitButton()->press();
  // Reaching the report is taken as the sign that the rows are written: the reads below do not
  // wait again.
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/delivery-report"; }, 30s))
      << "never reached the report";
  EXPECT_TRUE(bars_.contains("客户交付工作区已初始化成功。下一步请依次生成内容 → 创建线索 → 运行 SOP → 导出证据。"))
      << bars_.join('|').toStdString();

  const auto brands = wait(saas().listBrands());
  ASSERT_EQ(brands.size(), 1u);
  EXPECT_EQ(brands[0].name, "星河餐饮");
  const auto plans = wait(saas().listContentPlans());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].title, "星河餐饮 本周内容计划");
  EXPECT_EQ(plans[0].contentType, "post");
  const auto playbooks = wait(saas().listPlaybooks());
  ASSERT_EQ(playbooks.size(), 1u);
  EXPECT_EQ(playbooks[0].name, "星河餐饮 交付 SOP");
  // The steps are one string with a line for each step; a trailing line break would make the count
  // 6.
  EXPECT_EQ(playbooks[0].steps.split('\n').size(), 5);
  // A lead nickname and context were typed into the dialog, yet initializing stores no lead.
  EXPECT_TRUE(wait(saas().listLeads()).empty());

  // Back on the dashboard the archive exists: only the post-set-up card.
  page = open();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->findChild<QWidget*>("setupContinueCard"));
  EXPECT_FALSE(page->findChild<QWidget*>("setupLaunchCard"));
}

TEST_F(LiveDashboard, UpdatingRewritesTheNewestAssetAndLead) {
  // The old values differ from those that fill() types, so the checks can tell a rewritten field
  // from a kept one.
  const models::BrandItem brand = wait(saas().createBrand("旧品牌", "douyin", "旧定位", "旧受众"));
  const models::ContentPlanItem plan =
      wait(saas().createContentPlan(brand.id, "旧计划", "douyin", "video", "manual", "旧目标", "scheduled"));
  wait(saas().createPlaybook("旧 SOP", "场景", "步骤"));
  const models::ContentAssetItem asset =
      wait(saas().createContentAsset(brand.id, plan.id, "旧标题", "旧大纲", "旧正文", "旧封面", "#旧", "draft"));
  services::LeadInput lead;
  lead.brandId = brand.id;
  lead.channel = "comment";
  lead.nickname = "旧昵称";
  lead.notes = "旧备注";
  // The deal value, the lost reason and the channel are not among the values fill() sets; they
  // have to survive the update.
  lead.dealValue = 1200;
  lead.lostReason = "价格";
  wait(saas().createLead(lead));

  auto* page = open();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->findChild<QWidget*>("setupContinueCard"));
  press(controlNamed(page->findChild<QWidget*>("setupContinueCard"), "更新当前交付档案"));
  QPointer<screens::RealBusinessDeliverySetupDialog> dialog = page->findChild<screens::RealBusinessDeliverySetupDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(page->controller().state().isSetupInProgress);
  fill(dialog, "星河餐饮");
  // Taken before the submit, so it is a lower bound for the moment from which the follow-up time
  // is counted.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  dialog->submitButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/delivery-report"; }, 30s))
      << bars_.join('|').toStdString();
  EXPECT_TRUE(bars_.contains("已更新当前交付档案：星河餐饮")) << bars_.join('|').toStdString();

  const auto brands = wait(saas().listBrands());
  // One brand after the update means that the row was rewritten in place and no second one was
  // added.
  ASSERT_EQ(brands.size(), 1u);
  EXPECT_EQ(brands[0].positioning, "社区餐饮连锁品牌");
  const auto plans = wait(saas().listContentPlans());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].title, "星河餐饮 本周内容计划");
  // The title is new, but the type and the status come from the seeded plan; a fresh set-up would
  // have given "post".
  EXPECT_EQ(plans[0].contentType, "video");
  EXPECT_EQ(plans[0].status, "scheduled");
  const auto assets = wait(saas().listContentAssets());
  ASSERT_EQ(assets.size(), 1u);
  // The title joins the brand with the content goal, and the cover text joins the brand with the
  // positioning.
  EXPECT_EQ(assets[0].title, "星河餐饮｜推广周末团餐新品");
  EXPECT_EQ(assets[0].coverText, "星河餐饮｜社区餐饮连锁品牌");
  // The first tag is xiaohongshu although the seeded brand and plan were on douyin, so it does not
  // come from the old rows.
  EXPECT_EQ(assets[0].tags, "#xiaohongshu #星河餐饮 #客户交付");
  EXPECT_EQ(assets[0].status, "draft");
  const auto leads = wait(saas().listLeads());
  ASSERT_EQ(leads.size(), 1u);
  const models::LeadItem& l = leads[0];
  EXPECT_EQ(l.nickname, "王女士");
  EXPECT_EQ(l.status, "contacted");
  EXPECT_EQ(l.dealStage, "contacted");
  EXPECT_EQ(l.channel, "comment");
  EXPECT_EQ(l.dealValue, 1200);
  EXPECT_EQ(l.lostReason, "价格");
  EXPECT_TRUE(l.notes.startsWith("已更新当前交付档案。\n品牌定位：社区餐饮连锁品牌")) << l.notes.toStdString();
  ASSERT_TRUE(l.nextFollowUpAt.has_value());
  const qint64 ahead = before.secsTo(*l.nextFollowUpAt);
  // The follow-up lies one day ahead, 86400 seconds. The accepted range runs from 86395 to 86520,
  // which leaves room for rounding below and for the time the update takes above.
  EXPECT_GE(ahead, 24 * 3600 - 5);
  EXPECT_LE(ahead, 24 * 3600 + 120);
}

TEST_F(LiveDashboard, AStoppedServerShowsTheFailureUntilRetryLoads) {
  auto* page = open();
  ASSERT_TRUE(page);
  server_.stop();
  ASSERT_TRUE(page->refreshArea());
  page->refreshArea()->refresh();
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().error.has_value(); }, 60s)) << "no failure";
  auto* error = page->findChild<QWidget*>("dashboardError");
  // The state gets its error before the panel has to exist, so the widget is waited for
  // separately, and the pointer is renewed on each turn.
  ASSERT_TRUE(testing::spinUntil([&] { return (error = page->findChild<QWidget*>("dashboardError")) != nullptr; }, 5s));
  EXPECT_TRUE(hasText(error, "总览加载失败"));
  EXPECT_TRUE(hasText(error, *page->controller().state().error));
  // The server must be up again before the retry is pressed, or the new load would fail like the
  // last one.
  ASSERT_TRUE(server_.start());
  press(controlNamed(error, "重试"));
  // Both parts are needed: loading is already false before the retry, and the error may be cleared
  // while the load still runs.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return !page->controller().state().isLoading && !page->controller().state().error; }, 30s))
      << "the retry did not load";
  EXPECT_TRUE(page->findChild<QWidget*>("welcomeCard"));
}

}  // namespace
}  // namespace orbilune::app
