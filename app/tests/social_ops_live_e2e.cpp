// The social ops console against the real orbilune-server: the data view
// loads through the spinner with the server's own lists, a workspace of
// another user reads as empty, a stopped server shows the error view and
// its retry, the views switch on one instance, and the publish and trend
// actions change what the server stores.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/screens/console_style.h"
#include "app/screens/data_panels.h"
#include "app/screens/social_ops_screen.h"
#include "app/screens/trend_panel.h"
#include "app/tests/live_app_test.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_control.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Notes the status of every failed call.
class Statuses : public services::ApiInterceptor {
 public:
  // The vector is borrowed, not owned: it has to stay alive for as long as a call can still fail
  // through this interceptor.
  explicit Statuses(std::vector<int>* out) : out_(out) {}
  void onError(const services::ApiError& e) override { out_->push_back(e.status); }

 private:
  std::vector<int>* out_;
};

// Counts requests as they are about to go out, so calls that later fail are counted too. The int
// belongs to the caller and must outlive the requests.
class Counter : public services::ApiInterceptor {
 public:
  explicit Counter(int* n) : n_(n) {}
  void onRequest(QNetworkRequest&) override { ++*n_; }

 private:
  int* n_;
};

// Notes the address of every request.
class Urls : public services::ApiInterceptor {
 public:
  explicit Urls(std::vector<QUrl>* out) : out_(out) {}
  void onRequest(QNetworkRequest& r) override { out_->push_back(r.url()); }

 private:
  std::vector<QUrl>* out_;
};

// Collects the descendants of type W, at any depth, that would show if root itself were shown.
// isVisibleTo leaves out widgets hidden somewhere below root but ignores whether root's own
// parents are visible. With no name given, object names are not looked at.
template <class W = QWidget>
QList<W*> shown(const QWidget* root, const QString& name = {}) {
  QList<W*> out;
  for (W* w : root->findChildren<W*>(name)) {
    if (w->isVisibleTo(root)) out << w;
  }
  return out;
}

// Takes the first visible button whose label matches exactly, or null. Hidden buttons with the
// same label, for instance in another view, are passed over.
screens::console::ConsoleButton* buttonIn(const QWidget* root, const QString& label) {
  for (auto* b : shown<screens::console::ConsoleButton>(root)) {
    if (b->label() == label) return b;
  }
  return nullptr;
}

// Compares whole label texts, so a part of a longer text does not count as a match.
bool showsText(const QWidget* root, const QString& text) {
  for (const QLabel* l : shown<QLabel>(root)) {
    if (l->text() == text) return true;
  }
  return false;
}

class LiveSocialOps : public LiveAppTest {
 protected:
  void SetUp() override {
    LiveAppTest::SetUp();
    // Both replacements are made before a test opens a window or builds a controller, since
    // controllerFor reads the desktop shell provider while it builds one.
    screens::ConsoleBackground::setAnimated(false);
    providers_.overrideWith(providers::desktopShellProvider,
                            [](core::ProviderRef&) { return std::make_unique<testing::RecordingDesktopShell>(); });
  }

  // Needs member_ to be filled by signIn first, as the workspace id goes into the path. The tail
  // starts with its own slash.
  QString ws(const QString& tail) { return "/api/saas/workspaces/" + member_.workspaceId + tail; }

  // A call made straight to the server, as curl would.
  size_t listed(const QString& tail) {
    // A reply without a data array counts as 0, the same as an empty list, so where emptiness
    // would hide a failure the tests also check for a count above 0.
    const Json body = call(api().get(ws(tail)));
    return body.is_object() && body["data"].is_array() ? body["data"].size() : 0;
  }
  QString seedJob() {
    const Json job = call(api().post(ws("/publish-jobs"), Json{{"platform", "douyin"}, {"title", "早八咖啡"}}));
    return QString::fromStdString(job["data"]["id"].get<std::string>());
  }

