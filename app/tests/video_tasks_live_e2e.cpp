// The video task pages inside the running window against the real
// orbilune-server: a task made by the video factory listed with its nine
// stages waiting, one stage approved and one returned from the review page,
// every stage approved into a ready publish package, and an id with a
// slash that stays one segment and names no task.
#include <gtest/gtest.h>

#include <QPointer>

#include "app/screens/video_tasks_screen.h"
#include "app/tests/live_window_test.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using screens::VideoTaskDetailScreen;
using screens::VideoTasksScreen;

// makeTask and jobOf talk to the server through the service, while review works the page's own
// dialog. Tests can therefore act in the window and check the stored record apart from what the
// page shows.
class LiveVideoTasks : public LiveWindowTest {
 protected:
  // A task from the video factory; its id.
  QString makeTask() {
    // The id comes from the task list, not from the factory's answer, and the first entry is
    // taken, so this suits a workspace with no other tasks. Each failure is recorded and gives an
    // empty id, which the caller must check.
    std::optional<services::SaaSCall<core::Json>::Outcome> made;
    services::VideoFactoryRequest request;
    request.topic = QStringLiteral("咖啡拉花三步走");
    saas().generateVideoFactory(request).then([&](const auto& o) { made = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return made.has_value(); }, 30s)) << "no answer from the video factory";
    if (!made || !*made) {
      ADD_FAILURE() << (made ? made->error().text().toStdString() : "");
      return {};
    }
    std::optional<services::SaaSCall<services::JsonList>::Outcome> tasks;
    saas().listVideoTasks().then([&](const auto& o) { tasks = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return tasks.has_value(); }, 20s));
    // No reply, an error and an empty list are all ruled out before front(), which needs at least
    // one entry.
    if (!tasks || !*tasks || (*tasks)->empty()) {
      ADD_FAILURE() << "no video task listed";
      return {};
    }
    return QString::fromStdString((*tasks)->front().value("id", std::string()));
  }
  core::Json jobOf(const QString& id) {
    std::optional<services::SaaSCall<core::Json>::Outcome> got;
    saas().getVideoTask(id).then([&](const auto& o) { got = o; });
    EXPECT_TRUE(testing::spinUntil([&] { return got.has_value(); }, 20s));
    // Any failure gives an empty object, so a later value("review_status", "") yields "" and the
    // comparison fails with a readable message.
    return got && *got ? (*got)->value("summary", core::Json::object()) : core::Json::object();
  }
  // Opens the dialog for a zero-based row, fills it and submits. A preset of -1 means none, and a
  // given note is set after the preset, so the note wins. False means that no dialog opened or
  // that the page did not finish in time.
  bool review(VideoTaskDetailScreen* page, int row, bool approving, const QString& note = {}, int preset = -1) {
    QPointer<screens::StageReviewDialog> dialog = page->openReview(row, approving);
    if (!dialog) return false;
    if (preset >= 0) dialog->usePreset(preset);
    if (!note.isEmpty()) dialog->noteField()->setText(note);
    // Counted before the press because approvals repeat the same message: looking for its text
    // would succeed at once on an earlier bar. Any new bar counts, so the caller still checks the
    // result.
    const int bars = static_cast<int>(bars_.size());
    dialog->submitButton()->press();
    return testing::spinUntil([&] { return bars_.size() > bars && !page->controller().state().busy; }, 20s);
  }
};

