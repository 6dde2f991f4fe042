// The operations chat's commands against the real orbilune-server: a full
// loop makes the roles, syncs trends, makes three videos and prepares five
// packages; the default roles are made once and a half-made one completed;
// the switches hold packages back; a busy console takes no second command;
// and failures end in the chat, never as a toast.
#include <gtest/gtest.h>

#include <QNetworkRequest>

#include "app/screens/ops_command.h"
#include "app/tests/console_live_test.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::OpsChatRole;

const QString kPreset1 = QStringLiteral("自动跑一轮今日闭环：同步热点，选择最适合的 3 个选题，生成内容草稿和待审核发布包。");
const QString kPreset3 =
    QStringLiteral("复盘最近一轮内容表现，用简单清单告诉我有效选题、低效内容、下一步动作和要跟进的线索。");

// The path of every request.
class Paths : public services::ApiInterceptor {
 public:
  explicit Paths(QStringList* out) : out_(out) {}
  void onRequest(QNetworkRequest& r) override { *out_ << r.url().path(); }

 private:
  QStringList* out_;
};

class LiveOpsCommand : public ConsoleLiveTest {
 protected:
  Json listed(const QString& tail) { return call(api().get(ws(tail)))["data"]; }
  void seedJob(const char* title) { call(api().post(ws("/publish-jobs"), Json{{"platform", "douyin"}, {"title", title}})); }
  void seedTrends() {
    call(api().post(ws("/trends/refresh"), Json{{"platforms", {"douyin"}}, {"limit", 6}, {"category", "all"}}));
  }

  // Signed in, with a console loaded and every write recorded from here.
  void start(const char* name) {
    member_ = signIn(name);
    console_ = std::make_unique<screens::SocialOpsController>(screens::SocialOpsDeps{
        .saas = providers_.read(providers::saasServiceProvider),
        .auth = [this] { return providers_.read(providers::authProvider).state(); },
        .shell = providers_.read(providers::desktopShellProvider),
        .files = services::ConsoleFileStore(data_.path()),
    });
    QObject::connect(console_.get(), &screens::SocialOpsController::toast,
                     [this](const QString& text, bool error) { toasts_.emplace_back(text, error); });
    console_->start();
    ASSERT_TRUE(testing::spinUntil([&] { return idle(); }, 20s)) << "the first load never ended";
    api().addInterceptor(std::make_unique<Paths>(&writes_));
  }
  bool idle() const { return !console_->state().loading && !console_->state().busy; }

  void submit(const QString& command) {
    bool done = false;
    console_->handleCommandSubmit(command).then([&](const auto&) { done = true; });
    ASSERT_TRUE(testing::spinUntil([&] { return done; }, 120s)) << "no reply to " << command.toStdString();
  }
  void makeRoles() {
    bool done = false;
    console_->createDefaultAgentsCore(true).then([&](const auto& o) {
      EXPECT_TRUE(o) << (o ? "" : o.error().text().toStdString());
      done = true;
    });
    ASSERT_TRUE(testing::spinUntil([&] { return done; }, 60s)) << "the roles were never made";
  }
  int writesTo(const QString& tail) const {
    int n = 0;
    for (const QString& path : writes_) n += path.endsWith(tail) ? 1 : 0;
    return n;
  }
  // Each load lists the roles once beside its summary; the other requests
  // to the list are the role POSTs.
  int rolePosts() const { return writesTo("/agent-roles") - writesTo("/social-ops/summary"); }
  int writesUnder(const QString& part) const {
    int n = 0;
    for (const QString& path : writes_) n += path.contains(part) ? 1 : 0;
    return n;
  }
  QList<OpsChatRole> roles() const {
    QList<OpsChatRole> out;
    for (const auto& m : console_->state().chatMessages) out << m.role;
    return out;
  }
  QString lastText() const { return console_->state().chatMessages.last().text; }

  std::unique_ptr<screens::SocialOpsController> console_;
  std::vector<std::pair<QString, bool>> toasts_;
  QStringList writes_;
};

TEST_F(LiveOpsCommand, AFullLoopMakesRolesSyncsTrendsMakesVideosAndPreparesPackages) {
  start("loop");
  seedJob("早八咖啡");
  seedJob("午后甜点");
  submit(kPreset1);

  EXPECT_EQ(rolePosts(), 8);
  EXPECT_EQ(listed("/agent-roles").size(), 8u);
  // A reload after the roles, the refresh, each video and each package.
  EXPECT_EQ(writesTo("/social-ops/summary"), 10);
  EXPECT_EQ(writesTo("/trends/refresh"), 1);
  EXPECT_FALSE(console_->state().trends.empty());
  EXPECT_EQ(writesTo("/video-factory"), 3);
  // Three video jobs and the two seeded: five packages, the cap of a loop.
  EXPECT_EQ(writesUnder("/publish-jobs/"), 5);
  int ready = 0;
  for (const Json& job : listed("/publish-jobs")) ready += job.value("publish_status", "") == "ready" ? 1 : 0;
  EXPECT_EQ(ready, 5);

  EXPECT_EQ(console_->state().activeChatSessionId, "general");
  // After the greeting the session opens with.
  EXPECT_EQ(roles().mid(1), (QList<OpsChatRole>{OpsChatRole::user, OpsChatRole::status, OpsChatRole::assistant}));
  EXPECT_EQ(lastText(), "岗位 Agent 已就绪，中心热点库已同步，已生成 3 条视频脚本，已准备 5 条待审核发布包。"
                        "当前链路会继续按“热点发现 -> 内容生成 -> 审核发布 -> 数据复盘”推进。");
  EXPECT_TRUE(toasts_.empty());  // every link ran silently
  EXPECT_FALSE(console_->state().busy);
}