  // A controller of its own, reading the auth state given.
  std::unique_ptr<screens::SocialOpsController> controllerFor(std::function<services::AuthState()> auth,
                                                              services::SaaSService& saas) {
    auto c = std::make_unique<screens::SocialOpsController>(screens::SocialOpsDeps{
        .saas = saas,
        .auth = std::move(auth),
        .shell = providers_.read(providers::desktopShellProvider),
        .files = services::ConsoleFileStore(data_.path()),
    });
    // The connection has no context object and captures the fixture. It ends with the controller,
    // which the tests hold as a local, so the fixture is still there whenever a toast arrives.
    QObject::connect(c.get(), &screens::SocialOpsController::toast,
                     [this](const QString& text, bool error) { toasts_.emplace_back(text, error); });
    return c;
  }
  std::unique_ptr<screens::SocialOpsController> signedInController() {
    // The auth state is read again from the provider at every call, not captured once.
    return controllerFor([this] { return providers_.read(providers::authProvider).state(); },
                         providers_.read(providers::saasServiceProvider));
  }
  // True when neither a load nor an action is running. It says nothing of success, so tests look
  // at the toasts or the state as well.
  static bool idle(const screens::SocialOpsController& c) { return !c.state().loading && !c.state().busy; }

  // The window signed in on location.
  screens::SocialOpsScreen* openConsole(const QString& location) {
    // A test signs in before calling this. The window finds its own way to /social-ops first, and
    // only then is the wanted location asked for, so the start-up navigation cannot replace it
    // afterwards. The cast gives null when the location leads to another screen, as the plain
    // /social-ops does with its command centre.
    window_ = std::make_unique<OrbiluneWindow>(providers_);
    window_->resize(1280, 900);
    window_->show();
    EXPECT_TRUE(testing::spinUntil([&] { return window_->router().location() == "/social-ops"; }, 20s));
    window_->router().go(location);
    return qobject_cast<screens::SocialOpsScreen*>(window_->router().currentPage());
  }

  // The console on location, loaded, its view settled and its toasts noted.
  screens::SocialOpsScreen* openLoaded(const QString& location, screens::OpsView view) {
    screens::SocialOpsScreen* screen = openConsole(location);
    if (!screen) return nullptr;
    bool loaded = false;
    widgets::whenLoaded(screen, screen, [&] { loaded = true; });
    // Waits for the end of the load and for the view named in the query, since either one alone
    // would let a test go on with the wrong panel or without data.
    EXPECT_TRUE(testing::spinUntil([&] { return loaded && screen->controller().state().activeView == view; }, 20s))
        << "the console never loaded";
    // Connected after the load, so toasts_ starts empty and its first entry belongs to the first
    // action of the test.
    QObject::connect(&screen->controller(), &screens::SocialOpsController::toast,
                     [this](const QString& text, bool error) { toasts_.emplace_back(text, error); });
    testing::settle();
    return screen;
  }
  // Asks the server with the query the given config produces, so the answer can be compared with
  // what the panel shows for that same config.
  Json distribution(const screens::TrendConfig& config) {
    return call(api().get(ws("/trends/distribution"), screens::trendQueryParameters(config)))["data"];
  }

  // Set by each test with signIn; ws() and the calls built on it depend on it.
  SignedInMember member_;
  // Built over providers_, which a base class holds, so the window is destroyed before the
  // providers are.
  std::unique_ptr<OrbiluneWindow> window_;
  // Text and error flag of each toast, in the order they came. Several tests wait for an exact
  // size, so an extra toast would make them time out.
  std::vector<std::pair<QString, bool>> toasts_;
};

