// The chat page's task board against the real orbilune-server: an empty
// project's board, the steps the room's progress texts make, adding the
// dev team (and the refusal without one), and the deliverables of the
// output folder with their refresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <filesystem>

#include "app/screens/chat_task_board_view.h"
#include "app/tests/chat_page_live_test.h"
#include "app/testing/wait.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::ProjectChatScreen;

// The first chat test counts on these two members: it waits for members.size() == 2, reads 智能体（2个）
// in the heading and expects analyst on the first card, although writer is listed first here.
constexpr const char* kTeams = R"(teams:
  - id: devteam
    name: 研发团队
    members:
      - {id: writer, name: writer, role: 写作}
      - {id: analyst, name: analyst, role: 调研}
)";

// Collects the texts of the labels under w with this object name. Hidden labels are found too, so
// a match shows that a label exists, not that it is visible; no match gives an empty list.
QStringList texts(QWidget* w, const char* name) {
  QStringList out;
  for (auto* l : w->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

class ChatTaskBoardLive : public ChatPageLiveTest {
 protected:
  virtual bool withDevTeam() const { return true; }
  // The team file is written before the base SetUp, so it is in place before the member signs in
  // and the window opens. withDevTeam() is virtual and called here rather than in a constructor,
  // so a derived fixture's answer counts.
  void SetUp() override {
    if (withDevTeam()) dir_.writeConfigsFile("devteam.yaml", kTeams);
    ChatPageLiveTest::SetUp();
  }
  static QString tag(QWidget* page) { return page->findChild<widgets::ZoStatusTag*>("workspaceTag")->text(); }
  // The numbers of 进行中, 待分配, 已完成, 阻塞, 产出物, 输入资料.
  static QStringList metrics(QWidget* page) { return texts(page->findChild<QWidget*>("commandMetrics"), "metricNumber"); }
};

TEST_F(ChatTaskBoardLive, TheTeamComesInAndTheRoomsTextsDriveTheSteps) {
  const QString p = makeProject();
  ProjectChatScreen* page = open(p);
  ASSERT_TRUE(page);
  EXPECT_EQ(tag(page), QString("等待任务"));
  EXPECT_EQ(page->findChild<QLabel*>("workspaceSubtitle")->text(),
            QString("通过右侧输入框下达任务，系统会在这里展示分派、进度和产出物。"));
  // value(1) yields an empty string when the strip has too few numbers, so a missing metric fails
  // the comparison instead of reading out of range.
  EXPECT_EQ(metrics(page).value(1), QString("0"));
  EXPECT_TRUE(texts(page, "emptyTitle").contains("当前没有执行中的任务"));
  EXPECT_TRUE(texts(page, "emptyTitle").contains("还没有分配智能体"));

  page->findChild<widgets::ZoButton*>("addTeam")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return page->controller().state().members.size() == 2; }, 20s))
      << "the team's members never came";
  // There is no wait here: the notice must already be recorded by the time both members are in the
  // state.
  ASSERT_FALSE(bars_.isEmpty());
  EXPECT_EQ(bars_.first().first, QString("团队已添加到项目"));
  EXPECT_EQ(page->findChild<QLabel*>("membersHeading")->text(), QString("智能体（2个）"));
  const auto cards = page->findChildren<screens::chat::AgentCard*>();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->agent().name, QString("analyst"));
  // The button must stay in the widget tree, only hidden; if it were removed, findChild would
  // return null.
  EXPECT_FALSE(page->findChild<QWidget*>("addTeam")->isVisible());

  // The progress texts as task frames: stored and relayed, never answered.
  services::WebSocketService helper(services::WebSocketOptions{
      QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.port()), QDir(data_.path()).filePath("helper.log"), {}});
  helper.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return helper.status() == services::ConnectionStatus::connected; }, 10s));
  // Three numbered lines become three steps, none of them started, so 待分配 goes from 0 to 3. The
  // titles come from the numbering, not from the bracketed words.
  helper.send(Json{{"id", "plan"}, {"type", "task"}, {"content", "✅ 任务已拆解为 3 个步骤：\n1.【调研】资料\n2.【写作】\n3.【校对】"}}, p);
  ASSERT_TRUE(testing::spinUntil([&] { return metrics(page).value(1) == "3"; }, 10s)) << metrics(page).join(",").toStdString();
  EXPECT_EQ(page->findChildren<QWidget*>("stepCard").size(), 3);
  EXPECT_EQ(texts(page, "stepTitle"), (QStringList{"步骤 1", "步骤 2", "步骤 3"}));
  // This text names the first step's 【调研】, so one of the three steps moves from waiting to
  // running: 进行中 becomes 1 and 待分配 drops from 3 to 2.
  helper.send(Json{{"id", "start"}, {"type", "task"}, {"content", "🔧 **@writer** 开始执行【调研】...\n> 查资料"}}, p);
  ASSERT_TRUE(testing::spinUntil([&] { return tag(page) == "执行中"; }, 10s));
  EXPECT_EQ(metrics(page).value(0), QString("1"));
  EXPECT_EQ(metrics(page).value(1), QString("2"));
  EXPECT_EQ(texts(page, "memberTask"), (QStringList{"步骤 1", "步骤 1"}));
  // Only the running step still has a stepTitle label; the two waiting ones remain in the metric
  // alone.
  EXPECT_EQ(texts(page, "stepTitle"), (QStringList{"步骤 1"}));
}

TEST_F(ChatTaskBoardLive, DeliverablesShowTheFirstSixAndRefreshReloads) {
  const std::filesystem::path output = dir_.root() / "orbilune_artifacts" / "output";
  // Seven is one more than the board lists, so the cap shows: six rows while the 产出物 metric says
  // 7. The folders exist before the page opens, so its first load finds them.
  for (int i = 0; i < 7; ++i) std::filesystem::create_directories(output / ("out" + std::to_string(i)));
  ProjectChatScreen* page = open(makeProject());
  ASSERT_TRUE(page);
  ASSERT_TRUE(testing::spinUntil([&] { return page->findChildren<QWidget*>("deliverableRow").size() == 6; }, 10s));
  EXPECT_EQ(metrics(page).value(4), QString("7"));
  EXPECT_TRUE(texts(page, "deliverableMeta").first().startsWith("产出文件夹 · system · "));
  // Made after the first load, this eighth folder has to come in through the refresh: the metric
  // goes from 7 to 8 and the rows stay at six.
  std::filesystem::create_directories(output / "out7");
  page->findChild<widgets::ZoControl*>("refreshDeliverables")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return metrics(page).value(4) == "8"; }, 10s));
  EXPECT_EQ(page->findChildren<QWidget*>("deliverableRow").size(), 6);
}

class ChatTaskBoardLiveWithoutTeam : public ChatTaskBoardLive {
 protected:
  // Leaves devteam.yaml unwritten, so the same press of addTeam ends in the server's 404, shown as
  // an error bar with the member list still empty.
  bool withDevTeam() const override { return false; }
};

TEST_F(ChatTaskBoardLiveWithoutTeam, AddingTheTeamIsRefusedInRed) {
  ProjectChatScreen* page = open(makeProject());
  ASSERT_TRUE(page);
  page->findChild<widgets::ZoButton*>("addTeam")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s)) << "no snack bar";
  EXPECT_EQ(bars_.first().first, QString("添加团队失败: bad reply: HTTP 404 Not Found"));
  EXPECT_EQ(bars_.first().second, widgets::SnackKind::error);
  EXPECT_TRUE(page->controller().state().members.isEmpty());
}

}  // namespace
}  // namespace orbilune::app
