// The console's command view against the real orbilune-server, hosted
// outside the router (which shows the task command centre for that view):
// the deck beside the task centre from a body of 1000, an empty queue, the
// review of two article jobs down to the copied package, a preset command
// that holds every button while it runs, and a switch of session.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/screens/command_view.h"
#include "app/screens/ops_compute.h"
#include "app/tests/console_live_test.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Each test signs in first, then calls open(), which builds the screen in a plain window and waits
// until it is idle. Snack bar texts and navigation requests are not acted on but recorded, in
// snacks_ and went_, for the tests to read. After an action the tests wait on settled() or on a
// visible result, and look panels up again by object name, because a pointer taken before a state
// change may no longer be the shown widget.
class LiveCommandView : public ConsoleLiveTest {
 protected:
  // The console on its command view in a window of its own, its view tabs
  // going nowhere.
  screens::SocialOpsScreen* open(int width = 1280) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 900);
    host_ = std::make_unique<widgets::SnackBarHost>(window_.get());
    QObject::connect(host_.get(), &widgets::SnackBarHost::shown, [this](const QString& t) { snacks_ << t; });
    navigation::PageNavigation nav;
    nav.go = [this](const QString& to) { went_ << to; };
    // The window is given as parent and owns the screen, so the pointer that open() returns is
    // borrowed and ends with window_.
    auto* screen = new screens::SocialOpsScreen(providers_, nav, "/social-ops?view=command", window_.get());
    // No layout ties the screen to the window, so whoever resizes the window must set this
    // geometry again.
    screen->setGeometry(window_->rect());
    window_->show();
    bool loaded = false;
    widgets::whenLoaded(screen, screen, [&] { loaded = true; });
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A timeout
    // therefore records a failure and still hands back the screen.
    EXPECT_TRUE(testing::spinUntil([&] { return loaded && settled(screen); }, 20s)) << "the console never loaded";
    return screen;
  }
  // All three conditions must hold at the same moment: nothing loading, no command running, and
  // layer 2 shown. Idle state alone would not prove that the screen has switched to that layer.
  static bool settled(screens::SocialOpsScreen* s) {
    return !s->controller().state().loading && !s->controller().state().busy && s->shownLayer() == 2;
  }
  static QStringList texts(QWidget* root, const char* name) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
  // Reads the accessible names, which carry label and count in one string, such as "待审核 2".
  static QStringList chips(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>("opsStatusChip")) out << w->accessibleName();
    return out;
  }

  std::unique_ptr<QWidget> window_;
  // Declared after window_ so that it is destroyed first, while the window it was built on still
  // exists.
  std::unique_ptr<widgets::SnackBarHost> host_;
  QStringList snacks_;
  QStringList went_;
};

TEST_F(LiveCommandView, TheDeckStandsBesideTheTaskCentreFrom1000AndAnEmptyQueueShowsZeros) {
  member_ = signIn("deck");
  // The body is the host less the 24 px margins on both sides.
  screens::SocialOpsScreen* screen = open(1000 + 48);
  ASSERT_TRUE(screen);
  auto* body = screen->findChild<QWidget*>("opsBody");
  // The two widths sit on either side of the switch: at 1000 the deck stands beside the task
  // centre, at 999 it does not.
  for (const int width : {1000, 999}) {
    // The window grows or shrinks until the body has the width (a scroll
    // bar may come or go on the way).
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          // Each pass corrects the window by what is still missing: a body of 1000 that should be
          // 999 gives -1, and the window shrinks by one pixel. Only a pass that finds no
          // difference ends the wait, so the new size has really reached the body.
          const int delta = width - body->width();
          if (delta != 0) {
            window_->resize(window_->width() + delta, 900);
            screen->setGeometry(window_->rect());
          }
          return delta == 0;
        },
        5s))
        << "the body never became " << width << " wide";
    EXPECT_EQ(screen->commandSideBySide(), width == 1000) << width;
  }
  // The loop ended at 999, so this checks that all five panels are still visible when they are not
  // side by side.
  for (const char* name : {"opsHeroPanel", "opsMetricStrip", "opsAdvicePanel", "opsCommandDeck", "opsTaskCenter"}) {
    EXPECT_TRUE(screen->findChild<QWidget*>(name)->isVisible()) << name;
  }
  QWidget* centre = screen->findChild<QWidget*>("opsTaskCenter");
  // The trend count is whatever the server reports, so the expected chip is built from the loaded
  // summary; the other three counts must be 0.
  const int64_t trends = screens::ops::numAt(screen->controller().state().summary, "trends");
  EXPECT_EQ(chips(centre), (QStringList{"热点池 " + QString::number(trends), "待审核 0", "待确认 0", "已完成 0"}));
  EXPECT_EQ(texts(centre, "opsQueuePercent"), QStringList{"0%"});
  EXPECT_EQ(centre->findChildren<QWidget*>("opsEmptySlot").size(), 4);
  EXPECT_TRUE(centre->findChild<QWidget*>("opsNoPublishJobs"));
  EXPECT_EQ(texts(centre, "opsProgressNote"),
            QStringList{screen->controller().state().trendSourceConfigured()
                            ? "当前没有待推进的任务。"
                            : "当前还未接入中心热点库，计划任务会在接入后开始蓄水。"});
  QWidget* deck = screen->findChild<QWidget*>("opsCommandDeck");
  EXPECT_EQ(texts(deck, "opsTasksOnline"), QStringList{"0 个任务在线"});
  // Loading and resizing must not have asked for any navigation.
  EXPECT_TRUE(went_.isEmpty());
}