TEST_F(LiveSocialOps, TheDataViewLoadsThroughTheSpinnerWithTheServersLists) {
  member_ = signIn("ops");
  // The workspace is filled before the console opens, so the comparisons below have jobs,
  // accounts, brands and trends to find and do not merely match zero with zero.
  seedJob();
  call(api().post(ws("/platform-accounts"), Json{{"platform", "douyin"}, {"account_name", "a"}}));
  call(api().post(ws("/brands"), Json{{"name", "轻氧"}, {"platform", "douyin"}}));
  call(api().post(ws("/trends/refresh"), Json{{"platforms", {"douyin"}}, {"limit", 6}, {"category", "all"}}));

  screens::SocialOpsScreen* screen = openConsole("/social-ops?view=data");
  ASSERT_TRUE(screen);
  // Layer 0 is the spinner, 1 the error view and 2 the loaded content. The check comes before
  // anything spins the event loop, so no reply can have been handled yet.
  EXPECT_EQ(screen->shownLayer(), 0);
  bool loaded = false;
  widgets::whenLoaded(screen, screen, [&] { loaded = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return loaded; }, 20s));
  EXPECT_EQ(screen->shownLayer(), 2);
  ASSERT_TRUE(testing::spinUntil([&] { return screen->controller().state().activeView == screens::OpsView::data; }));

  const screens::SocialOpsState& s = screen->controller().state();
  EXPECT_EQ(s.publishJobs.size(), listed("/publish-jobs"));
  EXPECT_EQ(s.platformAccounts.size(), listed("/platform-accounts"));
  EXPECT_EQ(s.agentRoles.size(), listed("/agent-roles"));
  EXPECT_EQ(s.aiAdvice.size(), listed("/social-ops/ai-advice"));
  EXPECT_EQ(s.brands.size(), listed("/brands"));
  // The trends depend on the query, so the server is asked with the config the controller itself
  // holds. The check after it rules out two empty lists being taken for agreement.
  EXPECT_EQ(s.trends.size(), call(api().get(ws("/trends"), screens::trendQueryParameters(s.trendConfig)))["data"].size());
  EXPECT_GT(s.trends.size(), 0u);
  EXPECT_EQ(s.summary, call(api().get(ws("/social-ops/summary")))["data"]);
}

TEST_F(LiveSocialOps, AWorkspaceOfAnotherUserReadsAsEmptyWithoutAnError) {
  // The order matters: ops signs in last, so the auth state read below is that of ops and other
  // leaves nothing behind but the workspace id.
  const SignedInMember other = signIn("other");
  member_ = signIn("ops");
  const services::AuthState mine = providers_.read(providers::authProvider).state();
  // Signed in as one member, asking for the other's workspace.
  auto foreign = [mine, other] {
    // Works on a copy of the state of ops with just the workspace id exchanged, so the requests
    // carry one member's sign-in and the other's workspace.
    services::AuthState state = mine;
    state.workspace->id = other.workspaceId;
    return state;
  };
  services::SaaSService saas(api(), foreign);
  auto c = controllerFor(foreign, saas);
  std::vector<int> statuses;
  // Added before start(), so that the refusals of the very first load are caught.
  api().addInterceptor(std::make_unique<Statuses>(&statuses));
  c->start();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c); }, 20s));
  EXPECT_FALSE(c->state().error.has_value()) << c->state().error.value_or("").toStdString();
  // The parentheses make a vector of nine elements, all 403. Nine calls are refused, yet the state
  // carries no error: a refused list falls back to empty, and the summary to an empty object.
  EXPECT_EQ(statuses, std::vector<int>(9, 403));
  EXPECT_TRUE(c->state().publishJobs.empty());
  EXPECT_TRUE(c->state().brands.empty());
  EXPECT_EQ(c->state().summary, Json::object());
}

TEST_F(LiveSocialOps, AStoppedServerShowsTheErrorAndRetryLoadsAfterARestart) {
  member_ = signIn("ops");
  screens::SocialOpsScreen* screen = openConsole("/social-ops?view=trends");
  ASSERT_TRUE(screen);
  // The first load has to succeed before the server stops, so the error view seen later comes from
  // the refresh and not from the opening.
  ASSERT_TRUE(testing::spinUntil([&] { return screen->shownLayer() == 2; }, 20s));
  server_.stop();
  screen->pullToRefresh();
  ASSERT_TRUE(testing::spinUntil([&] { return screen->shownLayer() == 1; }, 40s));
  EXPECT_FALSE(screen->errorText().isEmpty());
  EXPECT_TRUE(showsText(screen, "运营台加载失败"));
  auto* retry = screen->findChild<widgets::ZoControl*>("opsRetry");
  // Found while the error view is showing and pressed only once the server is up again; pressed
  // earlier, it would just run into the same failure.
  ASSERT_TRUE(retry);
  ASSERT_TRUE(server_.start());
  // The restarted server listens on the same port and keeps its data.
  retry->press();
  ASSERT_TRUE(testing::spinUntil([&] { return screen->shownLayer() == 2; }, 40s));
}