TEST_F(LiveVideoTasks, AFactoryTaskIsReviewedStageByStageUntilItsPackageIsReady) {
  const QString id = makeTask();
  ASSERT_FALSE(id.isEmpty());
  auto* list = open<VideoTasksScreen>("/video-tasks");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->cards().size(), 1);
  screens::VideoTaskCard* card = list->cards().front();
  QStringList tags;
  for (const auto& t : card->model().tags) tags << t.text;
  EXPECT_TRUE(tags.contains("阶段 0/9")) << tags.join("|").toStdString();
  EXPECT_TRUE(tags.contains("待审核"));
  EXPECT_EQ(card->model().progress, 0);
  EXPECT_EQ(list->shownMetrics().inReview, 1);

  card->open();
  auto* page = qobject_cast<VideoTaskDetailScreen*>(window_->router().currentPage());
  ASSERT_TRUE(page);
  // The page object exists as soon as the card opens, but its stages come with the load.
  ASSERT_TRUE(testing::spinUntil([&] { return widgets::PageLoad::of(page)->isLoaded(); }, 20s));
  EXPECT_EQ(page->jobId(), id);
  const QStringList titles = page->stageTitles();
  ASSERT_EQ(titles.size(), 9);
  // Titles count from 1 and rows from 0, so openReview(0, ...) is stage 1.
  EXPECT_EQ(titles.front(), "1 · Topic confirmation");
  EXPECT_EQ(titles.back(), "9 · Final review");
  EXPECT_TRUE(page->hintText().endsWith("下一步建议审核：Topic confirmation。")) << page->hintText().toStdString();

  QPointer<screens::StageReviewDialog> first = page->openReview(0, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->noteField()->text(), "Topic confirmation 已人工复核通过。");
  first->submitButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("阶段已通过，审核记录已更新。"); }, 20s));
  // The bar's message alone does not show that the page is idle again, so the tags are read only
  // after busy clears.
  ASSERT_TRUE(testing::spinUntil([&] { return !page->controller().state().busy; }, 20s));
  EXPECT_EQ(page->stageReviewTags().front(), "审核通过");
  // One stage of nine: 1/9 is 11.1 %, shown as 11%.
  EXPECT_TRUE(page->summaryTags().contains("进度 11%")) << page->summaryTags().join("|").toStdString();

  // A return: too short is refused on the dialog; a preset is taken.
  QPointer<screens::StageReviewDialog> back = page->openReview(1, false);
  ASSERT_TRUE(back);
  back->noteField()->setText("太短");
  back->submitButton()->press();
  // Checked right after the press with no waiting: the refusal is made on the dialog, which stays
  // open for the preset below.
  EXPECT_EQ(back->errorText(), "退回修改时请写清楚需要改什么。");
  back->usePreset(0);
  back->submitButton()->press();
  ASSERT_TRUE(testing::spinUntil([&] { return bars_.contains("阶段已退回，修改要求已记录。"); }, 20s));
  ASSERT_TRUE(testing::spinUntil([&] { return !page->controller().state().busy; }, 20s));
  // One returned stage is enough to put the whole task into changes_requested.
  EXPECT_EQ(jobOf(id).value("review_status", ""), "changes_requested");
  EXPECT_EQ(page->stageReviewTags().at(1), "退回修改");

  // Starts at row 1, the stage just returned, so a returned stage can still be approved. Rows 1 to
  // 8 are eight approvals, which with row 0 make all nine.
  for (int row = 1; row < 9; ++row) ASSERT_TRUE(review(page, row, true)) << "stage " << row;
  EXPECT_TRUE(page->summaryTags().contains("发布包就绪")) << page->summaryTags().join("|").toStdString();
  EXPECT_TRUE(page->summaryTags().contains("审核通过"));
  EXPECT_EQ(jobOf(id).value("publish_status", ""), "ready");
}

TEST_F(LiveVideoTasks, AnIdWithASlashStaysOneSegmentAndNamesNoTask) {
  // %2F must be decoded only after the path is split: decoded earlier, "a/b" would be two segments
  // and the route would not see one id.
  auto* page = open<VideoTaskDetailScreen>("/video-tasks/a%2Fb");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->jobId(), "a/b");
  EXPECT_EQ(page->infoTitle(), "审核详情加载失败");
  // The server's own message reaches the page unchanged, so the request did go out with this id.
  EXPECT_EQ(page->infoMessage(), "video task not found");
  EXPECT_EQ(page->headerTitle(), "视频任务审核");
  EXPECT_TRUE(page->approveButtons().isEmpty());
}

TEST_F(LiveVideoTasks, AnEmptyWorkspaceHasNoTasks) {
  auto* list = open<VideoTasksScreen>("/video-tasks");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->infoTitle(), "还没有视频任务");
  EXPECT_EQ(list->shownMetrics().total, 0);
}

}  // namespace
}  // namespace orbilune::app
