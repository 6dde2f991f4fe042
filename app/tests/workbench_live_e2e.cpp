// The brand archive and the content plans inside the running window
// against the real orbilune-server, in a zone eight hours from UTC: from an
// empty workspace to a saved and an edited brand and plan, a refused draft
// that sends nothing, "取消" that reloads nothing, and a stopped server
// that shows the failure until "重试" lists again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/core/format_date.h"
#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/screens/brands_screen.h"
#include "app/screens/content_plans_screen.h"
#include "app/tests/live_workbench.h"
#include "app/testing/wait.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/entity_page_scaffold.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/list_page.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::ListPhase;

TEST_F(LiveWorkbench, ABrandIsCreatedFromTheEmptyArchiveAndEdited) {
  auto* page = open<screens::BrandsScreen>("/brands");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->listPage()->phase(), ListPhase::empty);
  EXPECT_EQ(page->listPage()->emptyTitle(), "还没有品牌档案");
  EXPECT_EQ(page->listPage()->emptyActionButton()->label(), "开始品牌建档");
  // The way on to the plans stays shut until a brand exists; it is checked again after the save.
  EXPECT_FALSE(page->nextStepButton()->isActive());

  page->scaffold()->primaryButton()->press();
  // The dialog is a child of the page, so it is found from there. QPointer becomes null once the
  // dialog is destroyed, so the variable never dangles after closing.
  QPointer<screens::BrandEditorDialog> dialog = page->findChild<screens::BrandEditorDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->platformField()->text(), "xiaohongshu");
  // The chip shows a label but writes the platform's code into the field.
  pressChip(dialog, "B 站");
  EXPECT_EQ(dialog->platformField()->text(), "bilibili");

  // Name given, positioning only spaces: refused on the dialog, nothing stored.
  dialog->nameField()->setText("品牌A");
  dialog->positioningField()->setText("   ");
  // Taken just before the press, so the comparison after settling sees only requests caused by the
  // refused submit.
  const int brandCalls = requestsTo("/brands");
  dialog->submitButton()->press();
  EXPECT_EQ(dialog->errorText(), "请先填写品牌定位");
  testing::settle();
  EXPECT_EQ(requestsTo("/brands"), brandCalls);

  // The outer spaces are deliberate: the card below must show the text trimmed.
  dialog->positioningField()->setText("  城市白领的第一杯咖啡 ");
  dialog->audienceField()->setText("上班族");
  dialog->submitButton()->press();
  ASSERT_TRUE(closed(dialog));
  // The row appears only after the save and the following reload, so the dialog being closed is
  // not enough to read the card.
  ASSERT_TRUE(testing::spinUntil([&] { return page->cards()->cardModel()->rowCount() == 1; }, 20s));
  const widgets::InfoCardData card = page->cards()->cardModel()->cards().at(0);
  EXPECT_EQ(card.title, "品牌A");
  EXPECT_EQ(card.badge, "bilibili");
  EXPECT_EQ(card.lines.at(0), "定位：城市白领的第一杯咖啡");
  // The server's time, shown in UTC: eight hours behind the wall clock here.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The save came a little before now, so the minute may have turned: saved at 10:00:59 and
  // checked at 10:01:01, the card matches the second entry. A local time would be eight hours off
  // and match neither.
  const QStringList near{QStringLiteral("更新时间：") + core::formatDate(now),
                         QStringLiteral("更新时间：") + core::formatDate(now.addSecs(-60))};
  EXPECT_TRUE(near.contains(card.lines.at(2))) << card.lines.at(2).toStdString();
  ASSERT_TRUE(page->nextStepButton()->isActive());
  page->nextStepButton()->press();
  EXPECT_EQ(window_->router().location(), "/content-plans");

  // Going to the plans left the earlier page, so the pointer is taken again from a fresh open.
  page = open<screens::BrandsScreen>("/brands");
  ASSERT_TRUE(page);
  // "取消" reloads nothing.
  emit page->cards()->cardTapped(0);
  dialog = page->findChild<screens::BrandEditorDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>("formDialogTitle")->text(), "编辑品牌");
  const int beforeCancel = requestsTo("/brands");
  dialog->cancelButton()->click();
  ASSERT_TRUE(closed(dialog));
  // Nothing can be waited for when no request is expected, so a fixed pause gives a wrong reload
  // time to show up in the count.
  QTest::qWait(200);
  EXPECT_EQ(requestsTo("/brands"), beforeCancel);

  // Editing changes the stored brand, and the reload shows it.
  emit page->cards()->actionPressed(0, 0);
  // The card's action opens the same editor as a tap on the card, filled from the stored brand.
  dialog = page->findChild<screens::BrandEditorDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->nameField()->text(), "品牌A");
  dialog->positioningField()->setText("知识服务");
  dialog->submitButton()->press();
  ASSERT_TRUE(closed(dialog));
  // The list has one row before and after the edit, so the wait is on the changed text and not on
  // the row count.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return page->cards()->cardModel()->cards().at(0).lines.at(0) == "定位：知识服务"; }, 20s));
  // Read back from the server, past the page: the edit must replace the brand, not add one, and
  // leave the untouched platform as it was.
  const auto stored = wait(saas().listBrands());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].positioning, "知识服务");
  EXPECT_EQ(stored[0].platform, "bilibili");
}