TEST_F(LiveSocialOps, TheViewTabsStayOnOneConsoleUntilTheCommandView) {
  member_ = signIn("ops");
  int requests = 0;
  // Added before the window opens, so the count includes the load. The test uses the difference
  // from afterLoad, not the total.
  api().addInterceptor(std::make_unique<Counter>(&requests));
  // A QPointer turns null when its object is destroyed. Comparing it with the current page
  // therefore proves that the same console instance survived the switch of view.
  QPointer<screens::SocialOpsScreen> screen = openConsole("/social-ops?view=data");
  ASSERT_TRUE(screen);
  // Waits for loading to end as well as for the content layer, because a request still going out
  // would be mistaken for a reload below.
  ASSERT_TRUE(testing::spinUntil([&] { return screen->shownLayer() == 2 && !screen->controller().state().loading; }, 20s));
  const int afterLoad = requests;
  screen->controller().setActiveView(screens::OpsView::trends);
  testing::settle();
  EXPECT_EQ(window_->router().location(), "/social-ops?view=trends");
  EXPECT_EQ(window_->router().currentPage(), screen.data());
  EXPECT_EQ(screen->controller().state().activeView, screens::OpsView::trends);
  EXPECT_EQ(requests, afterLoad);  // no reload
  // The command view has no query of its own: it sits at the plain route and is a different
  // screen, so here the page does change.
  screen->controller().setActiveView(screens::OpsView::command);
  testing::settle();
  EXPECT_EQ(window_->router().location(), "/social-ops");
  EXPECT_EQ(window_->router().currentPage()->objectName(), "TaskCommandCenterScreen");
}

TEST_F(LiveSocialOps, ApprovingAJobMakesItsPackageReadyAndASecondPressIsDropped) {
  member_ = signIn("ops");
  // Stored before start(), so the controller's first load brings the job in.
  const QString id = seedJob();
  auto c = signedInController();
  c->start();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c); }, 20s));
  // The id is the one field handed over; approvePublish gets by without the rest of the job.
  const Json job{{"id", id.toStdString()}};
  c->approvePublish(job);
  // Busy is set within the call itself, before the event loop runs. That is what lets
  // preparePublish, called right after, be dropped, and the single toast below shows that it was.
  EXPECT_TRUE(c->state().busy);
  c->preparePublish(job);
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c); }, 20s));
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0], std::make_pair(QString("用户审核已记录，发布包进入最终人工确认阶段。"), false));
  // This test made one job, so the first entry is the one approved.
  const Json stored = call(api().get(ws("/publish-jobs")))["data"][0];
  EXPECT_EQ(stored["review_status"], "approved");
  EXPECT_EQ(stored["publish_status"], "needs_manual");
  EXPECT_FALSE(stored["manual_package"].get<std::string>().empty());
  // The controller's own list must have followed the server without the test asking for a reload.
  EXPECT_EQ(c->state().publishJobs.front()["publish_status"], "needs_manual");
}

TEST_F(LiveSocialOps, ARefreshSyncsTrendsAndAStoppedServerGivesTheHint) {
  member_ = signIn("ops");
  auto c = signedInController();
  c->start();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c); }, 20s));
  for (int round = 0; round < 2; ++round) {  // 201 fresh, then 200 from the cache
    std::optional<bool> ok;
    // An empty ok means no answer yet, which a plain bool could not tell from a failed sync. A
    // missing outcome is folded into false.
    c->refreshTrendsCore().then([&](const auto& o) { ok = o && *o; });
    ASSERT_TRUE(testing::spinUntil([&] { return ok.has_value() && idle(*c); }, 20s));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(toasts_.back(), std::make_pair(QString("已从中心热点库同步最新候选。"), false));
  }
  EXPECT_FALSE(c->state().trends.empty());

  server_.stop();
  std::optional<bool> ok;
  c->refreshTrendsCore().then([&](const auto& o) { ok = o && *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return ok.has_value(); }, 40s));
  EXPECT_FALSE(*ok);
  // With the server gone the user gets the hint about setting up the trend source, flagged as an
  // error, instead of a message about the connection.
  EXPECT_EQ(toasts_.back(), std::make_pair(QString("还没有接入中心热点库，请先补齐官网热点服务配置。"), true));
}