TEST_F(LiveCommandView, ApprovingAnArticleJobMovesItToConfirmAndItsPackageCopies) {
  member_ = signIn("review");
  // Both jobs are posted before the screen opens, so its first load brings them in. With two,
  // approving one leaves the other waiting for review.
  for (const char* title : {"早八咖啡", "午后甜点"}) {
    call(api().post(ws("/publish-jobs"), Json{{"platform", "xiaohongshu"}, {"title", title}, {"content_type", "article"}}));
  }
  screens::SocialOpsScreen* screen = open();
  ASSERT_TRUE(screen);
  QWidget* centre = screen->findChild<QWidget*>("opsTaskCenter");
  ASSERT_EQ(centre->findChildren<QWidget*>("opsPublishRow").size(), 2);
  EXPECT_EQ(chips(centre)[1], "待审核 2");
  QPushButton* approve = centre->findChildren<QPushButton*>("opsPublishAction")[0];
  ASSERT_EQ(approve->text(), "审核通过");
  QTest::mouseClick(approve, Qt::LeftButton);
  // The snack bar tells that the outcome is in, and settled() that the controller is idle again.
  // snacks_ was empty until the click, so any entry belongs to the approval.
  ASSERT_TRUE(testing::spinUntil([&] { return settled(screen) && !snacks_.isEmpty(); }, 20s)) << "no outcome shown";
  EXPECT_EQ(snacks_.last(), "用户审核已记录，发布包进入最终人工确认阶段。");

  centre = screen->findChild<QWidget*>("opsTaskCenter");
  ASSERT_TRUE(testing::spinUntil([&] { return chips(centre).value(2) == "待确认 1"; }, 5s)) << chips(centre).join(",").toStdString();
  // A copy, so later changes of the state cannot alter the package text that the clipboard is
  // compared with. The approved job is expected to be first in the list.
  const Json approvedJob = screen->controller().state().publishJobs.front();
  EXPECT_EQ(approvedJob.value("publish_status", ""), "needs_manual");
  QPushButton* rebuild = centre->findChildren<QPushButton*>("opsPublishAction")[0];
  EXPECT_EQ(rebuild->text(), "重建发布包");
  QPushButton* copy = centre->findChildren<QPushButton*>("opsCopyPackage")[0];
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(approvedJob.value("manual_package", "")));
  // Needed beside the comparison above: a missing manual_package falls back to an empty string,
  // which would equal an empty clipboard.
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
  // Looks at the last entry, since the approval's own notice is already in the list.
  ASSERT_TRUE(testing::spinUntil([&] { return snacks_.last() == "发布包已复制。"; }, 10s)) << "no copy toast";
}

TEST_F(LiveCommandView, APresetHoldsEveryButtonWhileItRunsAndASessionTileSwitches) {
  member_ = signIn("preset");
  screens::SocialOpsScreen* screen = open();
  ASSERT_TRUE(screen);
  QList<QWidget*> buttons = screen->findChildren<QWidget*>("opsPrimaryFlowButton");
  ASSERT_EQ(buttons.size(), 3);
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  // Checked straight after the click, without running the event loop: busy must be set within the
  // click itself, and the buttons disabled with it, so that a second command cannot start.
  EXPECT_TRUE(screen->controller().state().busy);
  for (QWidget* b : screen->findChildren<QWidget*>("opsPrimaryFlowButton")) EXPECT_FALSE(b->isEnabled());
  // The status message may be last while the command runs, so the wait asks for an idle screen and
  // an assistant message at the end. The reply gets 120 s rather than the usual 20.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return settled(screen) && screen->controller().state().chatMessages.last().role == screens::OpsChatRole::assistant; },
      120s))
      << "no reply to the preset";
  const auto& messages = screen->controller().state().chatMessages;
  const qsizetype n = messages.size();
  // The run adds user, status and assistant messages in that order, so they are read from the end:
  // with n = 3 they are at 0, 1 and 2, and earlier messages would not disturb the check.
  ASSERT_GE(n, 3);
  EXPECT_EQ(messages[n - 3].role, screens::OpsChatRole::user);
  EXPECT_EQ(messages[n - 3].text, screens::command::presetCommands()[0].command);
  EXPECT_EQ(messages[n - 2].role, screens::OpsChatRole::status);
  QWidget* deck = screen->findChild<QWidget*>("opsCommandDeck");
  // The record count includes the status message, so three messages read as 3 条记录.
  EXPECT_EQ(texts(deck, "opsChatScope"), QStringList{QString("全平台 · %1 条记录 · 本地保存").arg(n)});
  for (QWidget* b : screen->findChildren<QWidget*>("opsPrimaryFlowButton")) EXPECT_TRUE(b->isEnabled());

  QWidget* douyin = nullptr;
  for (QWidget* tile : deck->findChildren<QWidget*>("opsChatSessionTile")) {
    // All session tiles share one object name; only the accessible name tells them apart.
    if (QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name) == "抖音运营") {
      douyin = tile;
    }
  }
  ASSERT_TRUE(douyin);
  QTest::mouseClick(douyin, Qt::LeftButton);
  EXPECT_EQ(screen->controller().state().activeChatSessionId, "douyin");
  deck = screen->findChild<QWidget*>("opsCommandDeck");
  // The other session starts at 0 records: the messages of the preset stay with the session they
  // were sent in.
  EXPECT_EQ(texts(deck, "opsChatScope"), QStringList{"短视频 · 0 条记录 · 本地保存"});
  EXPECT_EQ(texts(deck, "opsChatEmpty"), QStringList{"等待你的第一条运营指令"});
}

}  // namespace
}  // namespace orbilune::app