TEST_F(LiveWorkbench, AStoppedServerShowsTheFailureAndRetryListsAgain) {
  // Stored before the page opens, so the first load has a row that can outlast the failure.
  wait(saas().createBrand("轻氧", "douyin", "白领咖啡", "上班族"));
  auto* page = open<screens::BrandsScreen>("/brands");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->listPage()->phase(), ListPhase::loaded);

  server_.stop();
  // F5 is sent as a real key press, so the window is made active and the list given the focus
  // first.
  QApplication::setActiveWindow(window_.get());
  page->cards()->setFocus();
  QTest::keyClick(page->cards(), Qt::Key_F5);
  ASSERT_TRUE(testing::spinUntil([&] { return page->listPage()->phase() == ListPhase::error; }, 20s));
  EXPECT_FALSE(page->listPage()->errorText().isEmpty());
  // The page shows the controller's error as it is, with no wording of its own.
  EXPECT_EQ(page->listPage()->errorText(), page->controller().state().error);
  // The way on still follows the brands of the earlier load.
  EXPECT_TRUE(page->nextStepButton()->isActive());

  // Nothing here points the app to another address, so the restarted server must answer where the
  // old one did, and with its data kept: the retry expects the same brand.
  ASSERT_TRUE(server_.start());
  page->listPage()->retryButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return page->listPage()->phase() == ListPhase::loaded; }, 20s));
  EXPECT_EQ(page->cards()->cardModel()->rowCount(), 1);
}