TEST_F(LiveSocialOps, GeneratingFromATrendMakesAJobOfItsKind) {
  member_ = signIn("ops");
  auto c = signedInController();
  c->start();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c); }, 20s));
  // This sync gives the first toast, which is why the steps below wait for two and then three.
  c->refreshTrends();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c) && !c->state().trends.empty(); }, 20s));
  // A copy, because the list in the state can be replaced when the controller loads again after
  // the first job.
  const Json trend = c->state().trends.front();
  const size_t before = listed("/publish-jobs");

  c->generateFromTrend(trend, "article");
  // Idle alone could be true with no result reported; the toast count ties the wait to this very
  // action.
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c) && toasts_.size() == 2; }, 60s));
  EXPECT_EQ(toasts_.back(), std::make_pair(QString("图文草稿已生成。"), false));
  EXPECT_EQ(listed("/publish-jobs"), before + 1);

  c->generateFromTrend(trend, "short_video");
  ASSERT_TRUE(testing::spinUntil([&] { return idle(*c) && toasts_.size() == 3; }, 60s));
  EXPECT_EQ(toasts_.back(),
            std::make_pair(QString("一体化视频任务已生成，脚本/分镜/字幕/合成计划已进入审核。"), false));
  // The video job is known by the prefix of its media path. All jobs are searched, so the test
  // does not depend on their order, and a job without that field reads as an empty string.
  bool video = false;
  const Json jobs = call(api().get(ws("/publish-jobs")));
  for (const Json& job : jobs["data"]) {
    video |= job.value("media_path", std::string()).starts_with("pending://video-factory/");
  }
  EXPECT_TRUE(video);
}

TEST_F(LiveSocialOps, TheTrendsViewWaitsForTheSourceAndASyncFillsTheQuickCards) {
  member_ = signIn("ops");
  screens::SocialOpsScreen* screen = openLoaded("/social-ops?view=trends", screens::OpsView::trends);
  ASSERT_TRUE(screen);
  auto* panel = screen->findChild<screens::console::TrendOpsPanel*>();
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_TRUE(screen->findChild<screens::console::OpsViewTabs*>()->tab(screens::OpsView::trends)->selected());
  // Before a sync the panel names the missing source, says nothing has been synced and shows a
  // total heat of 0.
  EXPECT_EQ(panel->info(0)->value(), "等待接入");
  EXPECT_EQ(panel->info(2)->value(), "未同步");
  EXPECT_EQ(panel->info(3)->value(), "0");
  EXPECT_TRUE(showsText(panel, "还没有接入中心热点库"));
  EXPECT_TRUE(shown(panel, "quickTrendCard").isEmpty());

  screens::console::ConsoleButton* sync = buttonIn(panel, "同步最新");
  ASSERT_TRUE(sync);
  sync->press();
  // The toast is required too, since idle by itself would also hold if the press had started
  // nothing.
  ASSERT_TRUE(testing::spinUntil([&] { return idle(screen->controller()) && !toasts_.empty(); }, 30s));
  EXPECT_EQ(toasts_.back(), std::make_pair(QString("已从中心热点库同步最新候选。"), false));
  testing::settle();
  // The simulated trends reach the quick cards; the list keeps its hint.
  EXPECT_EQ(shown(panel, "quickTrendCard").size(), 4);
  EXPECT_TRUE(showsText(panel, "还没有接入中心热点库"));
  EXPECT_TRUE(shown(panel, "trendRow").isEmpty());
  // The figure on the panel must equal the server's total for the same config. The check for more
  // than 0 keeps an unfilled panel from matching an empty total.
  const Json served = distribution(screen->controller().state().trendConfig);
  EXPECT_EQ(panel->info(3)->value(), QString::number(served["total_heat"].get<int64_t>()));
  EXPECT_GT(served["total_heat"].get<int64_t>(), 0);
  const qsizetype bars = shown(panel->findChild<QWidget*>("platformHeatStrip"), "fillBar").size();
  EXPECT_GE(bars, 1);
  EXPECT_LE(bars, 4);
}

