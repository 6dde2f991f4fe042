// The SOP playbooks page inside the running window against the real
// orbilune-server: the fresh workspace's stage and actions, a template
// created once for a double press and then edited, a run recorded by hand,
// and (with a scripted model vendor) an execution with a blank input.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include "app/screens/playbooks_screen.h"
#include "app/tests/live_window_test.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/zo_button.h"
#include "tests/harness/fake_chat_vendor.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using screens::PlaybooksScreen;

// Texts come in the card's own order, so comparing the whole list checks at once which actions are
// offered and how they are arranged.
QStringList labels(const widgets::ConnectorInfoCard* card) {
  QStringList out;
  for (const QPushButton* b : card->actionButtons()) out << b->text();
  return out;
}

// A missing label records a failure and returns nullptr, but ADD_FAILURE does not end the test, so
// the caller must assert on the pointer before clicking it.
QPushButton* action(const widgets::ConnectorInfoCard* card, const QString& label) {
  for (QPushButton* b : card->actionButtons()) {
    if (b->text() == label) return b;
  }
  ADD_FAILURE() << "no action " << label.toStdString();
  return nullptr;
}

class LivePlaybooks : public LiveWindowTest {};

TEST_F(LivePlaybooks, AFreshWorkspaceWaitsForItsFirstSop) {
  auto* page = open<PlaybooksScreen>("/playbooks");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->stack()->currentIndex(), 2);
  EXPECT_EQ(page->stageLabel(), "等待首个运营 SOP");
  EXPECT_TRUE(hasLabel(page->hero(), "等待首个运营 SOP"));
  EXPECT_TRUE(hasLabel(page->hero(), "当前工作区已有 0 条内容资产、0 条线索。先用模板创建一个内容生产、线索跟进或客户交付复盘 SOP，再执行一次形成可复盘记录。"));
  // With no playbook stored there is nothing to execute or record, so neither action is offered
  // yet.
  EXPECT_EQ(labels(page->statusCard()), (QStringList{"刷新状态", "去复核 Connector"}));
  EXPECT_FALSE(page->execution()->executeButton()->isActive());
  EXPECT_EQ(page->editor()->title(), "创建运营 SOP");
  EXPECT_TRUE(page->runsCard()->runs().empty());
}

TEST_F(LivePlaybooks, ATemplateIsCreatedOnceThenARunIsRecordedByHand) {
  auto* page = open<PlaybooksScreen>("/playbooks");
  ASSERT_TRUE(page);
  page->editor()->pressTemplate(1);
  EXPECT_EQ(page->editor()->nameField()->text(), "线索跟进 SOP");
  // Two presses before the server answers: one playbook.
  page->editor()->mainButton()->press();
  page->editor()->mainButton()->press();
  // The selection is filled only once the create has been answered, which makes it the signal to
  // wait for.
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().selectedId.has_value(); }, 20s));
  // Settling leaves time for a second create to show up; counting straight after the first answer
  // could miss it.
  testing::settle();
  // Read through the API, not from the page's state, so the count is what the server really holds.
  const auto stored = wait(saas().listPlaybooks());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].status, "active");
  EXPECT_EQ(stored[0].name, "线索跟进 SOP");
  // The new playbook is now selected, so the same editor has turned from creating to updating it.
  EXPECT_EQ(page->editor()->title(), "更新运营 SOP");
  EXPECT_EQ(page->stageLabel(), "SOP 已创建，待执行一次验证");
  EXPECT_TRUE(bars_.contains("已创建 SOP《线索跟进 SOP》。"));
  EXPECT_EQ(labels(page->statusCard()), (QStringList{"执行 SOP", "手动记录执行", "去复核 Connector"}));
  EXPECT_TRUE(page->execution()->executeButton()->isActive());

  QPushButton* record = action(page->statusCard(), "手动记录执行");
  ASSERT_TRUE(record);
  record->click();
  // The lookup searches the page's descendants, so the dialog must stay parented below the page.
  // QPointer turns null if the dialog is destroyed.
  QPointer<screens::ManualPlaybookRunDialog> dialog = page->findChild<screens::ManualPlaybookRunDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->operatorField()->text(), "founder");
  EXPECT_EQ(dialog->statusField()->value(), "completed");
  EXPECT_EQ(dialog->inputField()->text(), "围绕 SOP《线索跟进 SOP》执行本轮客户交付动作。");
  // The output is still empty here. The refusal must leave the dialog open, because the next steps
  // fill in and submit the same one.
  dialog->submitButton()->press();
  EXPECT_EQ(dialog->errorText(), "请先填写执行产出");
  dialog->outputField()->setText("已回复 3 条线索");
  dialog->submitButton()->press();
  // Both conditions matter: a run alone could appear while the controller still counts as
  // executing, and the checks below would read a half-updated page.
  ASSERT_TRUE(testing::spinUntil([&] { return !page->controller().state().runs.empty() && !page->controller().state().executing; }, 20s));
  ASSERT_FALSE(page->runsCard()->runs().empty());
  EXPECT_EQ(page->runsCard()->runs().front().output, "已回复 3 条线索");
  EXPECT_EQ(page->runsCard()->cards()->cardModel()->cards().front().title, "completed");
  EXPECT_EQ(page->stageLabel(), "运营 SOP 已完成执行验证");
  EXPECT_EQ(labels(page->statusCard()).last(), "下一步：交付报告");
  EXPECT_TRUE(bars_.contains("已记录 SOP《线索跟进 SOP》的手动执行结果。"));

  // A correction keeps the run's operator and input on the server.
  const services::PlaybookRunItem made = page->runsCard()->runs().front();
  QPointer<screens::ManualPlaybookRunDialog> edit = page->openEditDialog(made);
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->operatorField()->editor()->isEnabled());
  edit->outputField()->setText("已回复 5 条线索");
  edit->submitButton()->press();
  // An edit leaves the number of runs at one, so the count cannot tell when it is finished; the
  // message bar can.
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("已更新 SOP 执行记录（线索跟进 SOP）。"); }, 20s));
  const auto runs = wait(saas().listPlaybookRuns());
  // Still one run: the correction replaced the output in place and did not append a second record.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].output, "已回复 5 条线索");
  EXPECT_EQ(runs[0].operatorName, "founder");
  EXPECT_EQ(runs[0].input, "围绕 SOP《线索跟进 SOP》执行本轮客户交付动作。");
}