TEST_F(LiveWorkbench, APlanIsMadeUnderTheNewestBrandAndKeepsItWhenEdited) {
  auto* page = open<screens::ContentPlansScreen>("/content-plans");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->listPage()->emptyTitle(), "先完成品牌建档");
  EXPECT_FALSE(page->nextStepButton()->isActive());
  // With no brand to attach a plan to, the button gives a message in place of the editor.
  page->scaffold()->primaryButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("请先创建品牌"); }, 20s));
  EXPECT_FALSE(page->findChild<screens::ContentPlanEditorDialog*>());
  page->listPage()->emptyActionButton()->press();
  EXPECT_EQ(window_->router().location(), "/brands");

  // The older brand is a decoy with another platform. If the dialog preselected it, both the brand
  // id and "douyin" would be wrong below.
  wait(saas().createBrand("旧品牌", "kuaishou", "a", "b"));
  const models::BrandItem brand = wait(saas().createBrand("轻氧", "douyin", "白领咖啡", "上班族"));
  page = open<screens::ContentPlansScreen>("/content-plans");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->listPage()->emptyTitle(), "还没有内容计划");
  EXPECT_EQ(page->listPage()->emptyActionButton()->label(), "开始内容计划");
  page->listPage()->emptyActionButton()->press();
  QPointer<screens::ContentPlanEditorDialog> dialog = page->findChild<screens::ContentPlanEditorDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->selectedBrandId(), brand.id);
  EXPECT_EQ(dialog->platformField()->text(), "douyin");
  EXPECT_EQ(dialog->typeField()->text(), "post");
  EXPECT_EQ(dialog->sourceField()->text(), "manual");
  EXPECT_EQ(dialog->statusField()->text(), "idea");
  dialog->titleField()->setText(" 春季新品 ");
  // Put there to be overwritten: the chip must replace the goal, not add to it.
  dialog->goalField()->setText("typed");
  pressChip(dialog, "建立信任");
  EXPECT_EQ(dialog->goalField()->text(), "解释用户痛点，给出真实案例和清晰步骤，让用户愿意继续了解。");
  dialog->submitButton()->press();
  ASSERT_TRUE(closed(dialog));
  ASSERT_TRUE(testing::spinUntil([&] { return page->cards()->cardModel()->rowCount() == 1; }, 20s));
  widgets::InfoCardData card = page->cards()->cardModel()->cards().at(0);
  EXPECT_EQ(card.title, "春季新品");
  EXPECT_EQ(card.badge, "idea");
  EXPECT_EQ(card.color, core::AppColors::accentViolet);
  // The card shows the brand by name, although the dialog holds its id.
  EXPECT_EQ(card.lines, (QStringList{"品牌：轻氧", "平台：douyin · 类型：post",
                                     "目标：解释用户痛点，给出真实案例和清晰步骤，让用户愿意继续了解。", "排期：未设置"}));
  // Stored with an empty assignee and no schedule.
  auto plans = wait(saas().listContentPlans());
  // The size is asserted before plans[0] is read.
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].assigneeRoleId, "");
  EXPECT_FALSE(plans[0].scheduledAt);
  EXPECT_EQ(plans[0].source, "manual");
  ASSERT_TRUE(page->nextStepButton()->isActive());

  // Editing: brand and source shown as stored and locked; the plan keeps its brand.
  emit page->cards()->cardTapped(0);
  dialog = page->findChild<screens::ContentPlanEditorDialog*>();
  ASSERT_TRUE(dialog);
  // Both fields are disabled yet still filled, so the user sees what the plan belongs to but
  // cannot move it.
  EXPECT_FALSE(dialog->brandField()->isEnabled());
  EXPECT_FALSE(dialog->sourceField()->editor()->isEnabled());
  EXPECT_EQ(dialog->brandField()->value(), brand.id);
  dialog->titleField()->setText("春季新品二");
  // This chip sets the status: the label "待生产" is stored as "planned", which the badge shows after
  // the reload.
  pressChip(dialog, "待生产");
  dialog->submitButton()->press();
  ASSERT_TRUE(closed(dialog));
  // Again one row throughout, so the new title is the sign that the reload has arrived.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return page->cards()->cardModel()->cards().at(0).title == "春季新品二"; }, 20s));
  EXPECT_EQ(page->cards()->cardModel()->cards().at(0).badge, "planned");
  plans = wait(saas().listContentPlans());
  ASSERT_EQ(plans.size(), 1u);
  // Two brands exist, so this proves that saving an edit sends the plan's own brand back and not
  // another.
  EXPECT_EQ(plans[0].brandId, brand.id);
  EXPECT_EQ(plans[0].source, "manual");

  page->nextStepButton()->press();
  EXPECT_EQ(window_->router().location(), "/content-assets");
}

}  // namespace
}  // namespace orbilune::app