TEST_F(LiveSocialOps, AToggledPlatformIsStoredAndTheQueryAsksForItBehindTheSpinner) {
  member_ = signIn("ops");
  screens::SocialOpsScreen* screen = openLoaded("/social-ops?view=trends", screens::OpsView::trends);
  ASSERT_TRUE(screen);
  auto* panel = screen->findChild<screens::console::TrendOpsPanel*>();
  // Weibo is off at first, so the press adds it to the three chosen platforms and the summary
  // counts 4 channels.
  panel->platformChip("weibo")->press();
  testing::settle();
  EXPECT_EQ(panel->summaryLabel()->text(), "当前请求：4 个渠道 · 全部分类 · 18 条");
  // Uses the default store, not the one rooted in data_ that controllerFor sets up, because this
  // controller was made by the window. The file is kept per workspace.
  QFile stored(services::ConsoleFileStore().trendConfigPath(member_.workspaceId));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
  const Json config = Json::parse(stored.readAll().toStdString(), nullptr, false);
  // Compared as an array, so order counts: the newly chosen platform comes last.
  EXPECT_EQ(config["platforms"], Json({"douyin", "kuaishou", "xiaohongshu", "weibo"}));

  std::vector<QUrl> urls;
  // Added after the toggle, so only requests from the query onwards are noted.
  api().addInterceptor(std::make_unique<Urls>(&urls));
  buttonIn(panel, "按配置查询")->press();
  // Checked before the event loop runs, so the spinner has to appear within the press itself.
  EXPECT_EQ(screen->shownLayer(), 0);  // the whole page is the spinner during the pass
  ASSERT_TRUE(testing::spinUntil([&] { return idle(screen->controller()); }, 30s));
  EXPECT_EQ(screen->shownLayer(), 2);
  bool asked = false;
  for (const QUrl& url : urls) {
    // The ending /trends leaves out /trends/distribution. The value is fully decoded first, since
    // the commas between platforms may travel percent-encoded.
    asked |= url.path().endsWith("/trends") && QUrlQuery(url).queryItemValue("platforms", QUrl::FullyDecoded) ==
                                                     "douyin,kuaishou,xiaohongshu,weibo";
  }
  EXPECT_TRUE(asked);
  const screens::SocialOpsState& s = screen->controller().state();
  EXPECT_EQ(s.trends, call(api().get(ws("/trends"), screens::trendQueryParameters(s.trendConfig)))["data"]);
}

TEST_F(LiveSocialOps, AQuickCardMakesAVideoJobAndAnArticleDraft) {
  member_ = signIn("ops");
  screens::SocialOpsScreen* screen = openLoaded("/social-ops?view=trends", screens::OpsView::trends);
  ASSERT_TRUE(screen);
  screen->controller().refreshTrends();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(screen->controller()) && toasts_.size() == 1; }, 30s));
  testing::settle();
  // Searched again at every use, because the panel may rebuild its cards after a job and an older
  // pointer could then be dangling. No card gives null, which the assertions catch before a button
  // is looked for.
  auto card = [&] {
    auto cards = shown(screen->findChild<screens::console::TrendOpsPanel*>(), "quickTrendCard");
    return cards.isEmpty() ? nullptr : cards.front();
  };
  ASSERT_TRUE(card());
  const size_t before = listed("/publish-jobs");
  buttonIn(card(), "视频")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(screen->controller()) && toasts_.size() == 2; }, 60s));
  EXPECT_EQ(toasts_.back(),
            std::make_pair(QString("一体化视频任务已生成，脚本/分镜/字幕/合成计划已进入审核。"), false));
  // Counted anew after the video job, so the article below can be held to exactly one more
  // whatever the video step added.
  const size_t afterVideo = listed("/publish-jobs");
  EXPECT_GT(afterVideo, before);
  testing::settle();
  ASSERT_TRUE(card());
  buttonIn(card(), "图文")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return idle(screen->controller()) && toasts_.size() == 3; }, 60s));
  EXPECT_EQ(toasts_.back(), std::make_pair(QString("图文草稿已生成。"), false));
  EXPECT_EQ(listed("/publish-jobs"), afterVideo + 1);
}