TEST_F(LiveOpsCommand, TheDefaultRolesAreMadeOnceAndAHalfMadeOneIsCompleted) {
  start("roles");
  const Json half = call(api().post(ws("/agent-roles"), Json{{"name", "热点雷达 Agent"}}))["data"];
  const std::string halfId = half["id"].get<std::string>();
  console_->load();
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && console_->state().agentRoles.size() == 1; }, 20s));
  writes_.clear();

  bool done = false;
  console_->createDefaultAgents();
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && !toasts_.empty(); }, 60s)) << "no toast after 补齐 Agent";
  EXPECT_EQ(toasts_.back(), std::make_pair(QString("岗位 Agent 已补齐。"), false));
  EXPECT_EQ(rolePosts(), 7);
  EXPECT_EQ(writesTo("/agent-roles/" + QString::fromStdString(halfId)), 1);
  const Json stored = listed("/agent-roles");
  ASSERT_EQ(stored.size(), 8u);
  for (const Json& role : stored) {
    if (role["id"] == halfId) {
      EXPECT_EQ(role.value("role_key", ""), "trend_scout");
    }
  }

  writes_.clear();
  console_->createDefaultAgentsCore().then([&](const auto& o) { done = bool(o); });
  ASSERT_TRUE(testing::spinUntil([&] { return done && idle(); }, 60s));
  EXPECT_EQ(rolePosts(), 0);
  EXPECT_EQ(writesUnder("/agent-roles/"), 0);
  EXPECT_EQ(listed("/agent-roles").size(), 8u);
}

TEST_F(LiveOpsCommand, TheSwitchesHoldPackagesBackAndABusyConsoleTakesNoSecondCommand) {
  start("switches");
  seedTrends();
  seedJob("早八咖啡");
  makeRoles();
  writes_.clear();

  console_->setAutoChain(false);
  submit("发布 1 条视频");
  EXPECT_EQ(writesTo("/video-factory"), 1);
  EXPECT_EQ(writesUnder("/publish-jobs/"), 0);
  EXPECT_EQ(lastText(), "已生成 1 条视频脚本。");

  // 自动准备 off: only a command that asks to publish prepares.
  console_->setAutoChain(true);
  console_->setAutoPrepare(false);
  submit("1 条视频");
  EXPECT_EQ(writesUnder("/publish-jobs/"), 0);
  submit("排期 1 条视频");
  EXPECT_GT(writesUnder("/publish-jobs/"), 0);
  EXPECT_TRUE(lastText().endsWith("条待审核发布包。")) << lastText().toStdString();

  // A second command while the first runs: its messages, no reply.
  const qsizetype before = console_->state().chatMessages.size();
  bool first = false;
  console_->handleCommandSubmit("1 条视频").then([&](const auto&) { first = true; });
  ASSERT_TRUE(console_->state().busy);
  submit("再来 1 条视频");
  ASSERT_TRUE(testing::spinUntil([&] { return first; }, 120s)) << "the first command never replied";
  const QList<OpsChatRole> got = roles().mid(before);
  EXPECT_EQ(got, (QList<OpsChatRole>{OpsChatRole::user, OpsChatRole::status, OpsChatRole::user, OpsChatRole::status,
                                     OpsChatRole::assistant}));
}

TEST_F(LiveOpsCommand, APlainCommandOnAFreshWorkspaceMakesRolesAndTwoVideos) {
  start("review");
  seedTrends();
  console_->load();
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && !console_->state().trends.empty(); }, 20s));
  writes_.clear();
  submit(kPreset3);
  EXPECT_EQ(rolePosts(), 8);
  EXPECT_EQ(writesTo("/trends/refresh"), 0);
  EXPECT_EQ(writesTo("/video-factory"), 2);
  EXPECT_EQ(lastText(), "岗位 Agent 已就绪，已生成 2 条视频脚本，已准备 2 条待审核发布包。");
}

TEST_F(LiveOpsCommand, AStoppedServerEndsTheChainInTheChat) {
  start("down");
  seedTrends();
  makeRoles();
  ASSERT_TRUE(testing::spinUntil([&] { return idle() && !console_->state().trends.empty(); }, 20s));

  server_.stop();
  // No trends or agents keyword: the first request is the video.
  submit("生成视频");
  EXPECT_EQ(console_->state().activeChatSessionId, "video");
  EXPECT_EQ(console_->state().chatMessages.last().role, OpsChatRole::system);
  EXPECT_TRUE(lastText().startsWith("任务执行失败：")) << lastText().toStdString();
  EXPECT_TRUE(toasts_.empty());
  EXPECT_FALSE(console_->state().busy);

  // A failed refresh is no failure of the command: the hint is the reply.
  submit("同步热点");
  EXPECT_EQ(console_->state().chatMessages.last().role, OpsChatRole::assistant);
  EXPECT_EQ(lastText(), screens::ops::reply::kNoTrendSource);
}

}  // namespace
}  // namespace orbilune::app