TEST_F(LivePlaybooks, WithoutAModelTheExecutionFailsWithTheServersText) {
  // Stored before the page opens, so its first load already finds a playbook to execute.
  wait(saas().createPlaybook("日更 SOP", "", "1. a"));
  auto* page = open<PlaybooksScreen>("/playbooks");
  ASSERT_TRUE(page);
  page->execution()->executeButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s));
  EXPECT_EQ(bars_.last(), "执行失败：AI model is not configured. Please configure an available model provider or API key in settings.");
  // The failure must release the button again, so that the user can retry.
  EXPECT_TRUE(page->execution()->executeButton()->isActive());
  EXPECT_TRUE(page->controller().state().runs.empty());
}

// The server's model is a scripted vendor.
class LivePlaybooksWithAModel : public LiveWindowTest {
 protected:
  // The vendor's settings go into the config before the base SetUp runs, so that they are there
  // for whatever it starts. Reversing the two calls would lose that.
  void SetUp() override {
    dir_.setConfigYaml(vendor_.llmYaml("m"));
    LiveWindowTest::SetUp();
  }
  // As a fixture member it exists before SetUp asks for its yaml, and it outlives TearDown, since
  // gtest destroys the fixture afterwards.
  orbilune::testing::FakeChatVendor vendor_{"本轮产出：三条选题"};
};

TEST_F(LivePlaybooksWithAModel, ABlankInputAsksForTheSopsOwnOutput) {
  wait(saas().createPlaybook("日更 SOP", "", "1. a"));
  auto* page = open<PlaybooksScreen>("/playbooks");
  ASSERT_TRUE(page);
  // Spaces instead of an empty string: the stored input below shows that blank text counts as no
  // input and is replaced by the default request.
  page->execution()->inputField()->setText("   ");
  page->execution()->executeButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("SOP 已执行并记录结果"); }, 60s)) << bars_.join("|").toStdString();
  const auto runs = wait(saas().listPlaybookRuns());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].input, "请按 SOP 直接产出本轮运营动作。");
  // Equal ids show that the page lists the very run the server stored.
  EXPECT_EQ(page->runsCard()->runs().front().id, runs[0].id);
  EXPECT_TRUE(page->execution()->inputField()->text().isEmpty());
}

}  // namespace
}  // namespace orbilune::app