// The visible, non-empty label texts under root, in the order the widget tree gives them. Tests
// that compare whole lists rely on that order.
QStringList textsOf(const QWidget* root, const QString& name = {}) {
  QStringList texts;
  for (const QLabel* l : shown<QLabel>(root, name)) {
    if (!l->text().isEmpty()) texts << l->text();
  }
  return texts;
}

// Reads the colour the widget carries as a property, so no painting has to be examined. Without
// the property the result is an invalid colour, which matches none in the palette.
QColor colourOf(const QWidget* w) { return w->property("tagColor").value<QColor>(); }

TEST_F(LiveSocialOps, TheDataViewOfAnEmptyWorkspaceShowsZerosExamplesAndTheServersAdvice) {
  member_ = signIn("ops");
  screens::SocialOpsScreen* screen = openLoaded("/social-ops?view=data", screens::OpsView::data);
  ASSERT_TRUE(screen);
  namespace console = screens::console;
  auto* desk = screen->findChild<console::DataDeskPanel*>();
  ASSERT_TRUE(desk && desk->isVisible());
  const QStringList deskTexts = textsOf(desk);
  EXPECT_TRUE(deskTexts.contains("还没有可拆分的数据"));
  EXPECT_EQ(textsOf(desk, "value"), QStringList({"0", "0", "0", "0"}));

  auto* strip = screen->findChild<console::MetricStrip*>();
  ASSERT_TRUE(strip && strip->isVisible());
  EXPECT_EQ(textsOf(strip, "metricValue"), QStringList({"等待真实源", "0 已完成", "0 正常", "0 播放"}));
  EXPECT_EQ(colourOf(shown(strip, "metricCard").front()), console::palette::pink);

  // The server's own rules always have a few suggestions for a new workspace.
  auto* advice = screen->findChild<console::AIAdvicePanel*>();
  const size_t served = listed("/social-ops/ai-advice");
  ASSERT_GT(served, 0u);
  // The panel stops at four cards: with 6 suggestions served it shows 4, with 2 it shows 2.
  EXPECT_EQ(size_t(shown(advice, "adviceCard").size()), std::min<size_t>(served, 4));

  auto* deck = screen->findChild<console::SignalDeck*>();
  EXPECT_EQ(deck->findChild<QLabel*>("rosterTag")->text(), "待创建");
  const auto cards = shown(deck, "personaCard");
  // With no role stored the deck fills in three example personas, each with its own colour, while
  // the tag still says that none has been created.
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(colourOf(cards[0]), console::palette::pink);
  EXPECT_EQ(colourOf(cards[1]), console::palette::amber);
  EXPECT_EQ(colourOf(cards[2]), console::palette::blue);
  const QStringList lines = textsOf(deck, "signalLine");
  EXPECT_TRUE(lines.contains("Provider: orbilune")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(lines.contains("Task: copywriting"));
  EXPECT_TRUE(lines.contains("Mode: default"));
}

TEST_F(LiveSocialOps, AnAccountsJobFiguresReachTheDeskTheStripAndTheAccountView) {
  member_ = signIn("ops");
  const Json account = call(api().post(
      ws("/platform-accounts"), Json{{"platform", "douyin"}, {"account_name", "cafe"}, {"health_status", "healthy"}}));
  const std::string accountId = account["data"]["id"].get<std::string>();
  // The account id ties the job to the account; the account view below counts it as that account's
  // one task.
  const Json job = call(api().post(ws("/publish-jobs"), Json{{"platform", "douyin"}, {"account_id", accountId}}));
  const QString jobId = QString::fromStdString(job["data"]["id"].get<std::string>());
  const Json snapshot{{"views", 120}, {"likes", 5}, {"comments", 2}, {"saves", 1}, {"shares", 1}, {"leads", 3}};
  // The snapshot is sent as a string holding JSON text, not as a nested object.
  call(api().patch(ws("/publish-jobs/" + jobId), Json{{"metrics_snapshot", snapshot.dump()}}));
  // The skills mix three kinds of separator and a blank entry. The persona card shows a, b, c and
  // d but not e, as it has room for four, and the instance count appears as x3.
  call(api().post(ws("/agent-roles"), Json{{"name", "复盘 Agent"}, {"skills", "a、b，c,d, ,e"}, {"instance_count", 3}}));

  screens::SocialOpsScreen* screen = openLoaded("/social-ops?view=data", screens::OpsView::data);
  ASSERT_TRUE(screen);
  namespace console = screens::console;
  auto* desk = screen->findChild<console::DataDeskPanel*>();
  // Views are 120 and leads 3 as sent; interactions are the sum 5 + 2 + 1 + 1 = 9.
  EXPECT_EQ(textsOf(desk, "value").mid(0, 3), QStringList({"120", "9", "3"}));
  const auto rows = shown(desk, "deskRow");
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_TRUE(textsOf(rows.front()).contains("抖音"));
  EXPECT_TRUE(textsOf(rows.front()).contains("1 账号"));
  const auto insights = shown(desk, "insightRow");
  ASSERT_FALSE(insights.isEmpty());
  EXPECT_EQ(textsOf(insights.front()), QStringList({"抖音", "互动 9 · 线索 3"}));

  // The strip reads the server's summary, the desk its own sums: they agree.
  auto* strip = screen->findChild<console::MetricStrip*>();
  // The healthy account counts as 1 normal, while the job has not been completed and leaves that
  // figure at 0.
  EXPECT_EQ(textsOf(strip, "metricValue"), QStringList({"等待真实源", "0 已完成", "1 正常", "120 播放"}));
  const QStringList feet = textsOf(strip);
  EXPECT_TRUE(feet.contains("1 条总任务"));
  EXPECT_TRUE(feet.contains("1 个托管账号"));
  EXPECT_TRUE(feet.contains("9 互动"));

  // The chips are addressed by the number of the mode, so their order has to follow the enum.
  desk->modeSwitch()->chip(int(screens::DataDeskMode::account))->press();
  ASSERT_TRUE(testing::spinUntil([&] { return screen->controller().state().dataDeskMode == screens::DataDeskMode::account; }));
  // The state changes before the rows are sure to be redrawn, so the view settles first and the
  // rows are then searched afresh.
  testing::settle();
  const auto accountRows = shown(desk, "deskRow");
  ASSERT_EQ(accountRows.size(), 1);
  EXPECT_TRUE(textsOf(accountRows.front()).contains("cafe"));
  const auto accountInsights = shown(desk, "insightRow");
  ASSERT_EQ(accountInsights.size(), 1);
  EXPECT_EQ(textsOf(accountInsights.front()), QStringList({"cafe", "健康 healthy · 任务 1"}));
  // The healthy state shows in the colour as well as in the text.
  EXPECT_EQ(colourOf(accountInsights.front()), console::palette::green);

  auto* deck = screen->findChild<console::SignalDeck*>();
  EXPECT_EQ(deck->findChild<QLabel*>("rosterTag")->text(), "1 个角色");
  const auto cards = shown(deck, "personaCard");
  // One stored role takes the place of all three example personas.
  ASSERT_EQ(cards.size(), 1);
  EXPECT_EQ(colourOf(cards.front()), console::palette::cyan);
  const QStringList card = textsOf(cards.front());
  for (const char* text : {"a", "b", "c", "d", "x3"}) EXPECT_TRUE(card.contains(text)) << text;
  EXPECT_FALSE(card.contains("e"));
  EXPECT_TRUE(textsOf(deck, "signalLine").contains("1 个角色在线"));
}

}  // namespace
}  // namespace orbilune::app
