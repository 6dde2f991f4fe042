// The billing and model gateway pages inside the running window against
// the real orbilune-server: the starter plan and its quota, the model card
// scrolled into view, an owner's save of address, model and key (the key
// reaches the model vendor and no log), a paused binding's red check, and
// a member without the right who gets only the notice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "app/core/app_theme.h"
#include "app/screens/billing_screen.h"
#include "app/tests/live_window_test.h"
#include "app/testing/debug_lines.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/workbench_cards.h"
#include "app/widgets/zo_button.h"
#include "tests/harness/db_seed.h"
#include "tests/harness/fake_chat_vendor.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using screens::BillingScreen;
using screens::ModelGatewayScreen;

constexpr const char* kKey = "sk-live-key-4242";

std::string messagesReply(const std::string& text) {
  return core::Json{{"id", "m1"},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"model", "m"},
                    {"content", {{{"type", "text"}, {"text", text}}}},
                    {"stop_reason", "end_turn"},
                    {"usage", {{"input_tokens", 1}, {"output_tokens", 2}}}}
      .dump();
}

// The server has a model of its own and lets bindings reach loopback, so
// a binding can name the test's vendor.
class LiveBilling : public LiveWindowTest {
 protected:
  void SetUp() override {
    model_.route("POST", "/v1/messages", orbilune::testing::jsonReply(200, messagesReply("绑定模型的产出")));
    model_.route("POST", orbilune::testing::kChatPath,
                 orbilune::testing::jsonReply(200, orbilune::testing::chatCompletion("绑定模型的产出")));
    dir_.setConfigYaml(vendor_.llmYaml("m") + "  allowed_hosts: [\"127.0.0.1\"]\n");
    LiveWindowTest::SetUp();
  }
  orbilune::testing::FakeChatVendor vendor_{"服务器模型的产出"};
  orbilune::testing::FakeHttpServer model_;
};

// No model on the server and none bound: the workspace still lacks a key.
class LiveBillingKeyless : public LiveWindowTest {};

TEST_F(LiveBillingKeyless, TheStarterPlanAndTheModelCardInView) {
  auto* page = open<BillingScreen>("/billing");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->cloudCard());
  EXPECT_TRUE(hasLabel(page, "STARTER"));
  bool quota = false;
  for (const QLabel* l : page->findChildren<QLabel*>("usageFigure")) quota |= l->text().endsWith(" / 30");
  EXPECT_TRUE(quota);
  EXPECT_TRUE(hasLabel(page->cloudCard(), "云端模型服务"));
  // Fresh and keyless: the next step is the model.
  EXPECT_FALSE(page->actions("补齐模型中台").isEmpty());
  const auto configure = page->actions("配置模型中台");
  ASSERT_EQ(configure.size(), 1);
  testing::settle();
  configure.front()->click();
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(testing::spinUntil([&] { return bar->value() > 0; }, 5s)) << "the page never scrolled";
  const int target = std::min(page->cloudCard()->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y(), bar->maximum());
  EXPECT_TRUE(testing::spinUntil([&] { return bar->value() == target; }, 5s)) << bar->value() << " of " << target;
}

TEST_F(LiveBilling, AnOwnersSavedKeyReachesTheModelAndNoLog) {
  testing::DebugLines debug(QString{});
  auto* page = open<ModelGatewayScreen>("/model-gateway");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->stack()->currentIndex(), 3);
  page->chooseProvider("openai");
  // The address as people paste it, with the version path.
  page->baseUrlField()->setText(QString::fromStdString(model_.baseUrl()) + "/v1");
  page->modelField()->setText("m-bound");
  page->keyField()->setText(kKey);
  page->saveButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("模型网关配置已保存"); }, 20s)) << bars_.join("|").toStdString();
  EXPECT_TRUE(page->keyField()->text().isEmpty());
  EXPECT_EQ(page->keyField()->lineEdit()->accessibleName(), "API Key（已保存，留空保留原值）");
  const core::Json binding = wait(saas().getWorkspaceModelBinding());
  EXPECT_EQ(binding.value("has_api_key", false), true);
  EXPECT_EQ(binding.dump().find(kKey), std::string::npos);

  // A model call of the workspace takes the key to the vendor, once.
  wait(saas().createPlaybook("日更 SOP", "", "1. a"));
  const auto playbooks = wait(saas().listPlaybooks());
  ASSERT_EQ(playbooks.size(), 1u);
  wait(saas().executePlaybook(playbooks[0].id, "go"));
  const auto requests = model_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_TRUE(sent.target == "/v1/messages" || sent.target == orbilune::testing::kChatPath) << sent.target;
  const std::string key = sent.header("x-api-key").value_or(sent.header("Authorization").value_or(""));
  EXPECT_NE(key.find(kKey), std::string::npos) << key;

  for (const QString& line : debug.take()) EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
  for (const auto& line : server_.stderrLines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
  for (const auto& line : server_.logLines()) EXPECT_EQ(line.raw.find(kKey), std::string::npos) << line.raw;
}

TEST_F(LiveBilling, APausedBindingTurnsTheCheckRed) {
  auto* gateway = open<ModelGatewayScreen>("/model-gateway");
  ASSERT_TRUE(gateway);
  gateway->statusField()->setValue("disabled");
  gateway->statusField()->comboBox()->activated(gateway->statusField()->comboBox()->currentIndex());
  gateway->saveButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("模型网关配置已保存"); }, 20s));
  auto* page = open<BillingScreen>("/billing");
  ASSERT_TRUE(page);
  widgets::ConnectorInfoCard* check = nullptr;
  for (auto* c : page->findChildren<widgets::ConnectorInfoCard*>()) {
    if (hasLabel(c, "模型网关可用性检查")) check = c;
  }
  ASSERT_TRUE(check);
  bool listed = false;
  for (const QLabel* l : check->findChildren<QLabel*>()) listed |= l->text().startsWith("当前还需补齐：模型入口已暂停");
  EXPECT_TRUE(listed);
  const auto* badge = check->findChild<widgets::Badge*>();
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->color(), core::AppColors::errorRed);
}

TEST_F(LiveBilling, AMemberWithoutTheRightGetsOnlyTheNotice) {
  {
    orbilune::testing::DbSeed seed(dir_.cfgDir() / "orbilune.db");
    seed.exec("UPDATE workspace_members SET role = 'member' WHERE user_id = ?", {member_.userId.toStdString()});
  }
  auto* page = open<ModelGatewayScreen>("/model-gateway");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->stack()->currentIndex(), 2);
  EXPECT_EQ(page->noPermissionText(), "无权限访问");
  page->backToBillingButton()->press();
  EXPECT_EQ(window_->router().location(), "/billing");
}

}  // namespace
}  // namespace orbilune::app
