/*
 * Checks how a workflow run becomes an experience record and how that record is stored. runOf
 * builds runs from short task lists, and the ExperienceRecord and ExperienceTags tests hand them,
 * or plain strings, to the building functions without a database. The ExperienceWrite tests go
 * through evolveExperience into a repository over a test database, then read the outcome back from
 * the table or the captured log. Lengths are counted in bytes throughout, so a Chinese character
 * in these texts weighs three.
 */
#include "internal/collaboration/run_experience.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "internal/collaboration/tests/layer_test_support.h"
#include "internal/repository/schema.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::collaboration {
namespace {

struct TaskState {
  std::string id;
  std::string name;
  std::string_view status;
  std::string error;
};

// Each run gets the ID "run-1", which the log checks further down look for. Tasks are keyed by id,
// so giving two states the same id would keep just the later one.
WorkflowRun runOf(const std::vector<TaskState>& tasks, std::string intent = {}) {
  WorkflowRun run;
  run.ID = "run-1";
  run.Dag.Intent = std::move(intent);
  for (const auto& s : tasks) {
    auto t = std::make_shared<Task>();
    t->ID = s.id;
    t->Name = s.name;
    t->Status = std::string(s.status);
    t->Error = s.error;
    run.Tasks[s.id] = t;
  }
  return run;
}

TEST(ExperienceRecord, CategoryTitleSolutionAndErrorReasonFollowTheTaskStatuses) {
  struct Case {
    const char* name;
    WorkflowRun run;
    const char* category;
    const char* title;
    const char* solution;
    const char* errorReason;
  };
  // Verified and completed both count as passed. Pending and running tasks are left out of the
  // total too, so one verified, one failed, one pending and one running give 1/2. One pass is
  // enough for workflow_success even beside a failure; general remains for runs where nothing has
  // passed or failed. A failed task with an empty error is named in the solution but adds no line
  // to the error reason. The intent "做一个落地页" is 18 bytes, under the limit for a title.
  const Case cases[] = {
      {"every task passed",
       runOf({{"task-1", "设计", kTaskVerified}, {"task-2", "实现", kTaskCompleted}}),
       "workflow_success", "工作流执行: 2/2 成功", "成功完成 2 个任务: 设计, 实现", ""},
      {"every task failed",
       runOf({{"task-1", "设计", kTaskFailed, "timeout"}, {"task-2", "实现", kTaskFailed, ""},
              {"task-3", "测试", kTaskFailed, "rethink limit reached"}}),
       "workflow_failed", "工作流执行: 0/3 成功", "失败 3 个任务: 设计, 实现, 测试",
       "[设计] timeout\n[测试] rethink limit reached"},
      {"some of each; pending and running count in neither",
       runOf({{"task-1", "A", kTaskVerified}, {"task-2", "B", kTaskFailed, "boom"}, {"task-3", "C", kTaskPending},
              {"task-4", "D", kTaskRunning}}),
       "workflow_success", "工作流执行: 1/2 成功", "成功完成 1 个任务: A\n失败 1 个任务: B", "[B] boom"},
      {"no tasks", runOf({}), "general", "工作流执行: 0/0 成功", "", ""},
      {"only pending tasks", runOf({{"task-1", "A", kTaskPending}}), "general", "工作流执行: 0/0 成功", "", ""},
      {"an intent under 50 bytes is the title", runOf({{"task-1", "A", kTaskVerified}}, "做一个落地页"),
       "workflow_success", "做一个落地页", "成功完成 1 个任务: A", ""},
      {"an intent of 50 bytes is not", runOf({{"task-1", "A", kTaskVerified}}, std::string(50, 'i')),
       "workflow_success", "工作流执行: 1/1 成功", "成功完成 1 个任务: A", ""},
  };
  for (const auto& c : cases) {
    const model::ExperienceLib e = buildExperienceRecord("room-1", c.run);
    EXPECT_EQ(e.Category, c.category) << c.name;
    EXPECT_EQ(e.Title, c.title) << c.name;
    EXPECT_EQ(e.Solution, c.solution) << c.name;
    EXPECT_EQ(e.ErrorReason, c.errorReason) << c.name;
    EXPECT_EQ(e.Scene, "room-1") << c.name;
    EXPECT_EQ(e.Forbidden, "") << c.name;
    // Holds for failed and empty runs as well, so the flag does not say that the tasks passed.
    EXPECT_TRUE(e.Verified) << c.name;
    // The builder leaves the ID empty; a row has one only once it has been written.
    EXPECT_EQ(e.ID, "") << c.name;
  }
}

TEST(ExperienceRecord, LongTextsAreCutByBytes) {
  const std::string longRoom(101, 'r');
  const std::string longError(600, 'e');
  // 3-byte characters: the cut lands inside one.
  std::string longName;
  for (int i = 0; i < 400; ++i) longName += "页";
  // The name alone is 1200 bytes, more than either the 500-byte error reason or the 1000-byte
  // solution can hold, so nothing of longError survives the cut.
  auto run = runOf({{"task-1", longName, kTaskFailed, longError}});
  const model::ExperienceLib e = buildExperienceRecord(longRoom, run);
  EXPECT_EQ(e.Scene, std::string(100, 'r') + "...");
  const auto times = [](int n, std::string_view text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  // 500 bytes: "[" and 166 whole "页" (E9 A1 B5), then the first byte of the next.
  EXPECT_EQ(e.ErrorReason, "[" + times(166, "页") + "\xE9" + "...");
  // 1000 bytes: the 20 of "失败 1 个任务: ", 326 whole "页" and two bytes of the next.
  EXPECT_EQ(e.Solution, "失败 1 个任务: " + times(326, "页") + "\xE9\xA1" + "...");

  struct Case {
    std::string text;
    std::size_t limit;
    std::string want;
  };
  // The dots are added on top of the limit, so 101 bytes cut at 100 give 103, while a text of
  // exactly 100 is untouched. "首页" is 6 bytes: a limit of 4 keeps one whole character and the
  // first byte of the next, which is no longer valid UTF-8.
  const Case cuts[] = {{std::string(100, 'a'), 100, std::string(100, 'a')},
                       {std::string(101, 'a'), 100, std::string(100, 'a') + "..."},
                       {"", 5, ""},
                       {"首页", 4, "首\xE9..."}};
  for (const auto& c : cuts) EXPECT_EQ(cutBytes(c.text, c.limit), c.want) << c.text;
}

TEST(ExperienceTags, WordsOfThreeToNineteenBytesFirstTen) {
  struct Case {
    const char* name;
    std::vector<std::string> taskNames;
    std::vector<std::string> want;
  };
  // Trimming is lopsided: one leading "【" and one trailing "]" go, while a leading "[" or a
  // trailing "】" stays. So "【【x】]" becomes "【x】". "UI" is dropped because it has 2 bytes, whereas
  // "首页" has 6. Ideographic and no-break spaces split words just as a tab does.
  const Case cases[] = {
      {"the bracket rule", {"【设计】 首页 UI"}, {"设计】", "首页"}},
      {"one ASCII bracket each way", {"[api] 【【x】] abc]]"}, {"[api", "【x】", "abc]"}},
      {"19 bytes stay, 20 go", {std::string(19, 'a') + " " + std::string(20, 'b')}, {std::string(19, 'a')}},
      {"any white space splits", {"甲乙\u3000丙丁\tnew\u00a0line"}, {"甲乙", "丙丁", "new", "line"}},
      {"first ten across names in order",
       {"one two three four", "five six seven eight", "nine ten eleven twelve"},
       {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"}},
      {"none", {"a bc", ""}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(experienceTags(c.taskNames), c.want) << c.name;

  auto run = runOf({{"task-1", "【设计】 首页 UI", kTaskVerified}, {"task-2", "build page", kTaskPending}});
  EXPECT_EQ(buildExperienceRecord("r", run).Tags, model::TagList(std::vector<std::string>{"设计】", "首页", "build", "page"}))
      << "every task's name counts, passed or not";
}

class ExperienceWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is the real one, so the tests can ask only that the timestamps are set and agree,
    // not for a fixed time.
    experiences = repository::NewExperienceLibRepository(db, platform::systemClock());
  }

  service::testing::MigratedDb store;
  // Initialised from store, so it has to be declared after it.
  const std::shared_ptr<platform::orm::Db> db = store.db;
  std::shared_ptr<repository::ExperienceLibRepository> experiences;
  testing::CapturedLog log;
  const platform::Context ctx = platform::Context::Background();
};

TEST_F(ExperienceWrite, OneVerifiedRowPerRun) {
  const auto run = runOf({{"task-1", "生成 页面", kTaskVerified}, {"task-2", "检查 页面", kTaskVerified}});
  evolveExperience(*experiences, log.logger, "room-1", run);

  auto rows = experiences->List(ctx, "", std::nullopt);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 1u);
  const model::ExperienceLib& e = rows->front();
  EXPECT_EQ(e.ID.size(), 36u);
  EXPECT_EQ(e.Category, "workflow_success");
  EXPECT_EQ(e.Title, "工作流执行: 2/2 成功");
  EXPECT_EQ(e.Scene, "room-1");
  EXPECT_EQ(e.Solution, "成功完成 2 个任务: 生成 页面, 检查 页面");
  EXPECT_EQ(e.ErrorReason, "");
  // "页面" occurs in both names and is kept twice; tags are not deduplicated, and the log line below
  // counts 4.
  EXPECT_EQ(e.Tags, model::TagList(std::vector<std::string>{"生成", "页面", "检查", "页面"}));
  EXPECT_TRUE(e.Verified);
  EXPECT_FALSE(e.CreatedAt.isZero());
  EXPECT_TRUE(e.UpdatedAt.equal(e.CreatedAt));

  const std::string line = log.line("experience evolved and saved");
  EXPECT_NE(line.find(R"({"level":"info","run_id":"run-1","exp_id":")" + e.ID +
                      R"(","category":"workflow_success","tags":4,)"),
            std::string::npos)
      << log.text();
}

TEST_F(ExperienceWrite, AFailedWriteIsLoggedAndNotRetried) {
  // Without its table the insert must fail. The test gets no result from evolveExperience, so the
  // log is where the failure shows.
  ASSERT_TRUE(db->exec(ctx, "DROP TABLE experience_lib"));
  evolveExperience(*experiences, log.logger, "room-1", runOf({{"task-1", "A", kTaskFailed, "x"}}));
  const std::string line = log.line("failed to write experience");
  // The 26 characters end at the opening quote of the error text, which keeps the database's own
  // wording out of the comparison.
  EXPECT_EQ(line.substr(0, 26), R"({"level":"error","error":")") << log.text();
  EXPECT_NE(line.find(R"("run_id":"run-1")"), std::string::npos) << line;
  EXPECT_EQ(log.text().find("experience evolved and saved"), std::string::npos);
}

}  // namespace
}  // namespace orbilune::collaboration
